#pragma once

#include <cstdint>

#include "engine/core/component.h"

namespace engine {

class ModelGraphic;

// Drives blinks on its own: the eyes stay open for the interval, then close, stay shut briefly
// and open again, over and over, on the frame's scaled time (a paused game does not blink).
// Openness() is what it produces, 1 open and 0 shut. While disabled it holds the eyes open,
// and each time it is enabled the cycle starts again with the eyes open.
class AutoEyeBlinkInput : public Behaviour {
  public:
    enum class Phase { Open, Closing, Shut, Opening };

    float Openness() const { return m_openness; }
    Phase CurrentPhase() const { return m_phase; }

    // Seconds the eyes stay open between blinks, and the part of the interval by which each
    // wait may be shorter or longer at random (0: every wait is the interval).
    float Interval() const { return m_interval; }
    void SetInterval(float seconds);
    float IntervalVariance() const { return m_variance; }
    void SetIntervalVariance(float fraction);
    // The three parts of a blink, in seconds.
    float ClosingSeconds() const { return m_closing; }
    void SetClosingSeconds(float seconds);
    float ShutSeconds() const { return m_shut; }
    void SetShutSeconds(float seconds);
    float OpeningSeconds() const { return m_opening; }
    void SetOpeningSeconds(float seconds);

    static constexpr float kDefaultInterval = 4.0f;
    static constexpr float kDefaultClosing = 0.1f;
    static constexpr float kDefaultShut = 0.05f;
    static constexpr float kDefaultOpening = 0.15f;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    // Draws the factor by which the next wait differs from the interval.
    void DrawWaitFactor();

    float m_interval = kDefaultInterval;
    float m_variance = 0;
    float m_closing = kDefaultClosing;
    float m_shut = kDefaultShut;
    float m_opening = kDefaultOpening;
    Phase m_phase = Phase::Open;
    float m_phaseTime = 0;  // seconds into the phase
    // The interval is read when the wait is measured, so a new interval counts at once.
    float m_waitFactor = 0;  // -1 to 1
    float m_openness = 1;
    std::uint32_t m_random = 0x9e3779b9u;
};

// Applies the eye openness to the model graphic on the same object: every parameter the model
// lists as an eye-blink parameter is set between its minimum (shut) and maximum (open). The
// openness comes from the AutoEyeBlinkInput on the object when there is one, else from
// SetOpenness. It is applied in LateUpdate, after the frame's animation, so a blink wins over an
// animated eye for as long as the controller is enabled; a disabled controller leaves the
// parameters alone.
class EyeBlinkController : public Behaviour {
  public:
    float Openness() const { return m_openness; }
    // Clamped to 0..1; used when there is no blink input on the object.
    void SetOpenness(float openness);

  protected:
    void LateUpdate() override;

  private:
    float m_openness = 1;
};

}  // namespace engine
