#pragma once

#include <vector>

#include "app/options.h"

namespace engine {
class Engine;
}

namespace Tessel::app {

// Feeds the run's scripted taps and drags to the engine's pointer input at the beginning of their
// frames, so the input router handles them in the same frame's update. A drag moves the pointer
// in equal steps, one per frame between its press and its release. Every gesture is pointer 0
// unless two overlap in time: each gesture takes the lowest pointer id not held by another, so
// two fingers can be scripted at once. Main thread only.
class ScriptedInput {
  public:
    ScriptedInput(engine::Engine& engine, std::vector<PointerGesture> gestures);
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

  private:
    struct Running {
        PointerGesture gesture;
        int pointerId = -1;  // while pressed
    };

    void BeginFrame();

    engine::Engine& m_engine;
    std::vector<Running> m_gestures;
    int m_hook = -1;
    long m_frame = 0;
};

}  // namespace Tessel::app
