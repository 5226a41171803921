/*
 * Runs a game server on the loopback address that answers enciphered TCP frames by rule and echoes
 * UDP datagrams. One thread runs the asio context and the handlers that drive the sockets; calls
 * from other threads that send or close are posted to it. A connection is accepted, gets its seed
 * and key, may be sent a handshake, and then alternates between header and payload reads.
 * Connections, frames and datagrams are recorded under one mutex, and a shared condition variable
 * wakes the threads that wait for them. Stop joins the thread before it closes the sockets.
 */
#include "tools/devserver/game_server.h"

#include <array>
#include <asio.hpp>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "frame/build_settings.h"

namespace devserver {

using asio::ip::tcp;
using asio::ip::udp;
using Bytes = std::vector<uint8_t>;

namespace {

// The longest frame payload a client can send: its 1 MiB buffer less the length field.
constexpr int32_t kMaxFrameLength = 1048576 - 4;
// Limits the log text only; recorded frames and datagrams keep all their bytes.
constexpr size_t kShownBytes = 32;

// Writes the most significant byte first, so 258 becomes 00 00 01 02. The buffer must already have
// four bytes from `at` on.
void PutInt(Bytes& out, size_t at, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    }
}

// The reverse of PutInt. The caller must provide four bytes, and the result can be negative: FF FF
// FF FF gives -1.
int32_t GetInt(const uint8_t* in) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
        bits = bits << 8 | in[i];
    }
    return static_cast<int32_t>(bits);
}

std::string Hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    if (bytes.size() > kShownBytes) {
        text += " ...";
    }
    return text;
}

// For code 7 and the body bytes 1 and 255 the text is "code 7 body[2] 01 FF".
std::string Describe(uint8_t code, std::span<const uint8_t> body) {
    std::string text =
        "code " + std::to_string(code) + " body[" + std::to_string(body.size()) + "]";
    if (!body.empty()) {
        text += " " + Hex(body);
    }
    return text;
}

template <class Endpoint>
std::string Name(const Endpoint& endpoint) {
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// The range keeps both shifts in SessionKey defined for 32-bit values. A left shift of 0 would
// also turn s ^ (s << a) into 0 for every seed.
int Shift(const Tessel::BuildSettings& settings, const char* key) {
    auto text = settings.Find(key);
    if (!text) {
        throw std::invalid_argument(std::string("the setting '") + key + "' is missing");
    }
    int value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The number must use up the whole text, so "12x" is refused although its start parses.
    if (error != std::errc() || end != text->data() + text->size() || value < 1 || value > 31) {
        throw std::invalid_argument(std::string("the setting '") + key +
                                    "' must be a whole number from 1 to 31");
    }
    return value;
}

uint32_t Constant(const Tessel::BuildSettings& settings, const char* key) {
    auto text = settings.Find(key);
    if (!text) {
        throw std::invalid_argument(std::string("the setting '") + key + "' is missing");
    }
    std::string_view digits = *text;
    int base = 10;
    // std::from_chars does not accept a 0x prefix, so it is removed first: "0x10" gives 16. A bare
    // "0x" stays decimal, stops at the x and is refused below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument(std::string("the setting '") + key +
                                    "' must be a 32-bit number (decimal or 0x hexadecimal)");
    }
    return value;
}

}  // namespace

// Throws std::invalid_argument when a setting is missing or malformed, so no schedule is returned
// with a part unset.
KeySchedule KeySchedule::FromSettings(const Tessel::BuildSettings& settings) {
    KeySchedule keys;
    keys.a = Shift(settings, "key_derivation_a");
    keys.b = Shift(settings, "key_derivation_b");
    keys.m = Constant(settings, "key_derivation_m");
    return keys;
}

