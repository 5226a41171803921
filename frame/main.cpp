/*
 * Hands the component's Start over to the facade's StartUp.
 */
#include "frame/main.h"

#include "frame/facade.h"

namespace Tessel {

void Main::Start() {
    AppFacade::Instance().StartUp();
}

}  // namespace Tessel
