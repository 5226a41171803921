#pragma once

// The worker threads that read and decode bundles for the asynchronous loads. Internal to
// engine/assets.

#include <functional>

namespace engine::detail {

// Runs `job` on one of the asset worker threads (started on first use). Jobs hand their results
// to the main thread with MainThread::Post. An exception escaping a job is logged.
void RunOnAssetWorker(std::function<void()> job);

}  // namespace engine::detail