// With a = 3, b = 2 and m = 16, seed 1 gives x = 1 ^ 8 = 9, then 9 >> 2 = 2, and the key is 9 ^ 2
// ^ 16 = 27. The work is done on unsigned values so that the left shift cannot overflow.
int32_t KeySchedule::SessionKey(int32_t seed) const {
    uint32_t s = static_cast<uint32_t>(seed);
    uint32_t x = s ^ (s << a);
    // The right shift is arithmetic: the sign bit fills in.
    uint32_t shifted = x >> b;
    if (x & 0x80000000u) {
        // Sets the b top bits that the unsigned shift filled with zeros; for b = 4 the mask is
        // 0xF0000000.
        shifted |= ~(0xFFFFFFFFu >> b);
    }
    return static_cast<int32_t>(x ^ shifted ^ m);
}

// Shared by the server's list, the pending handlers and the GameConnection handles, so it lives
// until the last of them lets go. Peer, seed and key are set before the connection is listed and
// do not change afterwards, which is why other threads may read them without the mutex.
struct ConnectionState {
    explicit ConnectionState(asio::io_context& io) : socket(io) {}

    tcp::socket socket;
    std::string peer;
    int32_t seed = 0;
    uint8_t key = 0;

    // The server thread's.
    std::array<uint8_t, 4> header{};
    Bytes payload;
    uint8_t chain = 0;  // the last wire byte of the frame being read
    // The front element is the buffer of the write in progress. Appending to a deque leaves
    // references to its elements valid, so more can be queued meanwhile.
    std::deque<Bytes> writes;
    // At most one async_write may run on a socket at a time, or the bytes of two frames could mix.
    // This stays true until the queue is empty.
    bool writing = false;
    bool closeAfterWrites = false;
    bool handshakeSent = false;
    // Only for code that runs the handlers; threads that wait look at closed, which is set under
    // the mutex.
    bool open = true;
    std::vector<std::unique_ptr<asio::steady_timer>> timers;

    // Under ServerCore::mutex.
    std::vector<ClientFrame> frames;
    bool closed = false;
};

// Holds what GameServer and its GameConnection handles share. The handles own it too, so they can
// still read recorded data after the server object is gone.
struct ServerCore {
    explicit ServerCore(GameServerOptions options) : options(std::move(options)) {}

    GameServerOptions options;
    // Declared before the sockets and the connection list, so it is destroyed after them; asio
    // objects must not outlive their context.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    udp::socket datagrams{io};
    std::thread thread;
    // Atomic because handlers read it on the server thread while Stop sets it from another.
    std::atomic<bool> stopped{false};
    uint16_t port = 0;  // set by Bind, before the server thread starts

    // The server thread's.
    std::mt19937 random{std::random_device{}()};
    udp::endpoint sender;
    // Larger than any UDP payload, so a datagram is not cut off.
    Bytes datagramBuffer = Bytes(65536);
    // Keyed by address and port, so a client that comes back from another port gets a new id.
    std::map<udp::endpoint, int32_t> clientIds;
    int32_t nextClientId = 1;

    mutable std::mutex mutex;
    // Signals new connections, frames, datagrams and closes alike. Changes are therefore announced
    // with notify_all, and each waiter checks its own condition.
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<ConnectionState>> connections;
    std::vector<ClientDatagram> received;

    // Handlers log from the server thread, so options.log must be ready to be called there.
    void Log(const std::string& line) const {
        if (options.log) {
            options.log(line);
        } else {
            std::cerr << line << std::endl;
        }
    }
    // Builds the line only when it is shown.
    template <class Line>
    void Verbose(Line&& line) const {
        if (options.verbose) {
            Log(line());
        }
    }

