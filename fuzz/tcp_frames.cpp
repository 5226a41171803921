// The game-server connection's receive side: a loopback peer accepts the client's connection,
// sends the input as the server's byte stream (handshake frame, then enciphered frames) and
// closes. The client must assemble, decipher and post what it can and end in ERROR (the end of
// the stream or a bad frame) without touching memory it does not own.
//
// The first input byte picks how the stream is cut into writes (0: one write), so frames also
// arrive split across reads. Frame assembly has no seam below the socket yet, so this goes
// through the public interface and real threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_keys.h"
#include "net/network_manager.h"
#include "net/tcp_socket_client.h"

namespace {

using Tessel::TCPSocketClient;
using ConType = TCPSocketClient::ConType;

class Listener {
  public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }

    int Port() const { return m_port; }
    // The next connection, or -1 when none came within the limit.
    int Accept(int milliseconds) const {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) != 1) {
            return -1;
        }
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

void SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
}

bool WaitForState(const TCPSocketClient& client, ConType wanted, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (client.State() != wanted) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    static Listener listener;
    tessel_fuzz::FuzzInput in(data, size);
    const size_t cut = in.Byte();
    std::vector<uint8_t> stream = in.Rest();

    TCPSocketClient client(tessel_fuzz::FuzzKeys());
    client.ConnectServer("127.0.0.1", listener.Port());
    int peer = listener.Accept(5000);
    if (peer < 0) {
        tessel_fuzz::Fail("the client never connected to the loopback peer");
    }
    int on = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!WaitForState(client, ConType::CONNECT, std::chrono::seconds(5))) {
        tessel_fuzz::Fail("the client did not reach CONNECT");
    }
    size_t step = cut == 0 ? stream.size() : cut;
    for (size_t at = 0; at < stream.size(); at += step) {
        SendAll(peer, stream.data() + at, std::min(step, stream.size() - at));
    }
    ::shutdown(peer, SHUT_WR);
    if (!WaitForState(client, ConType::ERROR, std::chrono::seconds(5))) {
        tessel_fuzz::Fail("the client neither failed nor saw the end of the stream");
    }
    client.PrintBytes();
    client.CheckError();
    ::close(peer);
    client.Close();
    Tessel::NetworkManager::ClearEvents();
    return 0;
}
