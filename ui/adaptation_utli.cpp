/*
 * Sizes the object's own rectangle from the scene's "Canvas" when the object starts, and again on
 * each call to AutoSetSize.
 */
#include "ui/adaptation_utli.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

void AdaptationUtli::Start() {
    AutoSetSize();
}

void AdaptationUtli::AutoSetSize() {
    engine::GameObject* canvasObject = engine::GameObject::Find("Canvas");
    if (!canvasObject) {
        throw engine::MissingReferenceError("AdaptationUtli: there is no object 'Canvas'");
    }
    auto* canvas = dynamic_cast<engine::RectTransform*>(&canvasObject->GetTransform());
    auto* own = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!canvas || !own) {
        // When both casts fail, the canvas is the one named.
        throw engine::MissingReferenceError("AdaptationUtli: '" +
                                            (canvas ? GetGameObject() : *canvasObject).Name() +
                                            "' is not a rectangle");
    }
    engine::Vector2 size = canvas->SizeDelta();
    double w = size.x;
    double h = size.y;
    double height = h;
    // Up to 1.8 wide per unit of height a battle screen keeps the portrait layout's shape; a
    // canvas without height is no such shape.
    if (isFightUI && h > 0 && w / h <= 1.8) {
        // A 1440 x 1080 canvas (ratio 1.33) gives 1440 / 1080 * 1920 = 2560, taller than the
        // canvas itself.
        height = w / 1080 * 1920;
    }
    own->SetSizeDelta(engine::Vector2(size.x, static_cast<float>(height)));
    if (engine::GameObject* effect = adaptEffObject.Get()) {
        // Uses the canvas's own height, not the one computed above: 1080 x 2400 scales the effect
        // by (1, 1.25, 1) even on a battle screen.
        effect->GetTransform().SetLocalScale(engine::Vector3(size.x / 1080, size.y / 1920, 1));
    }
}

}  // namespace Tessel