    // Every byte, the length included, is XORed with the one key byte and nothing is chained. With
    // key 0x10 the payload 01 02 becomes 10 10 10 12 11 12.
    Bytes Frame(const ConnectionState& state, std::span<const uint8_t> payload) const {
        Bytes frame(4 + payload.size());
        PutInt(frame, 0, static_cast<int32_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), frame.begin() + 4);
        for (uint8_t& byte : frame) {
            byte ^= state.key;
        }
        return frame;
    }

    // Nine bytes: the length 5, a zero byte and the seed. It is sent unciphered, because the key
    // is derived from the seed it carries.
    static Bytes Handshake(const ConnectionState& state) {
        Bytes frame(9, 0);
        PutInt(frame, 0, 5);
        PutInt(frame, 5, state.seed);
        return frame;
    }

    void MarkClosed(ConnectionState& state) {
        std::lock_guard lock(mutex);
        state.closed = true;
        changed.notify_all();
    }

    // Runs on the server thread, or in Stop once that thread has ended. Closing the socket
    // completes pending operations with an error, and their handlers call Close again; clearing
    // open first makes those calls return at once.
    void Close(const std::shared_ptr<ConnectionState>& state) {
        if (!state->open) {
            return;
        }
        state->open = false;
        std::error_code ignored;
        state->socket.shutdown(tcp::socket::shutdown_both, ignored);
        state->socket.close(ignored);
        for (auto& timer : state->timers) {
            // Without this a waiting push would keep its connection state alive until the delay
            // had passed.
            timer->cancel();
        }
        MarkClosed(*state);
    }

    // Starts a write only when none is running; otherwise the completion handler picks up the new
    // bytes. After a close the bytes are dropped.
    void Queue(const std::shared_ptr<ConnectionState>& state, Bytes bytes) {
        if (!state->open) {
            return;
        }
        state->writes.push_back(std::move(bytes));
        if (!state->writing) {
            WriteNext(state);
        }
    }

    void WriteNext(const std::shared_ptr<ConnectionState>& state) {
        if (state->writes.empty()) {
            state->writing = false;
            // A requested close waits until the queue has drained, so frames queued before it
            // still go out.
            if (state->closeAfterWrites) {
                Close(state);
            }
            return;
        }
        state->writing = true;
        asio::async_write(state->socket, asio::buffer(state->writes.front()),
                          [this, state](const std::error_code& error, size_t) {
                              if (error) {
                                  if (state->open) {
                                      Verbose([&] {
                                          return "tcp " + state->peer +
                                                 " write failed: " + error.message();
                                      });
                                  }
                                  Close(state);
                                  return;
                              }
                              // Removed only after the write has completed, because asio reads
                              // directly from this buffer until then.
                              state->writes.pop_front();
                              WriteNext(state);
                          });
    }

    // The payload must hold at least its code byte, since the log text reads payload[0].
    void SendReply(const std::shared_ptr<ConnectionState>& state, const Bytes& payload) {
        Verbose([&] {
            return "tcp " + state->peer + " -> " +
                   Describe(payload[0], std::span(payload).subspan(1));
        });
        Queue(state, Frame(*state, payload));
    }

    // Takes effect once per connection. The delays of the pushes count from here, so a connection
    // without a handshake gets no pushes.
    void SendHandshake(const std::shared_ptr<ConnectionState>& state) {
        if (state->handshakeSent || !state->open) {
            return;
        }
        state->handshakeSent = true;
        Verbose([&] { return "tcp " + state->peer + " -> handshake"; });
        Queue(state, Handshake(*state));
        for (const auto& push : options.rules.Pushes()) {
            auto timer = std::make_unique<asio::steady_timer>(io, push.delay);
            timer->async_wait([this, state, payload = push.payload](const std::error_code& error) {
                // Cancelling does not recall a timer that has already expired and whose handler is
                // queued, so open is checked as well.
                if (!error && state->open) {
                    SendReply(state, payload);
                }
            });
            state->timers.push_back(std::move(timer));
        }
    }

    void Accept() {
        auto state = std::make_shared<ConnectionState>(io);
        acceptor.async_accept(state->socket, [this, state](const std::error_code& error) {
            // Ends the accept loop. In other cases, a failed accept included, the handler calls
            // Accept again for the next client.
            if (stopped) {
                return;
            }
            if (error) {
                Log("accept failed: " + error.message());
            } else {
                Start(state);
            }
            Accept();
        });
    }

    void Start(const std::shared_ptr<ConnectionState>& state) {
        std::error_code ignored;
        state->socket.set_option(tcp::no_delay(true), ignored);
        auto remote = state->socket.remote_endpoint(ignored);
        state->peer = Name(remote);
        state->seed = static_cast<int32_t>(random());
        // Only the low byte of the session key is used: 0x12345678 gives 0x78.
        state->key = static_cast<uint8_t>(options.keys.SessionKey(state->seed));
        {
            // The connection is published only now, with peer, seed and key filled in, because a
            // waiting thread may read them as soon as it is woken.
            std::lock_guard lock(mutex);
            connections.push_back(state);
            changed.notify_all();
        }
        Verbose([&] { return "tcp " + state->peer + " connected"; });
        if (options.sendHandshake) {
            SendHandshake(state);
        }
        ReadHeader(state);
    }

    // Each wire byte is XORed with the key and with the wire byte before it. The chain starts as
    // the key itself, so the two cancel and the first byte travels as it is. With key 0x10, the
    // wire bytes 00 10 decipher to 00 00.
    void ReadHeader(const std::shared_ptr<ConnectionState>& state) {
        asio::async_read(state->socket, asio::buffer(state->header),
                         [this, state](const std::error_code& error, size_t) {
                             if (error) {
                                 Ended(state, error);
                                 return;
                             }
                             std::array<uint8_t, 4> plain{};
                             state->chain = state->key;
                             for (size_t i = 0; i < 4; ++i) {
                                 plain[i] = state->header[i] ^ state->key ^ state->chain;
                                 state->chain = state->header[i];
                             }
                             int32_t length = GetInt(plain.data());
                             // The smallest frame holds a sequence byte and a code. The check
                             // comes before the buffer is sized, and a bad length closes the
                             // connection because the start of the next frame is then unknown.
                             if (length < 2 || length > kMaxFrameLength) {
                                 Log("tcp " + state->peer + " sent an invalid frame length " +
                                     std::to_string(length) + "; closing");
                                 Close(state);
                                 return;
                             }
                             state->payload.assign(static_cast<size_t>(length), 0);
                             ReadPayload(state, plain);
                         });
    }

    // The chain continues from the last header byte, so the payload must be deciphered in order
    // and after its header. The plain header is passed along only for the recording.
    void ReadPayload(const std::shared_ptr<ConnectionState>& state, std::array<uint8_t, 4> plain) {
        asio::async_read(
            state->socket, asio::buffer(state->payload),
            [this, state, plain](const std::error_code& error, size_t) {
                if (error) {
                    Ended(state, error);
                    return;
                }
                // Copied now because the loop below overwrites the payload with its plain text.
                Bytes wire;
                if (options.record) {
                    wire.assign(state->header.begin(), state->header.end());
                    wire.insert(wire.end(), state->payload.begin(), state->payload.end());
                }
                // Deciphered in place: sequence byte, code, body.
                for (uint8_t& byte : state->payload) {
                    // The next byte depends on this wire byte, not on its plain value, so it is
                    // saved before being overwritten.
                    uint8_t cipher = byte;
                    byte = cipher ^ state->key ^ state->chain;
                    state->chain = cipher;
                }
                const Bytes& payload = state->payload;
                uint8_t sequence = payload[0];
                uint8_t code = payload[1];
                auto body = std::span(payload).subspan(2);
                Verbose([&] {
                    return "tcp " + state->peer + " <- #" + std::to_string(sequence) + " " +
                           Describe(code, body);
                });
                auto replies = options.rules.RepliesTo(code, body);
                // The frame is recorded before the replies are queued, so whoever sees a reply can
                // already find the frame that caused it.
                if (options.record) {
                    ClientFrame frame;
                    frame.wire = std::move(wire);
                    frame.plain.assign(plain.begin(), plain.end());
                    frame.plain.insert(frame.plain.end(), payload.begin(), payload.end());
                    frame.sequence = sequence;
                    frame.code = code;
                    frame.body.assign(body.begin(), body.end());
                    std::lock_guard lock(mutex);
                    state->frames.push_back(std::move(frame));
                    changed.notify_all();
                }
                for (const auto& reply : replies) {
                    SendReply(state, reply);
                }
                // Comes last because the body is a view into the payload buffer, which the next
                // frame reuses.
                ReadHeader(state);
            });
    }

    void Ended(const std::shared_ptr<ConnectionState>& state, const std::error_code& error) {
        // A close from this side also ends the pending read with an error; that case is not
        // logged.
        if (state->open) {
            Verbose([&] {
                return "tcp " + state->peer +
                       (error == asio::error::eof ? std::string(" closed by the client")
                                                  : " read failed: " + error.message());
            });
        }
        Close(state);
    }

    // The buffer and the sender address are shared by all datagrams, so the next receive starts
    // only after the current one has been handled.
    void ReceiveDatagram() {
        datagrams.async_receive_from(
            asio::buffer(datagramBuffer), sender, [this](const std::error_code& error, size_t n) {
                if (stopped || error == asio::error::operation_aborted) {
                    return;
                }
                if (error) {
                    Log("udp receive failed: " + error.message());
                } else {
                    OnDatagram(std::span<const uint8_t>(datagramBuffer.data(), n));
                }
                ReceiveDatagram();
            });
    }

    void SendDatagram(const udp::endpoint& to, Bytes bytes) {
        // The handler holds the shared buffer, which keeps the bytes alive until the send has
        // finished.
        auto shared = std::make_shared<Bytes>(std::move(bytes));
        datagrams.async_send_to(
            asio::buffer(*shared), to, [this, shared, to](const std::error_code& error, size_t) {
                if (error && !stopped) {
                    Log("udp send to " + Name(to) + " failed: " + error.message());
                }
            });
    }

    // The header is a 4-byte length, a 4-byte client id, a sequence byte and a code, so the body
    // starts at offset 10.
    void OnDatagram(std::span<const uint8_t> bytes) {
        std::string from = Name(sender);
        if (bytes.size() < 10) {
            Log("udp " + from + " sent a datagram of " + std::to_string(bytes.size()) +
                " bytes, shorter than its 10-byte header; dropped");
            return;
        }
        ClientDatagram datagram;
        datagram.from = from;
        datagram.bytes.assign(bytes.begin(), bytes.end());
        datagram.clientId = GetInt(bytes.data() + 4);
        datagram.sequence = bytes[8];
        datagram.code = bytes[9];
        datagram.body.assign(bytes.begin() + 10, bytes.end());
        Verbose([&] {
            return "udp " + from + " <- id " + std::to_string(datagram.clientId) + " #" +
                   std::to_string(datagram.sequence) + " " + Describe(datagram.code, datagram.body);
        });
        // The length does not count its own four bytes: a bare 10-byte header carries 6. A
        // mismatch is only logged, and the datagram is still handled.
        if (GetInt(bytes.data()) != static_cast<int32_t>(bytes.size() - 4)) {
            Verbose(
                [&] { return "udp " + from + " length field does not match the datagram's size"; });
        }
        // Code and body are copied first because the datagram may be moved into the record below.
        uint8_t code = datagram.code;
        Bytes body = datagram.body;
        if (options.record) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(datagram));
            changed.notify_all();
        }
        // Adds an entry only for an unknown sender, whatever id its datagram claims; known senders
        // keep the id they have.
        auto [entry, isNew] = clientIds.try_emplace(sender, nextClientId);
        if (isNew) {
            ++nextClientId;
            // A named copy: a structured binding cannot be captured by every compiler.
            const int32_t clientId = entry->second;
            Bytes assign(9, 0);
            PutInt(assign, 0, 5);
            PutInt(assign, 5, clientId);
            Verbose([&] { return "udp " + from + " -> client id " + std::to_string(clientId); });
            SendDatagram(sender, std::move(assign));
        }
        // A code-0 answer would assign the client id anew, so code 0 is not echoed.
        if (code != 0) {
            // The length covers the code and the body: a body of 3 bytes gives length 4 and 8
            // bytes in all. No key is applied to datagrams.
            Bytes echo(5 + body.size());
            PutInt(echo, 0, static_cast<int32_t>(1 + body.size()));
            echo[4] = code;
            std::copy(body.begin(), body.end(), echo.begin() + 5);
            Verbose([&] { return "udp " + from + " -> " + Describe(code, body); });
            SendDatagram(sender, std::move(echo));
        }
    }

    // TCP and UDP must share one port number. With port 0 the system picks the TCP port, and if
    // UDP cannot have it, both sockets are dropped and another pick is tried, up to 21 times. A
    // fixed port gets a single try. TCP errors throw at once.
    void Bind(uint16_t port) {
        auto loopback = asio::ip::address_v4::loopback();
        // A free port number for TCP may be taken for UDP: try a few.
        for (int attempt = 0;; ++attempt) {
            std::error_code error;
            tcp::acceptor tcpSide(io);
            tcpSide.open(tcp::v4());
            tcpSide.set_option(tcp::acceptor::reuse_address(true));
            tcpSide.bind(tcp::endpoint(loopback, port));
            tcpSide.listen();
            uint16_t chosen = tcpSide.local_endpoint().port();
            udp::socket udpSide(io);
            udpSide.open(udp::v4());
            udpSide.bind(udp::endpoint(loopback, chosen), error);
            if (!error) {
                this->port = chosen;
                acceptor = std::move(tcpSide);
                datagrams = std::move(udpSide);
                return;
            }
            if (port != 0 || attempt == 20) {
                throw std::system_error(error, "cannot bind UDP port " + std::to_string(chosen));
            }
        }
    }

    // The first call does the work and later ones return at once. It joins the server thread, so
    // it must not be called from there, for example from options.log.
    void Stop() {
        if (stopped.exchange(true)) {
            return;
        }
        io.stop();
        if (thread.joinable()) {
            thread.join();
        }
        // The server thread is gone: close everything here and let the aborted handlers run
        // once so that they let go of their connections.
        std::error_code ignored;
        acceptor.close(ignored);
        datagrams.close(ignored);
        std::vector<std::shared_ptr<ConnectionState>> all;
        {
            std::lock_guard lock(mutex);
            // Works on a copy because Close locks the same mutex, which is not recursive.
            all = connections;
        }
        for (auto& state : all) {
            Close(state);
        }
        // A stopped context runs no handlers until it is restarted. Then poll runs those that are
        // ready, without waiting for more.
        io.restart();
        io.poll();
    }
};

