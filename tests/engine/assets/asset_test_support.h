#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "tests/support/engine_fixture.h"

namespace tessel_test {

// A behaviour with settings of every kind a component can hold: plain values, references to an
// object and a component of its tree, and an asset. It records what Awake saw, so tests can tell
// that settings arrive before the object wakes.
class Probe : public engine::Behaviour {
  public:
    int count = 0;
    std::string label;
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::Renderer> renderer;
    std::shared_ptr<engine::Sprite> sprite;

    std::string labelAtAwake;
    bool awoken = false;

  protected:
    void Awake() override {
        awoken = true;
        labelAtAwake = label;
    }
};

// A component nobody registers.
class Unregistered : public engine::Component {};

inline void RegisterProbe() {
    engine::ComponentRegistry::Global().Register<Probe>(
        "Probe",
        [](Probe& probe, const engine::Json& settings, const engine::SettingsReader& reader) {
            probe.count = engine::ReadInt(settings, "count", probe.count);
            probe.label = engine::ReadString(settings, "label", probe.label);
            if (settings.contains("target")) {
                probe.target = reader.ReadObject(settings["target"]);
            }
            if (settings.contains("renderer")) {
                probe.renderer = reader.ReadComponent<engine::Renderer>(settings["renderer"]);
            }
            if (settings.contains("sprite")) {
                probe.sprite = reader.ReadAsset<engine::Sprite>(settings["sprite"]);
            }
        },
        [](const Probe& probe, engine::SettingsWriter& writer) {
            engine::Json settings = engine::Json::object();
            settings["count"] = probe.count;
            settings["label"] = probe.label;
            settings["target"] = writer.WriteObject(probe.target.Get());
            settings["renderer"] = writer.WriteComponent(probe.renderer.Get());
            settings["sprite"] = writer.WriteAsset(probe.sprite);
            return settings;
        });
}

// An engine on the manual clock with Probe registered.
class AssetTest : public EngineTest {
  protected:
    AssetTest() { RegisterProbe(); }

    // Runs frames until the operation is done. Workers run in real time while the clock is
    // manual, so the bound is a generous real-time one; no frame logic depends on it.
    template <class Operation>
    bool StepUntilDone(const Operation& operation,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!operation.IsDone()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Step();
            std::this_thread::yield();
        }
        return true;
    }
};

}  // namespace tessel_test
