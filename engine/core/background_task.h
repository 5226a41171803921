#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace engine {

// Work that must not hold the main thread (copying files, unpacking archives), run on a thread
// of its own and awaitable from a routine (`co_await task`). The work is handed a stop flag
// that the destructor raises before it joins, so long work should look at it between steps.
class BackgroundTask {
  public:
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    explicit BackgroundTask(Work work);
    // Raises the stop flag and waits for the work to return.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // What the work threw, once done; null when it returned normally.
    std::exception_ptr Error() const { return IsDone() ? m_error : nullptr; }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::exception_ptr m_error;  // written before m_done is released
    std::thread m_thread;
};

}  // namespace engine
