#include "net/tcp_socket_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/app_const.h"
#include "frame/build_settings.h"
#include "net/network_manager.h"
#include "net/packet.h"
#include "net/protocal.h"
#include "net/tcp_frame_assembler.h"

namespace Tessel {

using ConType = TCPSocketClient::ConType;
using asio::ip::tcp;
using engine::Debug;

namespace detail {

// Tells whoever stops a worker that it has finished, so it can be joined without blocking.
struct ExitFlag {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void Set() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return done; });
    }
};

struct TcpWorker {
    std::thread thread;
    std::shared_ptr<ExitFlag> exit;
};

// What every generation's threads share with the client, which may be gone before they end.
struct TcpCore {
    // Guards connectIdx changes and makes a worker's "still my generation, still this state"
    // check and what it does on it (a state change, a post) one step.
    mutable std::mutex connectLock;
    std::atomic<int32_t> connectIdx{0};
    std::atomic<ConType> state{ConType::CLOSED};
    std::string errorMsg;  // under connectLock
    // Everything of this client's connections is queued under it, so Close can take it back.
    const uint64_t eventSource = NetworkManager::NewEventSource();
};

// One connect request and, once connected, its connection.
struct TcpSession {
    TcpSession(int32_t generation, std::string host, int32_t port, KeyDerivation keys,
               int32_t sendTimeout)
        : generation(generation),
          host(std::move(host)),
          port(port),
          sendTimeout(sendTimeout),
          assembler(keys) {}

    ~TcpSession() {
        // Only reached once no worker holds the session, so none of them is still running code
        // that needs it.
        for (TcpWorker* worker : {&recv, &send}) {
            if (worker->thread.joinable()) {
                worker->thread.detach();
            }
        }
    }

    const int32_t generation;
    const std::string host;
    const int32_t port;
    const int32_t sendTimeout;

    asio::io_context io;
    tcp::socket socket{io};
    // The descriptor, for shutting the socket down from the main thread without touching the
    // socket object that the workers use.
    std::atomic<int> fd{-1};
    std::atomic<bool> connected{false};
    std::atomic<bool> isGetSeek{false};
    std::atomic<int32_t> seek{0};

    // Receive side: the receive thread's, PrintBytes reads the held bytes under recvMutex.
    mutable std::mutex recvMutex;
    TcpFrameAssembler assembler;

    // Send side. `stopping` is set under queueMutex so that a waiting send thread sees it.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::vector<std::shared_ptr<Packet>> queue;
    std::atomic<size_t> queued{0};  // the queue's length, for the send thread's short spin
    bool stopping = false;
    // The send thread's: the packets it took from the queue in one go, and their frames gathered
    // for one write. Both keep their capacity, so a steady stream allocates nothing here.
    std::vector<std::shared_ptr<Packet>> sending;
    std::vector<uint8_t> wire;
    int32_t packetId = 0;

    // Started by the connection thread under connectLock; taken by Close under it.
    TcpWorker recv;
    TcpWorker send;

    // Wakes the send thread (and the connection thread's pause) to re-check the state.
    void Wake() {
        { std::lock_guard lock(queueMutex); }
        queueChanged.notify_all();
    }
};

}  // namespace detail

