/*
 * Takes the frame's time off Life and, at zero, destroys the whole object, not just this
 * component.
 */
#include "ui/destroy_control.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace Tessel {

void DestroyControl::Update() {
    Life -= engine::Time::DeltaTime();
    if (Life <= 0) {
        Life = 0;
        engine::Object::Destroy(&GetGameObject());
    }
}

}  // namespace Tessel