GameConnection::GameConnection(std::shared_ptr<ServerCore> core,
                               std::shared_ptr<ConnectionState> state)
    : m_core(std::move(core)), m_state(std::move(state)) {}

int32_t GameConnection::Seed() const {
    return m_state->seed;
}
uint8_t GameConnection::Key() const {
    return m_state->key;
}
std::string GameConnection::Peer() const {
    return m_state->peer;
}

std::vector<uint8_t> GameConnection::HandshakeFrame() const {
    return ServerCore::Handshake(*m_state);
}

// Only builds the bytes; nothing is sent.
std::vector<uint8_t> GameConnection::Frame(std::span<const uint8_t> payload) const {
    return m_core->Frame(*m_state, payload);
}

// The posted work holds its own references to core and state, so this handle may be destroyed
// before it runs.
void GameConnection::SendHandshake() {
    asio::post(m_core->io, [core = m_core, state = m_state] { core->SendHandshake(state); });
}

void GameConnection::Send(std::span<const uint8_t> payload) {
    // Copied because the caller's memory may be gone by the time the server thread runs the work.
    Bytes bytes(payload.begin(), payload.end());
    asio::post(m_core->io, [core = m_core, state = m_state, bytes = std::move(bytes)] {
        if (!bytes.empty()) {
            core->SendReply(state, bytes);
        }
    });
}

