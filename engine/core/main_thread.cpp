/*
 * Hands work from other threads to the main thread through one mutex-guarded queue. Posting
 * appends to it, and draining takes the whole queue and runs it in order on the calling thread.
 */
#include "engine/core/main_thread.h"

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/debug.h"

namespace engine {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
};

Queue& GetQueue() {
    static Queue* queue = new Queue;  // never destroyed: workers may post during exit
    return *queue;
}

// Starts as the thread that runs static initialisation, until BindToCurrentThread replaces it.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

}  // namespace

void MainThread::Post(std::function<void()> work) {
    auto& queue = GetQueue();
    std::lock_guard lock(queue.mutex);
    queue.work.push_back(std::move(work));
}

bool MainThread::IsMainThread() {
    return std::this_thread::get_id() == g_mainThread.load();
}

void MainThread::Drain() {
    std::deque<std::function<void()>> batch;
    {
        auto& queue = GetQueue();
        std::lock_guard lock(queue.mutex);
        // Work runs after the lock is released, so it may call Post itself without deadlocking.
        batch.swap(queue.work);
    }
    for (auto& work : batch) {
        // Caught per item, so one failure does not drop the rest of the batch.
        try {
            work();
        } catch (const std::exception& error) {
            Debug::LogException(error);
        } catch (...) {
            Debug::LogException("unknown exception in main-thread work");
        }
    }
}

void MainThread::Clear() {
    auto& queue = GetQueue();
    std::lock_guard lock(queue.mutex);
    queue.work.clear();
}

void MainThread::BindToCurrentThread() {
    g_mainThread = std::this_thread::get_id();
}

}  // namespace engine