namespace {

using detail::ExitFlag;
using detail::TcpCore;
using detail::TcpSession;
using detail::TcpWorker;

constexpr auto kSendSpin = std::chrono::microseconds(200);

template <class Body>
TcpWorker StartWorker(Body body) {
    TcpWorker worker;
    worker.exit = std::make_shared<ExitFlag>();
    worker.thread = std::thread([exit = worker.exit, body = std::move(body)]() mutable {
        body();
        exit->Set();
    });
    return worker;
}

// Waits up to 100 ms for a worker; one that is still running then is left to end on its own
// (it shares ownership of everything it uses).
void Retire(TcpWorker& worker, const char* abortLine) {
    if (!worker.thread.joinable()) {
        return;
    }
    if (worker.thread.get_id() == std::this_thread::get_id()) {
        worker.thread.detach();
        return;
    }
    if (!worker.exit->IsDone()) {
        Debug::LogError(abortLine);
        worker.exit->WaitFor(std::chrono::milliseconds(100));
    }
    if (worker.exit->IsDone()) {
        worker.thread.join();
    } else {
        worker.thread.detach();
    }
}

bool IsCurrent(const TcpCore& core, const TcpSession& session) {
    return core.connectIdx.load() == session.generation;
}

// Under connectLock.
void MarkErrorLocked(TcpCore& core, TcpSession& session, const std::string& text) {
    if (IsCurrent(core, session) && core.state.load() != ConType::CLOSED) {
        core.state = ConType::ERROR;
        core.errorMsg = text;
        session.connected = false;
        session.Wake();
    }
}

void MarkError(TcpCore& core, TcpSession& session, const std::string& text) {
    std::lock_guard lock(core.connectLock);
    MarkErrorLocked(core, session, text);
}

// Posts only while the session is the current generation and connected, so nothing of a closed
// or replaced connection reaches the scripts. The events of one read go in one step.
void PostIfCurrent(TcpCore& core, const TcpSession& session, std::span<SocketEvent> events) {
    if (events.empty()) {
        return;
    }
    std::lock_guard lock(core.connectLock);
    if (IsCurrent(core, session) && core.state.load() == ConType::CONNECT) {
        NetworkManager::AddSourceEvents(core.eventSource, events);
    }
}

std::shared_ptr<Packet> ConnectPacket(const TcpSession& session) {
    auto packet = std::make_shared<Packet>(0);
    // readString drops the last counted byte, so the scripts read host + ":" + port.
    packet->writeString(session.host + ":" + std::to_string(session.port) + "0");
    packet->SetPosition(0);
    return packet;
}

std::shared_ptr<Packet> EmptyEventPacket() {
    auto packet = std::make_shared<Packet>(0);
    packet->SetPosition(0);
    return packet;
}

// Posts what the assembler completed, in order. The key is published before its 105, so a
// script answering the 105 can send at once. `posts` is the receive thread's, kept from read to
// read for its capacity.
void Deliver(TcpCore& core, TcpSession& session, std::vector<TcpFrameAssembler::Event>& events,
             std::vector<SocketEvent>& posts) {
    posts.clear();
    try {
        for (auto& event : events) {
            if (event.kind == TcpFrameAssembler::Event::Kind::Handshake) {
                session.seek = event.key;
                session.isGetSeek = true;
                posts.push_back(SocketEvent{Protocal::GetKey, std::make_shared<Packet>()});
            } else {
                auto packet = std::make_shared<Packet>(std::move(event.payload));
                int code = packet->readByte();
                posts.push_back(SocketEvent{code, std::move(packet)});
            }
        }
    } catch (...) {
        PostIfCurrent(core, session, posts);
        throw;
    }
    PostIfCurrent(core, session, posts);
}

std::string EndOfStreamText(const TcpSession& session) {
    size_t held = session.assembler.Held().size();
    if (held == 0) {
        return "the server closed the connection";
    }
    return "the server closed the connection inside a frame (" + std::to_string(held) +
           " bytes of it received)";
}

// The read and write failures that are retried.
std::optional<TCPSocketClient::SOCKET_ERR> RetriedError(const std::error_code& error) {
    if (error == asio::error::interrupted) {
        return TCPSocketClient::SOCKET_ERR::WSAEINTR;
    }
    if (error == asio::error::would_block || error == asio::error::try_again) {
        return TCPSocketClient::SOCKET_ERR::WSAEWOULDBLOCK;
    }
    return std::nullopt;
}

// Interrupted: again at once; no room or no data yet: again after 100 ms.
bool WaitBeforeRetry(const std::error_code& error) {
    auto retried = RetriedError(error);
    if (retried == TCPSocketClient::SOCKET_ERR::WSAEWOULDBLOCK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return retried.has_value();
}

void OnRead(std::shared_ptr<TcpCore> core, std::shared_ptr<TcpSession> session) {
    // Kept from read to read, so that a steady stream does not regrow them.
    std::vector<TcpFrameAssembler::Event> events;
    std::vector<SocketEvent> posts;
    for (;;) {
        if (!IsCurrent(*core, *session) || core->state.load() != ConType::CONNECT) {
            return;
        }
        // Read in place behind the held bytes, which PrintBytes may be reading meanwhile.
        std::span<uint8_t> room;
        {
            std::lock_guard lock(session->recvMutex);
            room = session->assembler.FreeSpace();
        }
        std::error_code error;
        size_t count = session->socket.read_some(asio::buffer(room.data(), room.size()), error);
        if (!IsCurrent(*core, *session) || core->state.load() != ConType::CONNECT) {
            return;
        }
        if (error) {
            if (WaitBeforeRetry(error)) {
                continue;
            }
            if (error == asio::error::eof) {
                // Without an error the connection would stay CONNECT and never deliver again.
                MarkError(*core, *session, EndOfStreamText(*session));
                return;
            }
            if (error == asio::error::bad_descriptor || error == asio::error::operation_aborted) {
                Debug::LogError("NetworkStream Close->" + error.message());
                return;
            }
            Debug::LogError("SocketException error code->" + std::to_string(error.value()));
            Debug::LogError("TCPSocket Read IO->" + error.message());
            MarkError(*core, *session, error.message());
            return;
        }
        // The frames before a bad one are delivered, then the connection fails.
        events.clear();
        std::optional<std::string> failure;
        try {
            std::lock_guard lock(session->recvMutex);
            session->assembler.Received(count, events);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        try {
            Deliver(*core, *session, events, posts);
        } catch (const std::exception& error) {
            failure = failure.value_or(error.what());
        }
        if (failure) {
            MarkError(*core, *session, *failure);
            Debug::LogError("Recv error" + *failure);
            return;
        }
    }
}

void WriteAll(TcpSession& session, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        std::error_code error;
        bytes = bytes.subspan(
            asio::write(session.socket, asio::buffer(bytes.data(), bytes.size()), error));
        if (error && !WaitBeforeRetry(error)) {
            throw std::system_error(error);
        }
    }
}

// Each packet is stamped with its sequence byte and enciphered on its own, as a frame by itself
// would be, but the frames go out together: the server reads a stream, and one write of many
// frames costs far less than a write each. The gathered bytes are written whenever the next
// frame would take them beyond MAX_WRITE.
void WriteBatch(TcpCore& core, TcpSession& session) {
    const auto key = static_cast<uint8_t>(session.seek.load());
    std::vector<uint8_t>& wire = session.wire;
    wire.clear();
    std::optional<std::string> failure;
    try {
        for (const std::shared_ptr<Packet>& packet : session.sending) {
            if (!packet) {
                Debug::LogError("Send Null Packet!");
                continue;
            }
            const auto size = static_cast<size_t>(packet->Size());
            if (!wire.empty() && wire.size() + size > TCPSocketClient::MAX_WRITE) {
                WriteAll(session, wire);
                wire.clear();
            }
            try {
                packet->SetPacketId(session.packetId);
            } catch (const std::exception& error) {
                // The frames before it still go out, as they would have one by one.
                failure = error.what();
                break;
            }
            ++session.packetId;
            std::span<const uint8_t> frame = packet->Buffer().first(size);
            const size_t start = wire.size();
            wire.insert(wire.end(), frame.begin(), frame.end());
            TCPSocketClient::Encrypt(std::span<uint8_t>(wire).subspan(start), 0,
                                     static_cast<int32_t>(size), key);
        }
        WriteAll(session, wire);
    } catch (const std::exception& error) {
        // A write failure comes before any packet that could not be stamped after it.
        failure = error.what();
    }
    // A failure after Close is the shut-down socket, not news for anyone.
    if (failure && IsCurrent(core, session) && core.state.load() == ConType::CONNECT) {
        Debug::LogError("OnWrite--->>>" + *failure);
        MarkError(core, session, *failure);
    }
}

void OnWrite(std::shared_ptr<TcpCore> core, std::shared_ptr<TcpSession> session) {
    auto active = [&] {
        return IsCurrent(*core, *session) && core->state.load() == ConType::CONNECT;
    };
    for (;;) {
        // A reply usually prompts the next request within microseconds: looking for it briefly
        // before sleeping saves a thread wake-up per message in an exchange.
        auto until = std::chrono::steady_clock::now() + kSendSpin;
        while (session->queued.load() == 0 && active() &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        {
            std::unique_lock lock(session->queueMutex);
            session->queueChanged.wait(
                lock, [&] { return !session->queue.empty() || session->stopping || !active(); });
            if (session->stopping || !active()) {
                return;
            }
            // Everything queued so far, in order; the queue keeps the emptied vector's capacity.
            session->sending.swap(session->queue);
            session->queued = 0;
        }
        WriteBatch(*core, *session);
        session->sending.clear();
    }
}

void StartWorkersLocked(const std::shared_ptr<TcpCore>& core,
                        const std::shared_ptr<TcpSession>& session) {
    session->recv = StartWorker([core, session] { OnRead(core, session); });
    session->send = StartWorker([core, session] { OnWrite(core, session); });
}

void OnStartConnect(std::shared_ptr<TcpCore> core, std::shared_ptr<TcpSession> session) {
    TcpSession& s = *session;
    try {
        {
            std::unique_lock lock(s.queueMutex);
            s.queueChanged.wait_for(lock, std::chrono::milliseconds(500),
                                    [&] { return s.stopping; });
        }
        if (!IsCurrent(*core, s) || core->state.load() != ConType::CONNECTING) {
            return;
        }
        tcp::resolver resolver(s.io);
        auto addresses = resolver.resolve(s.host, std::to_string(s.port));

        // The connect opens a socket for each address it tries, in order. Its completion runs
        // inside run_for, on this thread.
        bool completed = false;
        std::error_code outcome;
        asio::async_connect(s.socket, addresses,
                            [&](const std::error_code& error, const tcp::endpoint&) {
                                completed = true;
                                outcome = error;
                            });
        s.io.run_for(std::chrono::milliseconds(s.sendTimeout));

        std::lock_guard lock(core->connectLock);
        if (!IsCurrent(*core, s) || core->state.load() != ConType::CONNECTING) {
            return;
        }
        if (!completed) {
            Debug::LogError("ConnectServer fail");
            NetworkManager::AddSourceEvent(core->eventSource, Protocal::ConnectFail,
                                           EmptyEventPacket());
            MarkErrorLocked(*core, s, "ConnectServer fail");
            return;
        }
        Debug::LogError("ConnectServer success");
        NetworkManager::AddSourceEvent(core->eventSource, Protocal::Connect, ConnectPacket(s));
        if (outcome) {
            MarkErrorLocked(*core, s, outcome.message());
            Debug::LogError("OnConnect Failed = " + outcome.message());
            return;
        }
        s.socket.set_option(tcp::no_delay(true));
        // Blocking reads and writes from here on; the connect had made the socket non-blocking.
        s.socket.native_non_blocking(false);
        s.fd = s.socket.native_handle();
        s.connected = true;
        core->state = ConType::CONNECT;
        // Started after event 101 is queued, so 101 always comes before 105.
        StartWorkersLocked(core, session);
    } catch (const std::exception& failure) {
        Debug::LogError(std::string("ConnectServer Exception = ") + failure.what());
        std::lock_guard lock(core->connectLock);
        if (IsCurrent(*core, s) && core->state.load() != ConType::CLOSED) {
            NetworkManager::AddSourceEvent(core->eventSource, Protocal::ConnectFail,
                                           EmptyEventPacket());
            // The close of this attempt; the client retires this thread at its next request.
            core->state = ConType::CLOSED;
            s.connected = false;
            if (int fd = s.fd.load(); fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
            }
            s.Wake();
        }
    }
}

int32_t ParseShift(const BuildSettings& settings, const char* key) {
    std::string text = settings.Require(key);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 31) {
        throw engine::ArgumentError(std::string("the build setting '") + key +
                                    "' must be a whole number from 1 to 31");
    }
    return value;
}

uint32_t ParseConstant(const BuildSettings& settings, const char* key) {
    std::string text = settings.Require(key);
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw engine::ArgumentError(std::string("the build setting '") + key +
                                    "' must be a 32-bit number (decimal or 0x hexadecimal)");
    }
    return value;
}

void CheckRange(std::span<uint8_t> data, int32_t offset, int32_t end) {
    if (offset < 0 || end < offset || static_cast<size_t>(end) > data.size()) {
        throw engine::IndexOutOfRangeError("cipher range [" + std::to_string(offset) + ", " +
                                           std::to_string(end) + ") is outside " +
                                           std::to_string(data.size()) + " bytes");
    }
}

}  // namespace

