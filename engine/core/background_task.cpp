/*
 * Runs one piece of work on its own thread, keeps what it threw, and raises a stop flag before
 * joining.
 */
#include "engine/core/background_task.h"

namespace engine {

BackgroundTask::BackgroundTask(Work work)
    : m_thread([this, work = std::move(work)] {
          try {
              work(m_stop);
          } catch (...) {
              m_error = std::current_exception();
          }
          m_done.store(true, std::memory_order_release);
      }) {}

BackgroundTask::~BackgroundTask() {
    m_stop.store(true);
    m_thread.join();
}

}  // namespace engine
