/*
 * Measures seconds from a steady clock or from a number moved by hand; both waits return at once
 * for a time already past.
 */
#include "engine/core/clock.h"

#include <thread>

#include "engine/core/errors.h"

namespace engine {

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void RealClock::WaitUntil(double seconds) {
    double remaining = seconds - Now();
    if (remaining > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
    }
}

void ManualClock::WaitUntil(double seconds) {
    // Time never moves back: at 5.0, waiting for 3.0 leaves it at 5.0.
    if (seconds > m_now) {
        m_now = seconds;
    }
}

void ManualClock::Advance(double seconds) {
    if (seconds < 0) {
        throw ArgumentError("a manual clock cannot go back in time");
    }
    m_now += seconds;
}

}  // namespace engine