KeyDerivation KeyDerivation::FromSettings(const BuildSettings& settings) {
    KeyDerivation keys;
    keys.a = ParseShift(settings, "key_derivation_a");
    keys.b = ParseShift(settings, "key_derivation_b");
    keys.m = ParseConstant(settings, "key_derivation_m");
    return keys;
}

TCPSocketClient::TCPSocketClient() : m_core(std::make_shared<TcpCore>()) {}

TCPSocketClient::TCPSocketClient(KeyDerivation keys) : TCPSocketClient() {
    GenerateSecretKey(0, keys);  // refuses unusable shift counts now rather than on the wire
    m_keys = keys;
}

TCPSocketClient::~TCPSocketClient() {
    Close();
    RetireConnThread();
}

int32_t TCPSocketClient::GenerateSecretKey(int32_t seed, const KeyDerivation& keys) {
    if (keys.a < 0 || keys.a > 31 || keys.b < 0 || keys.b > 31) {
        throw engine::ArgumentError("key-derivation shift counts must be below 32");
    }
    auto bits = static_cast<uint32_t>(seed);
    auto x = static_cast<int32_t>(bits ^ (bits << keys.a));
    return static_cast<int32_t>(static_cast<uint32_t>(x ^ (x >> keys.b)) ^ keys.m);
}

