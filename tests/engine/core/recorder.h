/*
 * Turns hook calls into text: each override passes its name to Note, which appends at once, so the
 * journal keeps the order of calls across the recorders that share it.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"

namespace tessel_test {

using Journal = std::vector<std::string>;

// A behaviour that writes "<tag>.<Hook>" into a shared journal for every hook it receives.
class Recorder : public engine::Behaviour {
  public:
    // Holds a reference to the journal, not a copy. The journal must outlive the component, up to
    // and including its OnDestroy.
    Recorder(Journal& journal, std::string tag) : m_journal(journal), m_tag(std::move(tag)) {}

  protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus" : "Blur"); }

    void Note(const std::string& hook) { m_journal.push_back(m_tag + "." + hook); }

    Journal& m_journal;
    std::string m_tag;
};

}  // namespace tessel_test
