#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace engine {

struct DownloadResult {
    std::string url = {};
    std::string path = {};
    // Empty on success; otherwise curl's text of a transport or file error, the status line of
    // an HTTP status other than 2xx ("HTTP/1.1 500 Internal Server Error"), "Incomplete
    // download: ...", "Transfer stalled: ...", "Cannot write ...", or "Download cancelled".
    std::string error = {};
    long responseCode = 0;
    // The length of the file written, the bytes a resumed transfer continued from included.
    std::int64_t bytes = 0;
    // Where a resumed transfer continued the part file; 0 when it started from zero.
    std::int64_t resumedFrom = 0;

    bool Succeeded() const { return error.empty(); }
};

struct DownloadRequest {
    std::string url;   // http, https or file
    std::string path;  // the target file; its folder must exist
    // After every piece written: bytes of the file so far and its whole length (-1 while
    // unknown). A resumed transfer counts the bytes already in the part file too, and its whole
    // length comes from Content-Range (or the offset plus Content-Length). Reaching the total
    // does not mean the file is in place yet; completion says that.
    std::function<void(std::int64_t received, std::int64_t expected)> onProgress;
    // Exactly once per started download, also when it failed or was cancelled.
    std::function<void(const DownloadResult&)> onComplete;
    double timeoutSeconds = 0;  // the whole transfer; 0: none
    // When no byte of the body arrives for this long (counted from the start, so also while
    // connecting or waiting for the answer), the transfer fails with "Transfer stalled: no data
    // for 30 s". 0: never.
    double stallSeconds = 0;
    // Keep a failed or cancelled transfer's part file for the next download of the same URL to
    // the same path, and continue such a part (see DownloadClient).
    bool resume = false;
    // What names the remote file when a part is continued; empty: the URL. A caller whose URLs
    // carry a query that only defeats caches (a time stamp) gives the URL without it; the
    // validator still decides whether the server's file is the one the part began.
    std::string resumeKey = {};
};

// Downloads URLs to files on a worker thread of its own, one download after another in the
// order started. Both callbacks run on that thread.
//
// A download is written to "<path>.part" and renamed onto `path` only after a complete transfer:
// a successful end and, when the response declared a length, exactly that many bytes (for a
// resumed transfer: the whole file's length). On any failure the target is left as it was, and
// the part file is removed unless the request resumes.
//
// Resuming. A failed or cancelled transfer with `resume` keeps its part file when the answer that
// filled it had a strong validator: its ETag when it has one and it is not weak ("W/..."), else
// its Last-Modified when that is strong (the answer's Date at least a second later). The
// validator is written beside the part to "<path>.part.resume", three lines of text:
//
//     tessel-resume 1
//     <the request's resume key: its URL unless it names one>
//     ETag: "<tag>"        or        Last-Modified: <HTTP date>
//
// The sidecar exists only while the part holds a beginning of the version it names: it is
// removed before the part is emptied and written before the first byte of a new version, so a
// part left by a crash is safe to continue as well. An http or https download of the same resume
// key (by default the exact URL, so a query that changes between attempts never resumes without
// a key) to the same path whose
// part is not empty and whose sidecar names a strong validator sends "Range: bytes=<part size>-"
// and "If-Range: <validator>":
// - 206 whose Content-Range starts at the part's size, runs to the end and agrees with the
//   validator: the body is appended; `resumedFrom` is the part's size.
// - 200 (the file changed, or the server ignores ranges): the part is emptied and refilled.
// - 416, or a 206 that does not fit: the part is dropped and the file requested once more whole.
// Any other part (no sidecar, another key, a weak or unreadable validator) is started from zero.
// Without `resume` a download starts from zero, removes a sidecar it finds and never writes one.
class DownloadClient {
  public:
    DownloadClient();
    // Cancels what is running and queued; their completions still run. From any other thread it
    // joins the worker, so every completion has run when it returns. From a callback of its own
    // (the worker thread) it cannot join: it returns at once, and the worker finishes that
    // callback, runs the remaining completions (all "Download cancelled") and then ends by
    // itself, so callbacks must not touch what died with the client's owner.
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
    // What the worker needs; shared with it, so that a client destroyed from one of its own
    // callbacks leaves the worker a live state to finish on.
    struct State;

    static void Work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_worker;
};

}  // namespace engine