void TCPSocketClient::Encrypt(std::span<uint8_t> data, int32_t offset, int32_t end, uint8_t key) {
    CheckRange(data, offset, end);
    uint8_t previous = key;
    for (int32_t i = offset; i < end; ++i) {
        data[i] = static_cast<uint8_t>(data[i] ^ key ^ previous);
        previous = data[i];
    }
}

void TCPSocketClient::Decrypt(std::span<uint8_t> data, int32_t offset, int32_t end, uint8_t key) {
    CheckRange(data, offset, end);
    for (int32_t i = offset; i < end; ++i) {
        data[i] ^= key;
    }
}

TCPSocketClient::ConType TCPSocketClient::State() const {
    return m_core->state.load();
}

int32_t TCPSocketClient::GetCurIdx() const {
    std::lock_guard lock(m_core->connectLock);
    return m_core->connectIdx.load();
}

void TCPSocketClient::ConnectServer(const std::string& host, int port) {
    ConType state = State();
    if (state == ConType::CONNECTING) {
        return;
    }
    KeyDerivation keys = m_keys ? *m_keys : KeyDerivation::FromSettings(BuildSettings::Packaged());
    // Close, or for a connection already closed by the error check, its 102 still queued.
    Close();
    // A failed attempt's connection thread may still be recorded: it has ended or is ending.
    RetireConnThread();
    m_host = host;
    m_port = port;
    int32_t generation = 0;
    {
        std::lock_guard lock(m_core->connectLock);
        generation = ++m_core->connectIdx;
        m_core->state = ConType::CONNECTING;
        m_core->errorMsg.clear();
    }
    try {
        m_session = std::make_shared<TcpSession>(generation, host, port, keys, m_SendTimeout);
        m_ConnThread = std::make_unique<TcpWorker>(
            StartWorker([core = m_core, session = m_session] { OnStartConnect(core, session); }));
    } catch (...) {
        // Never CONNECTING without a thread to serve it.
        m_core->state = ConType::CLOSED;
        m_session.reset();
        throw;
    }
}