// The bytes go out as given, with no length added and no key applied, but in order with the queued
// frames.
void GameConnection::SendRaw(std::vector<uint8_t> bytes) {
    asio::post(m_core->io, [core = m_core, state = m_state, bytes = std::move(bytes)]() mutable {
        core->Verbose([&] {
            return "tcp " + state->peer + " -> " + std::to_string(bytes.size()) + " raw bytes";
        });
        core->Queue(state, std::move(bytes));
    });
}

void GameConnection::Close() {
    asio::post(m_core->io, [core = m_core, state = m_state] {
        // Remembered for WriteNext, which closes after the last queued write; with nothing in
        // progress the close happens here.
        state->closeAfterWrites = true;
        if (!state->writing) {
            core->Close(state);
        }
    });
}

std::vector<ClientFrame> GameConnection::Frames() const {
    std::lock_guard lock(m_core->mutex);
    return m_state->frames;
}

// The count covers all frames since the connection began, so the call returns at once if they have
// already arrived. It gives false when the limit passes, and without options.record no frames are
// ever counted.
bool GameConnection::WaitForFrames(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_core->mutex);
    return m_core->changed.wait_for(lock, limit, [&] { return m_state->frames.size() >= count; });
}

bool GameConnection::IsClosed() const {
    std::lock_guard lock(m_core->mutex);
    return m_state->closed;
}

