/*
 * Produces an eye openness from 0 to 1 and writes it to a model's blink parameters.
 * AutoEyeBlinkInput steps through a cycle of four phases by frame time and derives its openness
 * from the phase and the time spent in it. EyeBlinkController picks that value up in LateUpdate,
 * or keeps the one set by hand, and maps it onto the range of each listed parameter. The setters
 * refuse bad numbers at once, so the update code works with finite, non-negative durations.
 */
#include "engine/model/eye_blink.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/model/model_graphic.h"

namespace engine {
namespace {

// Zero is allowed and makes a phase that is passed through without taking time.
float CheckedSeconds(float seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0) {
        throw ArgumentError(std::string(what) + " must be a number of seconds, 0 or more");
    }
    return seconds;
}

}  // namespace

void AutoEyeBlinkInput::SetInterval(float seconds) {
    m_interval = CheckedSeconds(seconds, "the blink interval");
}

// With a variance of 0.5 and an interval of 4, waits run from 2 to 6 seconds. The limit of 1 keeps
// the shortest wait from falling below zero.
void AutoEyeBlinkInput::SetIntervalVariance(float fraction) {
    if (!std::isfinite(fraction) || fraction < 0 || fraction > 1) {
        throw ArgumentError("the blink interval's variance must lie between 0 and 1");
    }
    m_variance = fraction;
}

void AutoEyeBlinkInput::SetClosingSeconds(float seconds) {
    m_closing = CheckedSeconds(seconds, "the closing time");
}

void AutoEyeBlinkInput::SetShutSeconds(float seconds) {
    m_shut = CheckedSeconds(seconds, "the shut time");
}

void AutoEyeBlinkInput::SetOpeningSeconds(float seconds) {
    m_opening = CheckedSeconds(seconds, "the opening time");
}

void AutoEyeBlinkInput::DrawWaitFactor() {
    // A small generator of its own keeps blinks independent of everything else that draws
    // random numbers, and repeatable.
    m_random = m_random * 1664525u + 1013904223u;
    // Takes the upper 24 bits, which a float holds exactly, so `unit` stays below 1 and the factor
    // runs from -1 to just under 1.
    const float unit = static_cast<float>(m_random >> 8) / static_cast<float>(1u << 24);
    m_waitFactor = 2 * unit - 1;
}

// The generator is not seeded again, so each enabling carries on its sequence and draws a new
// wait.
void AutoEyeBlinkInput::OnEnable() {
    m_phase = Phase::Open;
    m_phaseTime = 0;
    DrawWaitFactor();
    m_openness = 1;
}

void AutoEyeBlinkInput::OnDisable() {
    m_phase = Phase::Open;
    m_phaseTime = 0;
    m_openness = 1;
}

void AutoEyeBlinkInput::Update() {
    float left = Time::DeltaTime();
    if (left <= 0) {
        return;
    }
    // A long frame may run through several phases; each takes what it needs of it.
    for (int steps = 0; steps < 8; ++steps) {
        // Eight steps are two full cycles. The bound ends the loop even when all four durations
        // are 0; time still left then is dropped.
        const float wait = std::max(0.0f, m_interval * (1 + m_variance * m_waitFactor));
        const float length = m_phase == Phase::Open      ? wait
                             : m_phase == Phase::Closing ? m_closing
                             : m_phase == Phase::Shut    ? m_shut
                                                         : m_opening;
        // With the default times, a frame of 0.12 seconds at the start of Closing uses 0.1 there
        // and ends 0.02 into Shut.
        if (m_phaseTime + left < length) {
            m_phaseTime += left;
            break;
        }
        left -= length - m_phaseTime;
        m_phaseTime = 0;
        switch (m_phase) {
            case Phase::Open:
                m_phase = Phase::Closing;
                break;
            case Phase::Closing:
                m_phase = Phase::Shut;
                break;
            case Phase::Shut:
                m_phase = Phase::Opening;
                break;
            case Phase::Opening:
                m_phase = Phase::Open;
                DrawWaitFactor();
                break;
        }
    }
    switch (m_phase) {
        case Phase::Open:
            m_openness = 1;
            break;
        case Phase::Closing:
            // A duration of 0 would divide by zero, so the phase's end value is used instead.
            m_openness = m_closing > 0 ? 1 - m_phaseTime / m_closing : 0;
            break;
        case Phase::Shut:
            m_openness = 0;
            break;
        case Phase::Opening:
            m_openness = m_opening > 0 ? m_phaseTime / m_opening : 1;
            break;
    }
    m_openness = std::clamp(m_openness, 0.0f, 1.0f);
}

void EyeBlinkController::SetOpenness(float openness) {
    // Clamping would let NaN through, so it is refused first, and infinities with it.
    if (!std::isfinite(openness)) {
        throw ArgumentError("the eye openness must be a number from 0 to 1");
    }
    m_openness = std::clamp(openness, 0.0f, 1.0f);
}

void EyeBlinkController::LateUpdate() {
    if (auto* input = GetGameObject().GetComponent<AutoEyeBlinkInput>()) {
        // Overwrites the value from SetOpenness, so the last one read stays in force if the input
        // is later removed.
        m_openness = input->Openness();
    }
    ModelGraphic* graphic = GetGameObject().GetComponent<ModelGraphic>();
    ModelInstance* instance = graphic ? graphic->Instance() : nullptr;
    if (!instance) {
        return;
    }
    const CharacterModel& model = instance->Model();
    for (int parameter : model.EyeBlinkParameters()) {
        const ModelParameter& range = model.Parameters()[static_cast<size_t>(parameter)];
        // For a range of -1 to 1, an openness of 0.25 sets -0.5.
        instance->SetParameterValueAt(parameter,
                                      LerpUnclamped(range.minimum, range.maximum, m_openness));
    }
}

}  // namespace engine