void TCPSocketClient::SendConnect() {
    ConnectServer(AppConst::TCPSocketAddress(), AppConst::TCPSocketPort());
}

void TCPSocketClient::SendConnect(const std::string& host, int port) {
    ConnectServer(host, port);
}

void TCPSocketClient::SendMessage(std::shared_ptr<Packet> packet) {
    if (m_session && m_session->isGetSeek.load()) {
        SessionSend(std::move(packet));
    }
}

void TCPSocketClient::SessionSend(std::shared_ptr<Packet> packet) {
    if (!m_session) {
        return;
    }
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_session->queueMutex);
        wasEmpty = m_session->queue.empty();
        m_session->queue.push_back(std::move(packet));
        m_session->queued = m_session->queue.size();
    }
    // The send thread waits only on an empty queue: the push that filled it woke it already.
    if (wasEmpty) {
        m_session->queueChanged.notify_all();
    }
}

bool TCPSocketClient::IsConnect() const {
    if (!m_session) {
        return false;
    }
    int fd = m_session->fd.load();
    if (fd < 0) {
        return false;
    }
    // Only what the receive thread cannot undo counts: a socket error, a hang-up, or the end of
    // the stream found by a peek. Counting the buffered bytes instead reads 0 whenever the
    // receive thread has just taken them.
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0) {
        if ((readable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return false;
        }
        uint8_t byte = 0;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            return false;
        }
    }
    return m_session->connected.load();
}

