/*
 * Places four mask bars around the design area when the canvas exceeds its reference size, and
 * enlarges them when the margin is wider than a bar. Start finds the parent and the bars, stores
 * them in the fields, then treats the two axes separately; an axis without excess leaves its bars
 * untouched.
 */
#include "ui/ui_adaptive_fill.h"

#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "ui/canvas_metrics.h"

namespace Tessel {

namespace {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

RectTransform& FindBar(const engine::Transform& designArea, const char* name) {
    // The cast gives null both for a missing child and for one that is not a RectTransform, so one
    // check covers the two.
    auto* bar = dynamic_cast<RectTransform*>(designArea.Find(name));
    if (!bar) {
        throw engine::MissingReferenceError(std::string("UIAdaptiveFill: '") +
                                            designArea.GetGameObject().Name() +
                                            "' has no rectangle child '" + name + "'");
    }
    return *bar;
}

// Both anchors get the same point, so the bar keeps its own size instead of stretching with the
// parent.
void Hang(RectTransform& bar, Vector2 pivot, Vector2 anchor) {
    bar.GetGameObject().SetActive(true);
    bar.SetPivot(pivot);
    bar.SetAnchors(anchor, anchor);
}

}  // namespace

void UIAdaptiveFill::Start() {
    engine::Transform& self = GetTransform();
    engine::Transform* parent = self.Parent();
    if (!parent) {
        throw engine::MissingReferenceError("UIAdaptiveFill: '" + GetGameObject().Name() +
                                            "' has no canvas above it");
    }
    // Everything is looked up before anything changes, so a broken layout is left as it was.
    RectTransform& left = FindBar(self, "imgMaskLeft");
    RectTransform& right = FindBar(self, "imgMaskRight");
    RectTransform& up = FindBar(self, "imgMaskUp");
    RectTransform& down = FindBar(self, "imgMaskDown");
    CanvasMetrics canvas = ReadCanvasMetrics(*parent, "UIAdaptiveFill");
    canvasTransform = parent;
    imgMaskLeft = &left;
    imgMaskRight = &right;
    imgMaskUp = &up;
    imgMaskDown = &down;

    if (canvas.W - canvas.refW > 0) {
        // The bar's right edge is its pivot and is anchored to the area's left edge, so scaling
        // grows it outward.
        Hang(left, {1, 0.5f}, {0, 0.5f});
        Hang(right, {0, 0.5f}, {1, 0.5f});
        float margin = (canvas.W - canvas.refW) * 0.5f;
        // An excess of 720 gives a margin of 360 and a factor of 2; at 180 or less the scale is
        // not touched.
        if (margin > kSideBarWidth) {
            float factor = margin / kSideBarWidth;
            left.SetLocalScale(Vector3(factor, factor, 1));
            right.SetLocalScale(Vector3(factor, factor, 1));
        }
    }
    if (canvas.H - canvas.refH > 0) {
        Hang(up, {0.5f, 0}, {0.5f, 1});
        Hang(down, {0.5f, 1}, {0.5f, 0});
        float margin = (canvas.H - canvas.refH) * 0.5f;
        // An excess of 420 gives a margin of 210 and a factor of 1.5.
        if (margin > kEndBarHeight) {
            float factor = margin / kEndBarHeight;
            up.SetLocalScale(Vector3(factor, factor, 1));
            down.SetLocalScale(Vector3(factor, factor, 1));
        }
    }
}

}  // namespace Tessel
