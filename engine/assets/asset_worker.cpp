/*
 * Runs queued jobs on a small fixed pool of threads, created on first use and joined at exit.
 * RunOnAssetWorker puts a job on a queue guarded by a mutex, and each thread loops in Work, taking
 * the oldest job and running it. Jobs start in queue order but may finish in another, since two
 * can run at once.
 */
#include "engine/assets/asset_worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/debug.h"

namespace engine::detail {
namespace {

// Two threads: one large texture being decoded does not hold up every small load behind it.
constexpr int kWorkerCount = 2;

class WorkerPool {
  public:
    WorkerPool() {
        for (int i = 0; i < kWorkerCount; ++i) {
            m_threads.emplace_back([this] { Work(); });
        }
    }

    // At exit: jobs not started are dropped, running ones are waited for.
    ~WorkerPool() {
        // Takes the unstarted jobs out of the queue so that their captured objects are destroyed
        // after the lock is released, not under it.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_jobs);
        }
        m_wake.notify_all();
        for (auto& thread : m_threads) {
            thread.join();
        }
    }

    void Run(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                // The predicate is tested before sleeping and after each wake, so a job queued
                // while both threads were busy is not missed and a spurious wake does no harm.
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // The job runs without the lock, so the other thread can take work meanwhile. An
            // exception leaving a thread's function would end the whole process, hence the
            // catch-all.
            try {
                job();
            } catch (const std::exception& error) {
                Debug::LogException(error);
            } catch (...) {
                Debug::LogException("unknown exception in an asset worker");
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void RunOnAssetWorker(std::function<void()> job) {
    // Initialisation of a local static is thread-safe, so first calls from several threads still
    // create one pool.
    static WorkerPool pool;
    pool.Run(std::move(job));
}

}  // namespace engine::detail
