/*
 * Measures how far a canvas exceeds its reference resolution and turns that into a local scale.
 * ReadRatios finds the canvas and computes the ratios; Start applies them to the object, while
 * GetFillScale only reports the factor. Each of the two reads the canvas afresh, so a later query
 * can differ from the scale already applied. ChooseUniform settles on one factor when both axes
 * adapt.
 */
#include "ui/ui_ratio_scale.h"

#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "ui/canvas_metrics.h"

namespace Tessel {

engine::RectTransform& UIRatioScale::FindCanvas() const {
    engine::Transform* canvas = nullptr;
    if (auto* game = AppFacade::Instance().GetManager<GameManager>(ManagerName::Game)) {
        canvas = game->GetTransform().Find("Canvas");
        if (!canvas) {
            throw engine::MissingReferenceError(
                "UIRatioScale: the GameManager object has no child 'Canvas'");
        }
    } else {
        canvas = &GetTransform();
        // Stops early at a missing parent, so a shallow hierarchy ends in the error below and not
        // in a null dereference.
        for (int level = 0; level < 3 && canvas; ++level) {
            canvas = canvas->Parent();
        }
        if (!canvas) {
            throw engine::MissingReferenceError("UIRatioScale: '" + GetGameObject().Name() +
                                                "' has no object three levels up for a canvas");
        }
    }
    auto* rect = dynamic_cast<engine::RectTransform*>(canvas);
    if (!rect) {
        throw engine::MissingReferenceError(
            "UIRatioScale: the canvas '" + canvas->GetGameObject().Name() + "' is not a rectangle");
    }
    return *rect;
}

UIRatioScale::Ratios UIRatioScale::ReadRatios() const {
    CanvasMetrics canvas = ReadCanvasMetrics(FindCanvas(), "UIRatioScale");
    Ratios ratios;
    ratios.wider = canvas.W > canvas.refW;
    ratios.taller = canvas.H > canvas.refH;
    // A reference without area has no layout to fit: it would only divide by zero.
    if (!(canvas.refW > 0 && canvas.refH > 0) || !(ratios.wider || ratios.taller)) {
        // wider or taller may already be set here while larger stays false, so callers test larger
        // first.
        return ratios;
    }
    ratios.larger = true;
    ratios.sx = canvas.W / canvas.refW;
    ratios.sy = canvas.H / canvas.refH;
    // A 2400x900 canvas with a 1920x1080 reference gives sx 1.25, sy about 0.83 and m 1.25.
    ratios.m = ratios.sy > ratios.sx ? ratios.sy : ratios.sx;
    return ratios;
}

// One flag alone picks the ratio of one axis; both or neither pick m, the larger ratio.
float UIRatioScale::ChooseUniform(const Ratios& ratios) const {
    if (adaptWidthToHeight && !adaptHeightToWidth) {
        return ratios.sx;
    }
    if (!adaptWidthToHeight && adaptHeightToWidth) {
        return ratios.sy;
    }
    return ratios.m;
}

float UIRatioScale::GetFillScale() const {
    Ratios ratios = ReadRatios();
    if (!ratios.larger || !adaptX || !adaptY) {
        return 1;
    }
    return ChooseUniform(ratios);
}

void UIRatioScale::Start() {
    Ratios ratios = ReadRatios();
    if (!ratios.larger) {
        return;
    }
    engine::Transform& self = GetTransform();
    if (adaptX && adaptY) {
        float uniform = ChooseUniform(ratios);
        self.SetLocalScale(engine::Vector3(uniform, uniform, uniform));
    } else if (adaptX) {
        // m may come from the height alone, so without this test a canvas that is only taller
        // would stretch the object sideways.
        if (ratios.wider) {
            self.SetLocalScale(engine::Vector3(ratios.m, 1, 1));
        }
    } else if (adaptY) {
        if (ratios.taller) {
            self.SetLocalScale(engine::Vector3(1, ratios.m, 1));
        }
    }
}

}  // namespace Tessel
