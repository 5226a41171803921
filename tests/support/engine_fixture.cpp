/*
 * Sets up an engine on temporary folders and a manual clock, and starts, restarts and stops it.
 */
#include "tests/support/engine_fixture.h"

namespace tessel_test {

EngineTest::EngineTest(bool startNow) {
    m_options.manualClock = true;
    m_options.application.packagePath = m_package.Path();
    m_options.application.persistentDataPath = m_data.Path();
    if (startNow) {
        StartEngine();
    }
}

EngineTest::~EngineTest() {
    StopEngine();
}

void EngineTest::StartEngine() {
    // Ends the old engine first; otherwise its successor would be built while it still lived.
    m_engine.reset();
    m_engine = std::make_unique<engine::Engine>(m_options);
}

void EngineTest::StopEngine() {
    m_engine.reset();
}

}  // namespace tessel_test
