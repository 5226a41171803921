#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/animator_controller.h"
#include "engine/core/component.h"

namespace engine {

// Plays the states of an animator controller, one at a time. While the animator is active and
// enabled, the current state's time advances in the frame's Animation phase (after Update,
// invokes and routines, before LateUpdate) by the frame's scaled time (Time::DeltaTime) times
// the speed; a state entered during a frame begins advancing in the next one.
class Animator : public Behaviour {
  public:
    const std::shared_ptr<AnimatorController>& Controller() const { return m_controller; }
    // Enters the controller's default state; without a controller or states there is none.
    void SetController(std::shared_ptr<AnimatorController> controller);

    // A multiplier of the scaled time: 0 pauses, a negative speed plays backwards. Throws
    // ArgumentError for a speed that is not a finite number.
    float Speed() const { return m_speed; }
    void SetSpeed(float speed);

    // Enters the named state from its start (from its end while the speed is negative), also
    // when it is the current one. A name the controller does not have logs a warning and keeps
    // the current state as it is.
    void Play(std::string_view state);

    // Empty when there is no current state.
    const std::string& StateName() const;
    // Seconds into the current state, 0 without one.
    float StateTime() const { return m_stateTime; }
    // The state time in lengths of the state. It counts on past 1 whether the state loops or
    // not, so above 1 tells that the state has played through once: a looping state is then a
    // quarter into its second pass at 1.25, a non-looping one holds its last pose. Playing
    // backwards stops at 0. 0 without a current state.
    float NormalizedTime() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    static void EnsureFrameHook();
    static void AdvanceAll();
    void Enter(const AnimatorState* state);
    void Advance(float seconds);

    std::shared_ptr<AnimatorController> m_controller;
    const AnimatorState* m_state = nullptr;  // owned by m_controller
    float m_speed = 1.0f;
    double m_stateTime = 0;
    long m_enteredFrame = 0;
};

}  // namespace engine
