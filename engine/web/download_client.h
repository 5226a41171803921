#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

struct DownloadResult {
    std::string url = {};
    std::string path = {};
    // Empty on success; otherwise curl's text of a transport or file error, the status line of
    // an HTTP status other than 2xx ("HTTP/1.1 500 Internal Server Error"), "Incomplete
    // download: ...", "Cannot write ...", or "Download cancelled".
    std::string error = {};
    long responseCode = 0;
    std::int64_t bytes = 0;

    bool Succeeded() const { return error.empty(); }
};

struct DownloadRequest {
    std::string url;   // http, https or file
    std::string path;  // the target file; its folder must exist
    // After every piece written: bytes received so far and bytes expected (-1 while unknown).
    // Reaching the total does not mean the file is in place yet; completion says that.
    std::function<void(std::int64_t received, std::int64_t expected)> onProgress;
    // Exactly once per started download, also when it failed or was cancelled.
    std::function<void(const DownloadResult&)> onComplete;
    double timeoutSeconds = 0;  // 0: none
};

// Downloads URLs to files on a worker thread of its own, one download after another in the
// order started. Both callbacks run on that thread.
//
// A download is written to "<path>.part" and renamed onto `path` only after a complete transfer:
// a successful end and, when the response declared a length, exactly that many bytes. On any
// failure the part file is removed and the target is left as it was.
class DownloadClient {
  public:
    DownloadClient();
    // Cancels what is running and queued (their completions still run) and joins the worker.
    ~DownloadClient();
    DownloadClient(const DownloadClient&) = delete;
    DownloadClient& operator=(const DownloadClient&) = delete;

    // Queues a download; returns at once. Safe from any thread and from the callbacks.
    void Start(DownloadRequest request);
    // Cancels the running and the queued downloads, each completing with "Download cancelled";
    // downloads started afterwards run normally. Returns at once; safe from any thread.
    void Cancel();
    // Nothing running or queued; true already in the completion of the last download.
    bool IsIdle() const;

  private:
    struct Job {
        std::uint64_t id;
        DownloadRequest request;
    };

    void Work();
    DownloadResult Run(const Job& job);
    bool IsCancelled(std::uint64_t id) const { return id < m_cancelBelow.load(); }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::uint64_t m_nextId = 1;
    bool m_running = false;  // a job is being run
    bool m_stopping = false;
    std::atomic<std::uint64_t> m_cancelBelow{0};  // jobs with a smaller id are cancelled
    void* m_multi = nullptr;                      // the worker's curl multi handle, woken by Cancel
    std::thread m_worker;
};

}  // namespace engine
