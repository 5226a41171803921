// The TCP session against a plain blocking socket, both talking to the development game server
// in this process over loopback. Ours is the whole path a script's message takes: the packet
// queued with the network manager, the send thread, the receive thread, the event queue and
// the per-frame drain onto the bus. The plain socket does the same exchange by itself on one
// thread: handshake, key, both ciphers, one write per message. Each benchmark runs both sides in
// every iteration and reports their rates and the ratio ours / plain (1 is as fast as the plain
// socket).
#include <benchmark/benchmark.h>

#include <any>
#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "frame/controller.h"
#include "frame/facade.h"
#include "frame/noti_const.h"
#include "net/network_manager.h"
#include "net/packet.h"
#include "net/protocal.h"
#include "net/tcp_socket_client.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/game_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using asio::ip::tcp;

constexpr int kShiftA = 5;
constexpr int kShiftB = 11;
constexpr uint32_t kConstantM = 0x5A17C3E9;
constexpr int kCode = 0x20;

// A finished message whose whole frame is `frameSize` bytes: length, sequence byte, code, body.
std::shared_ptr<Tessel::Packet> Message(size_t frameSize) {
    Bytes frame(frameSize);
    auto length = static_cast<uint32_t>(frameSize - 4);
    for (size_t i = 0; i < 4; ++i) {
        frame[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    frame[5] = kCode;
    for (size_t i = 6; i < frameSize; ++i) {
        frame[i] = static_cast<uint8_t>(i);
    }
    return std::make_shared<Tessel::Packet>(std::move(frame));
}

// The shell side: an engine on the manual clock with a NetworkManager connected to the server,
// and a view counting the echoes the drain dispatches.
class Shell : public Tessel::IView {
  public:
    explicit Shell(uint16_t port) {
        m_package.Write("Resources/settings.txt",
                        "key_derivation_a=" + std::to_string(kShiftA) +
                            "\nkey_derivation_b=" + std::to_string(kShiftB) +
                            "\nkey_derivation_m=" + std::to_string(kConstantM) + "\n");
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.packagePath = m_package.Path();
        options.application.persistentDataPath = m_data.Path();
        m_engine = std::make_unique<engine::Engine>(options);
        m_net = engine::GameObject::Create("network")->AddComponent<Tessel::NetworkManager>();
        Tessel::Controller::Instance().RegisterViewCommand(
            *this, std::vector<std::string>{Tessel::NotiConst::DISPATCH_MESSAGE});
        m_net->SendTCPConnect("127.0.0.1", port);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!m_keyed) {
            if (Clock::now() > deadline) {
                throw std::runtime_error("no session key from the server");
            }
            Step();
        }
    }
    ~Shell() override {
        m_engine.reset();
        Tessel::AppFacade::Reset();
        Tessel::NetworkManager::ClearEvents();
    }

    void OnMessage(Tessel::IMessage& message) override {
        const auto& event = std::any_cast<const Tessel::SocketEvent&>(message.Body());
        if (event.code == Tessel::Protocal::GetKey) {
            m_keyed = true;
        } else if (event.code == kCode) {
            ++m_echoes;
        }
    }

    // One frame; the core goes to the network threads when they need it (a loaded machine).
    void Step() {
        m_engine->Step(1.0 / 30.0);
        std::this_thread::yield();
    }
    void Send(size_t frameSize) { m_net->SendMessage(Message(frameSize)); }
    long Echoes() const { return m_echoes; }

  private:
    tessel_test::TempDir m_package;
    tessel_test::TempDir m_data;
    std::unique_ptr<engine::Engine> m_engine;
    Tessel::NetworkManager* m_net = nullptr;
    bool m_keyed = false;
    long m_echoes = 0;
};

// The same exchange on a plain blocking socket.
class PlainClient {
  public:
    explicit PlainClient(uint16_t port) : m_socket(m_io) {
        m_socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        m_socket.set_option(tcp::no_delay(true));
        Bytes handshake(9);
        asio::read(m_socket, asio::buffer(handshake));
        int32_t seed = static_cast<int32_t>(
            static_cast<uint32_t>(handshake[5]) << 24 | static_cast<uint32_t>(handshake[6]) << 16 |
            static_cast<uint32_t>(handshake[7]) << 8 | handshake[8]);
        m_key = static_cast<uint8_t>(Tessel::TCPSocketClient::GenerateSecretKey(
            seed, Tessel::KeyDerivation{kShiftA, kShiftB, kConstantM}));
    }

    void Send(size_t frameSize) {
        Bytes frame = Message(frameSize)->GetData();
        frame[4] = m_sequence++;
        Tessel::TCPSocketClient::Encrypt(frame, 0, static_cast<int32_t>(frame.size()), m_key);
        asio::write(m_socket, asio::buffer(frame));
    }

    void Receive() {
        uint8_t header[4];
        asio::read(m_socket, asio::buffer(header));
        uint32_t length = 0;
        for (uint8_t byte : header) {
            length = length << 8 | static_cast<uint8_t>(byte ^ m_key);
        }
        m_payload.resize(length);
        asio::read(m_socket, asio::buffer(m_payload));
        Tessel::TCPSocketClient::Decrypt(m_payload, 0, static_cast<int32_t>(length), m_key);
        if (m_payload[0] != kCode) {
            throw std::runtime_error("unexpected reply");
        }
        benchmark::DoNotOptimize(m_payload.data());
    }

  private:
    asio::io_context m_io;
    tcp::socket m_socket;
    uint8_t m_key = 0;
    uint8_t m_sequence = 0;
    Bytes m_payload;
};

devserver::GameServerOptions ServerOptions() {
    devserver::GameServerOptions options;
    options.keys = devserver::KeySchedule{kShiftA, kShiftB, kConstantM};
    options.port = 0;
    return options;
}

void Report(benchmark::State& state, double oursSeconds, double plainSeconds, double units,
            const char* unitName) {
    double runs = static_cast<double>(state.iterations());
    state.counters[std::string("ours_") + unitName] = units * runs / oursSeconds;
    state.counters[std::string("plain_") + unitName] = units * runs / plainSeconds;
    state.counters["ratio"] = plainSeconds / oursSeconds;
}

// One message out, its echo back, then the next: the latency of the whole path.
void BM_RoundTrip64_vs_plain(benchmark::State& state) {
    constexpr int kTrips = 200;
    devserver::GameServer server(ServerOptions());
    Shell shell(server.Port());
    PlainClient plain(server.Port());
    double oursSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kTrips; ++i) {
            long target = shell.Echoes() + 1;
            shell.Send(64);
            while (shell.Echoes() < target) {
                shell.Step();
            }
        }
        auto middle = Clock::now();
        for (int i = 0; i < kTrips; ++i) {
            plain.Send(64);
            plain.Receive();
        }
        auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    Report(state, oursSeconds, plainSeconds, kTrips, "trips/s");
}
BENCHMARK(BM_RoundTrip64_vs_plain)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 KiB messages with up to 256 in flight: a sustained stream, bound by the transport rather
// than by the round trip.
void BM_Throughput1K_vs_plain(benchmark::State& state) {
    constexpr size_t kSize = 1024;
    constexpr long kMessages = 2048;
    constexpr long kWindow = 256;
    devserver::GameServer server(ServerOptions());
    Shell shell(server.Port());
    PlainClient plain(server.Port());
    double oursSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long base = shell.Echoes();
        long sent = 0;
        while (shell.Echoes() - base < kMessages) {
            while (sent < kMessages && sent - (shell.Echoes() - base) < kWindow) {
                shell.Send(kSize);
                ++sent;
            }
            shell.Step();
        }
        auto middle = Clock::now();
        long received = 0;
        sent = 0;
        while (received < kMessages) {
            while (sent < kMessages && sent - received < kWindow) {
                plain.Send(kSize);
                ++sent;
            }
            plain.Receive();
            ++received;
        }
        auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    Report(state, oursSeconds, plainSeconds, kMessages * kSize / 1e6, "MB/s");
}
BENCHMARK(BM_Throughput1K_vs_plain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
