#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class PointerAction : std::uint8_t { Press, Move, Release, Scroll };

// One thing a pointer did. Positions are screen pixels from the lower-left corner; `scroll` is
// the wheel's movement (y up) of a Scroll.
struct PointerSignal {
    PointerAction action = PointerAction::Move;
    int pointerId = 0;
    Vector2 position;
    Vector2 scroll;
};

// Pointer input waiting for the input router, in the order it happened: what the desktop window,
// a test or a scripted run feeds in. The router takes all of it once per frame, in its update, so
// a press and a release fed before the same frame still make a click. One exists per engine and
// goes with it; input fed while no router is enabled is dropped when the next frame begins.
// Positions and scroll amounts that are not finite are refused with an ArgumentError.
class PointerInput {
  public:
    static PointerInput& Current();

    void Press(Vector2 screen, int pointerId = 0);
    void Move(Vector2 screen, int pointerId = 0);
    void Release(Vector2 screen, int pointerId = 0);
    void Scroll(Vector2 screen, Vector2 delta, int pointerId = 0);
    // A press and a release at one point.
    void Tap(Vector2 screen, int pointerId = 0);

    bool Pending() const { return !m_signals.empty(); }
    // Everything fed since the last call, oldest first.
    std::vector<PointerSignal> TakeAll();

    // Where pointer `pointerId` went down in this frame, oldest first: the presses fed after the
    // previous frame began and before this one did. Each press belongs to exactly one frame,
    // whether or not a router handles it. Pointer 0 is the primary one (touches and the primary
    // mouse button).
    std::vector<Vector2> PressesThisFrame(int pointerId = 0) const;
    bool WentDownThisFrame(int pointerId = 0) const { return !PressesThisFrame(pointerId).empty(); }

  private:
    std::vector<PointerSignal> m_signals;
    // Presses fed since this frame began, and those of this frame.
    std::vector<PointerSignal> m_newPresses;
    std::vector<PointerSignal> m_framePresses;
};

}  // namespace engine
