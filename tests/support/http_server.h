#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tessel_test {

// A real HTTP server on 127.0.0.1, on a port the system picks, serving on its own threads. Add
// routes through `Routes()`, then `Start()`. It closes every connection after one response, so
// that no idle client connection holds up its shutdown.
class HttpServer {
  public:
    HttpServer();
    // Releases stalled handlers, stops serving and joins.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    httplib::Server& Routes() { return m_server; }
    void Start();

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(std::string_view path) const;

    // For handlers that must hang: blocks until `Release()` or until `limit` has passed.
    void Stall(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void Release();

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
};

// A loopback port that nothing listens on (bound once by the system, then closed).
int ClosedLoopbackPort();

// A loopback port whose connections are taken by the system but never answered: a peer that
// has gone silent. Closed with the object.
class SilentLoopbackPort {
  public:
    SilentLoopbackPort();
    ~SilentLoopbackPort();
    SilentLoopbackPort(const SilentLoopbackPort&) = delete;
    SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;

    int Port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace tessel_test
