#include "ui/delay.h"

#include "engine/core/game_object.h"

namespace Tessel {

void Delay::Start() {
    GetGameObject().SetActive(false);
    // Delayed calls go on while the object is inactive; routines would not.
    Invoke(
        "DelayFunc", [this] { DelayFunc(); }, delayTime);
}

void Delay::DelayFunc() {
    GetGameObject().SetActive(true);
}

}  // namespace Tessel
