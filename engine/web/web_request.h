#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

// An asynchronous GET, advanced by the frame loop: every frame begins with one non-blocking step
// of all transfers, and a request becomes done only in such a step. Awaitable from a routine
// (`co_await request`). Main thread only.
//
// Schemes: http, https and file (through curl), and the Android package form
// "jar:file://<package>!/assets/<path>", read from "<package>/StreamingAssets/<path>" on a reader
// thread, so the Android paths run on a desktop. The path of that form is taken literally (no
// percent decoding) and may not contain a ".." segment.
class WebRequest {
  public:
    // Starts the request; it runs without a time limit when `timeoutSeconds` is 0 (package reads
    // always do). Needs a running engine. Throws ArgumentError for a negative timeout.
    static std::shared_ptr<WebRequest> Get(std::string url, double timeoutSeconds = 0);

    // An unfinished request is aborted.
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& Url() const;
    bool IsDone() const;
    // Empty on success. Otherwise: a transport or file error in curl's words ("Couldn't connect
    // to server", "Couldn't open file /x/y"); for a response status of 400 or more its status
    // line ("HTTP/1.1 404 Not Found"; "HTTP 404" when none was received); "Request aborted"
    // after Abort or when the engine stops first.
    const std::string& Error() const;
    // The HTTP status of the response; 0 before one arrived and for file and package reads.
    long ResponseCode() const;
    // The body received so far (the error page, for an HTTP error status).
    const std::string& Text() const;
    std::span<const std::uint8_t> Bytes() const;
    std::uint64_t DownloadedBytes() const;
    // 0 to 1 while the length is known, 0 while it is not, 1 once done.
    float Progress() const;

    // Ends an unfinished request at once with the error "Request aborted"; no effect once done.
    void Abort();

    struct State;  // internal to the web module

  private:
    explicit WebRequest(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace engine
