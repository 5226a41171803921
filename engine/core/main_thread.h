#pragma once

#include <functional>

namespace engine {

// The hand-over from worker threads to the main thread: posted work runs at the start of the
// next frame, in posting order. Posting is safe from any thread, also before an engine exists
// and after it is gone (work posted then waits for the next engine or is dropped with it).
class MainThread {
  public:
    static void Post(std::function<void()> work);
    static bool IsMainThread();

    // Run by the frame loop: everything posted before the call, in order. Work posted while
    // draining waits for the next drain.
    static void Drain();
    // Drops what is queued (an engine shutting down).
    static void Clear();
    // Makes the calling thread the main thread (the engine's constructor does this).
    static void BindToCurrentThread();
};

}  // namespace engine
