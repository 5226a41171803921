#include "tests/support/http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tessel_test {

HttpServer::HttpServer() {
    m_server.set_keep_alive_max_count(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("cannot bind a loopback HTTP server");
    }
}

HttpServer::~HttpServer() {
    Release();
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

void HttpServer::Start() {
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() only ends a server that is running; wait for that, boundedly.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m_server.is_running()) {
        throw std::runtime_error("the loopback HTTP server did not start");
    }
}

std::string HttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpServer::Stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    m_released.wait_for(lock, limit, [this] { return m_isReleased; });
}

void HttpServer::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

namespace {

// A TCP socket bound to a free loopback port, listening when `backlog` is not negative; its port
// goes to `port`. Throws when the system refuses.
int BindLoopback(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int ClosedLoopbackPort() {
    int port = 0;
    ::close(BindLoopback(-1, port));
    return port;
}

SilentLoopbackPort::SilentLoopbackPort() {
    // In the body: m_port is initialised after m_fd.
    m_fd = BindLoopback(4, m_port);
}

SilentLoopbackPort::~SilentLoopbackPort() {
    ::close(m_fd);
}

}  // namespace tessel_test
