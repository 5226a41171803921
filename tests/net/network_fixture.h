#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "frame/controller.h"
#include "net/network_manager.h"
#include "net/tcp_socket_client.h"
#include "tests/support/engine_fixture.h"
#include "tools/devserver/game_server.h"

namespace net_test {

using namespace std::chrono_literals;

// The key-derivation settings the tests give both sides.
constexpr int32_t kShiftA = 5;
constexpr int32_t kShiftB = 11;
constexpr uint32_t kConstantM = 0x5A17C3E9;

// An event as the drain dispatched it, with the number of the frame that dispatched it.
struct Dispatched {
    int frame = 0;
    int code = 0;
    std::shared_ptr<Tessel::Packet> packet;
};

// A running engine on the manual clock with a NetworkManager on a scene object, the settings
// file in the package, and a view that records every "DispatchMessage". Frames are stepped
// while the real sockets make progress, in loops bounded in frames and in time.
class NetworkTest : public tessel_test::EngineTest, public Tessel::IView {
  protected:
    NetworkTest();
    ~NetworkTest() override;

    void OnMessage(Tessel::IMessage& message) override;

    // Starts the development server on a free port; `adjust` may change its options first.
    devserver::GameServer& StartServer(
        const std::function<void(devserver::GameServerOptions&)>& adjust = {});
    devserver::GameServer& Server() { return *m_server; }
    Tessel::NetworkManager& Net() { return *m_net; }
    Tessel::TCPSocketClient& Tcp() { return m_net->SocketClient(); }
    void ConnectToServer() { Net().SendTCPConnect("127.0.0.1", Server().Port()); }

    // One frame; returns the number of the frame that ran.
    int StepFrame();
    // Steps frames until `done` holds: false when 20 s or 100000 frames pass first.
    // `afterFrame` sees the number of each frame once it has run.
    bool StepUntil(const std::function<bool()>& done,
                   const std::function<void(int)>& afterFrame = {});
    // Steps until an event of that code has been dispatched (beyond the `already` first ones).
    bool StepUntilEvent(int code, size_t already = 0);
    // Connects and steps until the session key has arrived; the server's side of it.
    std::shared_ptr<devserver::GameConnection> ConnectWithKey();
    // Waits (without stepping) until the client is in that state.
    bool WaitForState(Tessel::TCPSocketClient::ConType state);
    // Waits (without stepping) until that many events are queued for the next frame.
    bool WaitForQueuedEvents(size_t count);

    size_t Count(int code) const;
    std::vector<int> Codes() const;
    // A message built as the scripts build one.
    static std::shared_ptr<Tessel::Packet> Message(int code, const std::vector<uint8_t>& body);

    engine::LogCapture m_log;
    std::vector<Dispatched> m_events;
    // Runs for each dispatched event once it is recorded, as a script's OnSocket would.
    std::function<void(int code)> m_onEvent;

  private:
    std::unique_ptr<devserver::GameServer> m_server;
    Tessel::NetworkManager* m_net = nullptr;
    int m_frame = 0;
};

// A loopback listener that never accepts and whose backlog is full, so that a connect to it
// neither succeeds nor fails.
class StalledListener {
  public:
    StalledListener();
    ~StalledListener();
    int Port() const { return m_port; }

  private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

// A loopback port that nothing listens on.
int ClosedPort();

}  // namespace net_test
