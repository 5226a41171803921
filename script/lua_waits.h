#pragma once

namespace engine {
class Behaviour;
}
namespace lua {
class State;
}

namespace Tessel {

// Registers the engine side of the scripts' timed waits (tessel_coroutine.lua): each wait is an
// engine routine of `host` that calls the script's resume function when it is due. The routines
// end with the host, or when StopAllCoroutines is called on it.
void RegisterWaitHelpers(lua::State& state, engine::Behaviour& host);

}  // namespace Tessel