void TCPSocketClient::CheckError() {
    if (State() != ConType::ERROR) {
        return;
    }
    std::string message;
    {
        std::lock_guard lock(m_core->connectLock);
        if (m_core->state.load() != ConType::ERROR) {
            return;
        }
        message = std::move(m_core->errorMsg);
        m_core->errorMsg.clear();
    }
    OnDisconnected(DisType::Exception, message);
}

void TCPSocketClient::OnDisconnected(DisType dis, const std::string& msg) {
    // What the connection delivered before it failed stays queued, ahead of the 102.
    CloseConnection();
    int code = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
    auto packet = std::make_shared<Packet>(0);
    packet->writeShort(static_cast<int16_t>(code));
    packet->SetPosition(0);
    NetworkManager::AddSourceEvent(m_core->eventSource, code, std::move(packet));
    Debug::LogError("Connection was closed by the server:>" + msg + " Distype:>" +
                    (dis == DisType::Exception ? "Exception" : "Disconnect"));
}

void TCPSocketClient::ChangeToError(const std::string& errorMsg) {
    std::lock_guard lock(m_core->connectLock);
    if (m_core->state.load() == ConType::CLOSED) {
        return;
    }
    m_core->state = ConType::ERROR;
    m_core->errorMsg = errorMsg;
    if (m_session) {
        m_session->connected = false;
        m_session->Wake();
    }
}

void TCPSocketClient::Close() {
    CloseConnection();
    // The workers post only while their generation is current and not CLOSED, which ended
    // under connectLock above: nothing of the connection can be queued behind this.
    NetworkManager::DropSourceEvents(m_core->eventSource);
}

void TCPSocketClient::CloseConnection() {
    if (State() == ConType::CLOSED) {
        return;
    }
    TcpWorker send, recv;
    {
        std::lock_guard lock(m_core->connectLock);
        m_core->state = ConType::CLOSED;
        if (m_session) {
            send = std::move(m_session->send);
            recv = std::move(m_session->recv);
        }
    }
    try {
        if (m_session) {
            {
                std::lock_guard lock(m_session->queueMutex);
                m_session->stopping = true;
            }
            m_session->queueChanged.notify_all();
            m_session->io.stop();
            if (int fd = m_session->fd.load(); fd >= 0) {
                // Wakes a blocked read or write; the descriptor stays open until the last
                // worker lets go of the session.
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        StopThread(send, recv);
    } catch (const std::exception& failure) {
        Debug::LogError(std::string("close exception = ") + failure.what());
    }
    ResetData();
}

void TCPSocketClient::StopThread(TcpWorker& send, TcpWorker& recv) {
    if (m_ConnThread) {
        Retire(*m_ConnThread, "ConnThread.Abort");
        m_ConnThread.reset();
    }
    Retire(send, "SendThread.Abort");
    Retire(recv, "RecvThread.Abort");
}

void TCPSocketClient::RetireConnThread() {
    if (m_ConnThread) {
        Retire(*m_ConnThread, "ConnThread.Abort");
        m_ConnThread.reset();
    }
}

void TCPSocketClient::ResetData() {
    if (m_session) {
        std::lock_guard lock(m_session->queueMutex);
        m_session->queue.clear();
        m_session->queued = 0;
    }
    m_session.reset();
}

std::string TCPSocketClient::PrintBytes() const {
    if (!m_session) {
        return {};
    }
    std::string line;
    {
        std::lock_guard lock(m_session->recvMutex);
        static const char digits[] = "0123456789ABCDEF";
        std::span<const uint8_t> held = m_session->assembler.Held();
        line.reserve(held.size() * 2);
        for (uint8_t byte : held) {
            line += digits[byte >> 4];
            line += digits[byte & 15];
        }
    }
    Debug::LogError(line);
    return line;
}

}  // namespace Tessel