// Returns true at once for a connection that has already closed, false when the limit passes.
bool GameConnection::WaitForClose(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_core->mutex);
    return m_core->changed.wait_for(lock, limit, [&] { return m_state->closed; });
}

GameServer::GameServer(GameServerOptions options)
    : m_core(std::make_shared<ServerCore>(std::move(options))) {
    // Bind throws before the thread exists, so a failed start leaves nothing to join. The first
    // accept and receive are set up before the thread starts, because run returns at once when the
    // context has no work.
    m_core->Bind(m_core->options.port);
    m_core->Accept();
    m_core->ReceiveDatagram();
    // A plain pointer is enough, since Stop joins the thread while this object still owns the
    // core.
    m_core->thread = std::thread([core = m_core.get()] {
        try {
            core->io.run();
        } catch (const std::exception& failure) {
            core->Log(std::string("game server stopped: ") + failure.what());
        }
    });
}

GameServer::~GameServer() {
    Stop();
}

void GameServer::Stop() {
    m_core->Stop();
}

uint16_t GameServer::Port() const {
    return m_core->port;
}

// The index counts from 0 in order of acceptance, and closed connections keep their place. Each
// call returns a new handle to the same connection, or nullptr when the limit passes.
std::shared_ptr<GameConnection> GameServer::WaitForConnection(
    size_t index, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_core->mutex);
    if (!m_core->changed.wait_for(lock, limit,
                                  [&] { return m_core->connections.size() > index; })) {
        return nullptr;
    }
    return std::make_shared<GameConnection>(m_core, m_core->connections[index]);
}

// Counts all connections accepted so far, closed ones included.
size_t GameServer::ConnectionCount() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->connections.size();
}

std::vector<ClientDatagram> GameServer::Datagrams() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->received;
}

bool GameServer::WaitForDatagrams(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_core->mutex);
    return m_core->changed.wait_for(lock, limit, [&] { return m_core->received.size() >= count; });
}

}  // namespace devserver
