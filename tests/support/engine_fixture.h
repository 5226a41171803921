#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "tests/support/temp_dir.h"

namespace tessel_test {

// A test with a running engine on the manual clock, an empty application package folder and an
// empty persistent data folder (both temporary). Options can be adjusted before `StartEngine`;
// the constructor starts it with the defaults unless told not to.
class EngineTest : public ::testing::Test {
  protected:
    explicit EngineTest(bool startNow = true);
    ~EngineTest() override;

    void StartEngine();
    void StopEngine();
    engine::Engine& GetEngine() { return *m_engine; }
    // Advances the manual clock by `seconds` and runs one frame.
    void Step(double seconds = 1.0 / 30.0) { m_engine->Step(seconds); }

    TempDir m_package;
    TempDir m_data;
    engine::EngineOptions m_options;

  private:
    std::unique_ptr<engine::Engine> m_engine;
};

}  // namespace tessel_test
