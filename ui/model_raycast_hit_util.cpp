/*
 * Turns a press into a list of drawable names for scripts. Start prepares the hit test and the hit
 * buffer, and Update leaves early when there is no hit test, press or hit. Results is reused
 * between frames, so only its first `count` entries are read.
 */
#include "ui/model_raycast_hit_util.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/model/model_graphic.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/pointer_input.h"
#include "ui/model_lua_utils.h"

namespace Tessel {

void ModelRaycastHitUtil::Start() {
    // Replaces a Raycaster set earlier, even with null when the model's object has no hit test;
    // Update then does nothing.
    if (engine::ModelGraphic* model = Model.Get()) {
        Raycaster = model->GetComponent<engine::ModelHitTest>();
    }
    // The buffer must keep its size, because Update indexes it by the returned count.
    Results.assign(kMaxHits, {});
    // Presses are counted from the frame after the input first exists.
    engine::PointerInput::Current();
}

void ModelRaycastHitUtil::Update() {
    engine::ModelHitTest* raycaster = Raycaster.Get();
    if (!raycaster) {
        return;
    }
    const std::vector<engine::Vector2> presses = engine::PointerInput::Current().PressesThisFrame();
    if (presses.empty()) {
        return;
    }
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) {
        const engine::ModelGraphic* graphic = raycaster->Graphic();
        const engine::Canvas* canvas = graphic ? graphic->GetCanvas() : nullptr;
        camera = canvas ? canvas->ScreenCamera() : nullptr;
    }
    const int count = raycaster->RaycastScreenPoint(presses.front(), camera, Results);
    if (count == 0) {
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(Results[static_cast<size_t>(i)].drawableName);
    }
    ModelLuaUtils::GetInstance()->touchCallback(names);
}

}  // namespace Tessel
