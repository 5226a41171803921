/*
 * Drives the client's network code against real loopback sockets while the test thread decides
 * when frames run. The constructor clears shared state, writes the settings, creates the
 * NetworkManager and registers the fixture as a view, so that dispatched events end up in one
 * list. Tests start a server, connect, and then either step frames until something was dispatched
 * or wait without stepping while the sockets progress. The helpers at the end provide a port where
 * a connect hangs and one with no listener.
 */
#include "tests/net/network_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <stdexcept>
#include <thread>

#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/noti_const.h"
#include "net/packet.h"
#include "net/protocal.h"

namespace net_test {

using Tessel::TCPSocketClient;

NetworkTest::NetworkTest() {
    // The facade and the event queue outlive a single test, so leftovers are cleared before
    // anything new registers or queues.
    Tessel::AppFacade::Reset();
    Tessel::NetworkManager::ClearEvents();
    m_package.Write("Resources/settings.txt",
                    "key_derivation_a=" + std::to_string(kShiftA) +
                        "\nkey_derivation_b=" + std::to_string(kShiftB) +
                        "\nkey_derivation_m=" + std::to_string(kConstantM) + "\n");
    m_net = engine::GameObject::Create("network")->AddComponent<Tessel::NetworkManager>();
    Tessel::Controller::Instance().RegisterViewCommand(
        *this, std::vector<std::string>{Tessel::NotiConst::DISPATCH_MESSAGE});
}

NetworkTest::~NetworkTest() {
    // The engine stops while the server still exists, and the queue is cleared last, once neither
    // side is there to add to it.
    StopEngine();
    m_server.reset();
    Tessel::AppFacade::Reset();
    Tessel::NetworkManager::ClearEvents();
}

void NetworkTest::OnMessage(Tessel::IMessage& message) {
    const auto& event = std::any_cast<const Tessel::SocketEvent&>(message.Body());
    // The event is recorded before the callback runs, so a callback that calls Count already sees
    // it. A message body of another type would make the cast above throw.
    m_events.push_back(Dispatched{m_frame, event.code, event.packet});
    if (m_onEvent) {
        m_onEvent(event.code);
    }
}

devserver::GameServer& NetworkTest::StartServer(
    const std::function<void(devserver::GameServerOptions&)>& adjust) {
    devserver::GameServerOptions options;
    options.keys = devserver::KeySchedule{kShiftA, kShiftB, kConstantM};
    options.port = 0;
    options.record = true;
    options.log = [](const std::string&) {};
    // The adjustment comes after the defaults, so it can override each of them, and before the
    // options are moved into the server. Calling StartServer again replaces the server and leaves
    // earlier references to it dangling.
    if (adjust) {
        adjust(options);
    }
    m_server = std::make_unique<devserver::GameServer>(std::move(options));
    return *m_server;
}

int NetworkTest::StepFrame() {
    // The number goes up before the step, so events dispatched during the step carry the number of
    // the frame that is running. The first frame is 1.
    ++m_frame;
    Step();
    return m_frame;
}

bool NetworkTest::StepUntil(const std::function<bool()>& done,
                            const std::function<void(int)>& afterFrame) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    for (int i = 0; i < 100000; ++i) {
        // The condition is tested before stepping, so one that already holds costs no frame.
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        int frame = StepFrame();
        if (afterFrame) {
            afterFrame(frame);
        }
        // The pause gives the network threads time to work. 100000 pauses of 200 microseconds
        // already add up to 20 s, so the time limit is normally the one that ends the loop.
        std::this_thread::sleep_for(200us);
    }
    // When the frame limit ends the loop, the last frame's effect has not been tested yet.
    return done();
}

bool NetworkTest::StepUntilEvent(int code, size_t already) {
    return StepUntil([&] { return Count(code) > already; });
}

std::shared_ptr<devserver::GameConnection> NetworkTest::ConnectWithKey() {
    // Both numbers are taken before connecting. If one key has arrived already, the wait below
    // needs a second, and the old connection count is the zero-based index of the new connection.
    size_t keys = Count(Tessel::Protocal::GetKey);
    size_t index = Server().ConnectionCount();
    ConnectToServer();
    if (!StepUntilEvent(Tessel::Protocal::GetKey, keys)) {
        return nullptr;
    }
    return Server().WaitForConnection(index, 5s);
}

bool NetworkTest::WaitForState(TCPSocketClient::ConType state) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The state is sampled about once a millisecond, so one that the client merely passes through
    // can be missed.
    while (Tcp().State() != state) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool NetworkTest::WaitForQueuedEvents(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // No frame runs during this wait, so the queue isn't drained and more events than asked for
    // also count as success.
    while (Tessel::NetworkManager::QueuedEventCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

size_t NetworkTest::Count(int code) const {
    return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(),
                                             [code](const auto& e) { return e.code == code; }));
}

std::vector<int> NetworkTest::Codes() const {
    std::vector<int> codes;
    for (const auto& event : m_events) {
        codes.push_back(event.code);
    }
    return codes;
}

std::shared_ptr<Tessel::Packet> NetworkTest::Message(int code, const std::vector<uint8_t>& body) {
    auto packet = std::make_shared<Tessel::Packet>();
    // The body bytes have to be written between BeginPacket and EndPacket.
    packet->BeginPacket(code);
    for (uint8_t byte : body) {
        packet->writeByte(byte);
    }
    packet->EndPacket();
    return packet;
}

namespace {

// Port 0 is used for binding and lets the system pick a free port; BoundPort then finds out which
// one it was.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

StalledListener::StalledListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    // A backlog of 0 holds one connection; while it waits unaccepted, further SYNs are dropped.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    m_port = BoundPort(m_listener);
    // This connection takes up the backlog. It is non-blocking so that the connect returns at once
    // and the poll below can limit the wait to 5 seconds.
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(m_filler, F_SETFL, O_NONBLOCK);
    address = Loopback(m_port);
    ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A connecting socket becomes writable when the connect finishes. Returning earlier could
    // leave the place in the backlog free for the connection a test wants to stall.
    pollfd writable{m_filler, POLLOUT, 0};
    if (::poll(&writable, 1, 5000) != 1) {
        throw std::runtime_error("the filler connection did not complete");
    }
}

// Once the listener is closed the port no longer stalls a connect, so the object must outlive the
// attempt under test.
StalledListener::~StalledListener() {
    ::close(m_filler);
    ::close(m_listener);
}

// The socket is bound to obtain a free port number but never listens, and after the close nothing
// holds the number, so it should be used right away.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int port = BoundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace net_test
