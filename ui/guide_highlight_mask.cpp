/*
 * Each frame DoUpdate runs the move callback, compares the arrow with the stored `center` and
 * `size`, and on a difference updates them and marks the graphic dirty. FillMesh builds the bands
 * from those two fields. Pointer tests take another path: they use the arrow's own rectangle, not
 * the stored hole.
 */
#include "ui/guide_highlight_mask.h"

#include <utility>

#include "engine/core/game_object.h"
#include "engine/render/mesh.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

void GuideHighlightMask::RegisterCallFunc(lua::Function func) {
    m_callFunc = std::move(func);
}

void GuideHighlightMask::MoveCallFunc(lua::Function func) {
    m_moveCallFunc = std::move(func);
}

void GuideHighlightMask::SetArrow(engine::GameObject* go) {
    if (!go) {
        return;
    }
    arrow = dynamic_cast<engine::RectTransform*>(&go->GetTransform());
}

void GuideHighlightMask::Update() {
    DoUpdate();
}

void GuideHighlightMask::DoUpdate() {
    if (m_moveCallFunc) {
        m_moveCallFunc.Call();
    }
    // Read after the call: the script may have moved or destroyed the arrow.
    engine::RectTransform* target = arrow.Get();
    if (!target) {
        return;
    }
    if (center == target->AnchoredPosition() && size == target->SizeDelta()) {
        return;
    }
    // This sets only `center`, so `size` is copied separately; both must be stored before the
    // graphic is marked dirty, since FillMesh reads them.
    getRealRectTransform();
    size = target->SizeDelta();
    MarkAllDirty();
}

void GuideHighlightMask::getRealRectTransform() {
    engine::RectTransform* target = arrow.Get();
    engine::Canvas* canvas = GetCanvas();
    if (!target || !canvas) {
        return;
    }
    // A canvas always has a rectangle transform: it gives itself one when it wakes.
    const auto* canvasRect = dynamic_cast<const engine::RectTransform*>(&canvas->GetTransform());
    if (!canvasRect) {
        return;
    }
    // Null when the canvas's object carries no camera; the conversion is then called without one.
    const auto* camera = canvas->GetGameObject().GetComponent<engine::Camera>();
    if (auto local = engine::ScreenToRectLocalPoint(*canvasRect, target->Position().XY(), camera)) {
        center = *local;
    }
}

bool GuideHighlightMask::IsRaycastLocationValid(engine::Vector2 sp,
                                                const engine::Camera* eventCamera) {
    engine::RectTransform* target = arrow.Get();
    if (!target) {
        return true;
    }
    const bool inside = engine::RectContainsScreenPoint(*target, sp, eventCamera);
    // Runs on every test that lands inside, not just on a click, so the script function can be
    // called repeatedly.
    if (inside && m_callFunc) {
        m_callFunc.Call();
    }
    return !inside;
}

void GuideHighlightMask::FillMesh(engine::MeshBuilder& builder) {
    const engine::RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    const engine::Rect outer = rect->LocalRect();
    const float L = outer.x;
    const float B = outer.y;
    const float R = outer.XMax();
    const float T = outer.YMax();
    // Half the size to each side of the centre: centre (50, 20) and size (100, 100) give l = 0, r
    // = 100, b = -30 and t = 70.
    const float l = center.x - size.x * 0.5f;
    const float b = center.y - size.y * 0.5f;
    const float r = center.x + size.x * 0.5f;
    const float t = center.y + size.y * 0.5f;
    const engine::Color32 color = VertexColor();
    auto at = [color](float x, float y) {
        engine::MeshVertex vertex;
        vertex.position = {x, y, 0};
        vertex.color = color;
        return vertex;
    };
    // The side bands take the full height and the other two only the hole's width, so with the
    // hole inside the rectangle no bands overlap and a translucent colour is not blended twice.
    // Every quad lists its corners from lower-left through upper-left, which keeps the winding
    // equal.
    builder.AddQuad(at(l, t), at(l, T), at(r, T), at(r, t));  // above the hole
    builder.AddQuad(at(L, B), at(L, T), at(l, T), at(l, B));  // left, full height
    builder.AddQuad(at(r, B), at(r, T), at(R, T), at(R, B));  // right, full height
    builder.AddQuad(at(l, B), at(l, b), at(r, b), at(r, B));  // below the hole
}

}  // namespace Tessel
