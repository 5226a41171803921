#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "frame/base.h"

namespace engine {
class Engine;
}

namespace Tessel::app {

// Writes the screenshots of a run as PNGs, each in the render phase of its frame once the UI is
// drawn: a frame by its number, or the first frame that begins after its moment came (a bus
// message, a progress message that leaves its bar part-filled, the loading screen closing), so
// the picture shows what the moment changed. It listens on the bus for the messages it waits for,
// subscribing again when a restart of the start-up cleared the bus. Main thread only.
class ScreenshotWriter : public IView {
  public:
    // Problems go to `errors`.
    ScreenshotWriter(engine::Engine& engine, std::vector<Screenshot> shots, std::ostream& errors);
    ~ScreenshotWriter() override;
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // False, with a line for each, when a screenshot could not be written or its frame never
    // came.
    bool Finish() const;

    void OnMessage(IMessage& message) override;

  private:
    enum class Stage {
        Waiting,
        Came,     // its moment came in this frame
        Due,      // to be written in this frame's render phase
        Written,  // or failed
    };
    struct Pending {
        Screenshot shot;
        Stage stage = Stage::Waiting;
    };

    void BeginFrame();
    void WriteDue();
    void Subscribe();

    std::ostream& m_errors;
    std::vector<Pending> m_shots;
    std::vector<std::string> m_messages;  // the names the shots wait for, each once
    std::vector<int> m_hooks;
    long m_frame = 0;
    int m_failed = 0;
    bool m_loadingShown = false;  // the loading screen was seen on the screen
};

}  // namespace Tessel::app
