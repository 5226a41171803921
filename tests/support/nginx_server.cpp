/*
 * Runs a real nginx on a loopback port for as long as the object lives. The constructor tries up
 * to five ports; each try writes a configuration into a temporary home folder, starts the program
 * and polls until the port accepts connections. Only a port taken in the meantime leads to another
 * try, while other failures throw. Stop ends the process and serves both the destructor and a
 * start that takes too long.
 */
#include "tests/support/nginx_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessel_test {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback port that is free now (bound by the system, then closed). Kept apart from
// http_server.h so that benchmarks can use this file without the HTTP library.
int FreeLoopbackPort() {
    // Close-on-exec keeps a child process started meanwhile from inheriting the socket and holding
    // the port.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the system pick; getsockname then reads the choice back.
    bool bound = fd >= 0 &&
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Replaces the first occurrence only. The placeholder must be present, as replace throws
// out_of_range when find returns npos.
void Replace(std::string& text, std::string_view placeholder, std::string_view value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

bool NginxServer::Available() {
    return ::access(kProgram, X_OK) == 0;
}

NginxServer::NginxServer(std::string_view serverDirectives) {
    if (!Available()) {
        throw std::runtime_error(std::string(kProgram) + " is not installed (package nginx-light)");
    }
    // The port is free when picked but may be taken before nginx binds it: pick again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart(serverDirectives)) {
            return;
        }
    }
    throw std::runtime_error("nginx found no free loopback port");
}

NginxServer::~NginxServer() {
    Stop();
}

std::string NginxServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::string NginxServer::AccessLog() const {
    // No log file yet gives an empty string instead of a failed read.
    return m_home.Exists("access.log") ? m_home.Read("access.log") : std::string();
}

bool NginxServer::TryStart(std::string_view serverDirectives) {
    m_port = FreeLoopbackPort();
    const std::string& home = m_home.Path();
    // Relative paths are below the prefix, the home folder.
    std::string config = R"(daemon off;
master_process off;
pid nginx.pid;
lock_file nginx.lock;
error_log error.log notice;
events { worker_connections 256; }
http {
    default_type application/octet-stream;
    log_format ranges escape=none '$status $http_range|$http_if_range';
    access_log access.log ranges;
    client_body_temp_path body;
    proxy_temp_path proxy;
    fastcgi_temp_path fastcgi;
    uwsgi_temp_path uwsgi;
    scgi_temp_path scgi;
    sendfile on;
    server {
        listen 127.0.0.1:@PORT@;
        root "@ROOT@";
        @DIRECTIVES@
    }
}
)";
    Replace(config, "@PORT@", std::to_string(m_port));
    Replace(config, "@ROOT@", m_root.Path());
    // Filled in last, so the caller's directives are not searched for the other placeholders.
    Replace(config, "@DIRECTIVES@", serverDirectives);
    m_home.Write("nginx.conf", config);
    // A log left by an earlier try could still say that its address was in use, and a different
    // failure would then be taken for a port clash.
    std::filesystem::remove(m_home.File("error.log"));

    // With daemon and master_process off, nginx serves in this very process, so Running and Signal
    // concern the server itself. The slash ends the prefix that relative paths are joined to.
    m_process.emplace(
        std::vector<std::string>{kProgram, "-p", home + "/", "-c", "nginx.conf", "-e", "error.log"},
        m_home.File("output.log"));

    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!Accepts(m_port)) {
        // Checked on each round, so an nginx that quits at once is reported with its logs and not
        // after the full 10 s.
        if (!m_process->Running()) {
            m_process.reset();
            std::string log = m_home.Exists("error.log") ? m_home.Read("error.log") : "";
            log += m_home.Exists("output.log") ? m_home.Read("output.log") : "";
            if (log.find("Address already in use") != std::string::npos) {
                return false;
            }
            throw std::runtime_error("nginx ended at start:\n" + log);
        }
        if (Clock::now() >= deadline) {
            Stop();
            throw std::runtime_error("nginx did not accept connections within 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void NginxServer::Stop() {
    // Nothing to stop before a start or after a process that ended by itself.
    if (!m_process) {
        return;
    }
    // TERM is nginx's fast shutdown: open connections are closed, not waited for.
    m_process->Signal(SIGTERM);
    // A server that ignores the signal for 5 s is killed, so that a test run cannot hang here.
    if (!m_process->Wait(std::chrono::seconds(5))) {
        m_process->Kill();
    }
    m_process.reset();
}

}  // namespace tessel_test
