#include "net/tcp_socket_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "frame/app_const.h"
#include "frame/build_settings.h"
#include "net/packet.h"
#include "net/protocal.h"
#include "tests/net/hex.h"
#include "tests/net/network_fixture.h"

namespace {

using namespace net_test;
using engine::LogType;
using Tessel::KeyDerivation;
using Tessel::Packet;
using Tessel::Protocal;
using Tessel::TCPSocketClient;
using ConType = TCPSocketClient::ConType;

const KeyDerivation kKeys{kShiftA, kShiftB, kConstantM};

// The client-to-server cipher as the protocol document states it, written out independently.
Bytes Chained(Bytes plain, uint8_t key) {
    uint8_t previous = key;
    for (uint8_t& byte : plain) {
        byte = static_cast<uint8_t>(byte ^ key ^ previous);
        previous = byte;
    }
    return plain;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// The payload bytes the script would read: all of them, from offset 0.
Bytes Payload(const Packet& packet) {
    auto bytes = packet.Buffer();
    return Bytes(bytes.begin(), bytes.begin() + packet.Size());
}

TEST(TcpCipherTest, EncryptChainsAndDecryptXorsOverTheGivenRange) {
    struct Case {
        const char* name;
        bool encrypt;
        const char* input;
        int32_t offset;
        int32_t end;
        const char* expected;
    };
    const Case cases[] = {
        // The first byte goes out unchanged; zeros alternate with the key.
        {"encrypt zeros", true, "00 00 00 00 00", 0, 5, "00 5A 00 5A 00"},
        {"encrypt bytes", true, "12 34 56", 0, 3, "12 7C 70"},
        {"encrypt a middle range", true, "FF 12 34 FF", 1, 3, "FF 12 7C FF"},
        {"encrypt nothing", true, "01 02", 1, 1, "01 02"},
        // A zero byte arrives as the key itself.
        {"decrypt", false, "00 5A FF", 0, 3, "5A 00 A5"},
        {"decrypt a middle range", false, "00 00 00", 1, 2, "00 5A 00"},
    };
    for (const auto& c : cases) {
        Bytes data = FromHex(c.input);
        if (c.encrypt) {
            TCPSocketClient::Encrypt(data, c.offset, c.end, 0x5A);
        } else {
            TCPSocketClient::Decrypt(data, c.offset, c.end, 0x5A);
        }
        EXPECT_EQ(Hex(data), c.expected) << c.name;
    }
    Bytes data = FromHex("01 02 03");
    for (auto [offset, end] : {std::pair{-1, 2}, {0, 4}, {2, 1}}) {
        EXPECT_THROW(TCPSocketClient::Encrypt(data, offset, end, 1), engine::IndexOutOfRangeError);
        EXPECT_THROW(TCPSocketClient::Decrypt(data, offset, end, 1), engine::IndexOutOfRangeError);
    }
    EXPECT_EQ(Hex(data), "01 02 03");
}

TEST(TcpKeyTest, DerivationShiftsLeftThenArithmeticallyRight) {
    // 1 ^ 1 << 5 = 0x21, which has no bits left after >> 11.
    EXPECT_EQ(TCPSocketClient::GenerateSecretKey(1, kKeys),
              static_cast<int32_t>(0x21 ^ kConstantM));
    // The sign bit fills in on the right shift: 0x80000000 ^ 0xFFF00000 = 0x7FF00000.
    EXPECT_EQ(TCPSocketClient::GenerateSecretKey(INT32_MIN, kKeys),
              static_cast<int32_t>(0x7FF00000u ^ kConstantM));
    // The development server's derivation, written from the protocol document, agrees.
    devserver::KeySchedule server{kShiftA, kShiftB, kConstantM};
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        auto seed = static_cast<int32_t>(random());
        ASSERT_EQ(TCPSocketClient::GenerateSecretKey(seed, kKeys), server.SessionKey(seed)) << seed;
    }
}

TEST(TcpKeyTest, SettingsAreCheckedWithoutShowingTheirValues) {
    const std::string good = "key_derivation_a=5\nkey_derivation_b=11\nkey_derivation_m=";
    auto keys = KeyDerivation::FromSettings(Tessel::BuildSettings::Parse(good + "0x5A17C3E9"));
    EXPECT_EQ(keys.a, 5);
    EXPECT_EQ(keys.b, 11);
    EXPECT_EQ(keys.m, 0x5A17C3E9u);
    EXPECT_EQ(KeyDerivation::FromSettings(Tessel::BuildSettings::Parse(good + "4294967295")).m,
              0xFFFFFFFFu);

    struct Case {
        std::string text;
        const char* key;
        const char* secret;  // a value that must not appear in the message
    };
    const Case cases[] = {
        {"key_derivation_b=11\nkey_derivation_m=77", "key_derivation_a", "77"},
        {"key_derivation_a=0\nkey_derivation_b=11\nkey_derivation_m=77", "key_derivation_a", "77"},
        {"key_derivation_a=5\nkey_derivation_b=32\nkey_derivation_m=77", "key_derivation_b", "32"},
        {"key_derivation_a=5\nkey_derivation_b=7x\nkey_derivation_m=77", "key_derivation_b", "7x"},
        {good + "4294967296", "key_derivation_m", "4294967296"},
        {good + "0x", "key_derivation_m", "0x"},
        {good + "-5", "key_derivation_m", "-5"},
    };
    for (const auto& c : cases) {
        auto settings = Tessel::BuildSettings::Parse(c.text);
        for (int side = 0; side < 2; ++side) {
            std::string message;
            try {
                if (side == 0) {
                    KeyDerivation::FromSettings(settings);
                } else {
                    devserver::KeySchedule::FromSettings(settings);
                }
            } catch (const std::invalid_argument& error) {
                message = error.what();
            }
            EXPECT_NE(message.find(c.key), std::string::npos) << c.text << " | " << message;
            EXPECT_EQ(message.find(std::string("=") + c.secret), std::string::npos) << message;
            EXPECT_EQ(message.find(std::string("'") + c.secret), std::string::npos) << message;
        }
    }
    EXPECT_THROW(TCPSocketClient(KeyDerivation{32, 1, 0}), engine::ArgumentError);
}

class TcpSocketClientTest : public NetworkTest {};

TEST_F(TcpSocketClientTest, ConnectsLearnsTheKeyAndExchangesMessages) {
    StartServer();
    Tessel::AppConst::SetTCPSocketAddress("127.0.0.1");
    Tessel::AppConst::SetTCPSocketPort(Server().Port());
    Tcp().SendConnect();  // the build's default game server
    Tessel::AppConst::ResetStatics();
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey));
    ASSERT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::GetKey}));

    // The connect event reads as host:port; on the wire it carries a final 0 as well.
    Packet& connected = *m_events[0].packet;
    std::string address = "127.0.0.1:" + std::to_string(Server().Port());
    EXPECT_EQ(connected.Position(), 0);
    EXPECT_EQ(connected.readString(), address);
    EXPECT_EQ(connected.Size(), static_cast<int32_t>(4 + address.size() + 1));
    EXPECT_FALSE(m_events[1].packet->HasBuffer());
    EXPECT_TRUE(m_log.Contains(LogType::Error, "ConnectServer success"));
    EXPECT_TRUE(Net().IsTCPConnect());
    EXPECT_EQ(Tcp().State(), ConType::CONNECT);

    // The echo comes back as an event with the message code, read from the body on.
    Net().SendMessage(Message(9, {1, 2, 3}));
    ASSERT_TRUE(StepUntilEvent(9));
    Packet& echo = *m_events.back().packet;
    EXPECT_EQ(echo.Position(), 1);
    EXPECT_EQ(Hex(Payload(echo)), "09 01 02 03");
    EXPECT_EQ(echo.readByte(), 1);
}

TEST_F(TcpSocketClientTest, HandshakeSplitOverReadsThenAFrameInTheSameRead) {
    StartServer([](auto& options) { options.sendHandshake = false; });
    ConnectToServer();
    ASSERT_TRUE(StepUntilEvent(Protocal::Connect));
    auto connection = Server().WaitForConnection(0, 5s);
    ASSERT_TRUE(connection);
    Bytes handshake = connection->HandshakeFrame();
    ASSERT_EQ(handshake.size(), 9u);

    connection->SendRaw(Slice(handshake, 0, 3));
    // The receive thread holds the three bytes: not even a length yet.
    ASSERT_TRUE(StepUntil([&] { return Tcp().PrintBytes() == "000000"; }));
    connection->SendRaw(Slice(handshake, 3, 7));
    ASSERT_TRUE(StepUntil([&] { return Tcp().PrintBytes().size() == 14; }));
    EXPECT_EQ(Count(Protocal::GetKey), 0u);
    // The rest of the handshake and a whole enciphered frame in one write.
    connection->SendRaw(Concat(Slice(handshake, 7, 9), connection->Frame(FromHex("21 00 FF"))));
    ASSERT_TRUE(StepUntilEvent(0x21));
    EXPECT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::GetKey, 0x21}));
    EXPECT_EQ(Hex(Payload(*m_events.back().packet)), "21 00 FF");
}

TEST_F(TcpSocketClientTest, FramesAreAssembledWhateverTheReadsHold) {
    StartServer([](auto& options) {
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);

    // Two frames in one write: two events, in order.
    connection->SendRaw(
        Concat(connection->Frame(FromHex("31 01")), connection->Frame(FromHex("32 02 02"))));
    ASSERT_TRUE(StepUntilEvent(0x32));
    EXPECT_EQ(Count(0x31), 1u);
    EXPECT_EQ(Codes().back(), 0x32);

    // A frame split across writes: one event once it is whole. The held bytes show its length
    // already deciphered, its payload not yet.
    Bytes frame = connection->Frame(FromHex("33 0A 0B 0C 0D"));
    connection->SendRaw(Slice(frame, 0, 6));
    ASSERT_TRUE(StepUntil([&] { return Tcp().PrintBytes().size() == 12; }));
    EXPECT_EQ(Tcp().PrintBytes(), "00000005" + Hex(Slice(frame, 4, 6)).erase(2, 1));
    EXPECT_EQ(Count(0x33), 0u);
    connection->SendRaw(Slice(frame, 6, frame.size()));
    ASSERT_TRUE(StepUntilEvent(0x33));
    EXPECT_EQ(Hex(Payload(*m_events.back().packet)), "33 0A 0B 0C 0D");
    EXPECT_EQ(Count(0x33), 1u);
    EXPECT_EQ(Tcp().PrintBytes(), "");
}

TEST_F(TcpSocketClientTest, PacketsBeforeTheKeyAreDroppedAndSequenceBytesWrapAfter255) {
    StartServer([](auto& options) {
        options.sendHandshake = false;
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    ConnectToServer();
    ASSERT_TRUE(StepUntilEvent(Protocal::Connect));
    auto connection = Server().WaitForConnection(0, 5s);
    ASSERT_TRUE(connection);
    Net().SendMessage(Message(0x40, {}));  // before the key: dropped
    connection->SendHandshake();
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey));

    std::vector<std::shared_ptr<Packet>> sent;
    for (int i = 0; i < 258; ++i) {
        sent.push_back(Message(0x41, {static_cast<uint8_t>(i)}));
        Net().SendMessage(sent.back());
    }
    ASSERT_TRUE(connection->WaitForFrames(258, 20s));
    auto frames = connection->Frames();
    ASSERT_EQ(frames.size(), 258u);
    for (int i = 0; i < 258; ++i) {
        ASSERT_EQ(frames[i].code, 0x41) << i;
        ASSERT_EQ(frames[i].sequence, i % 256) << i;
        ASSERT_EQ(frames[i].body, Bytes{static_cast<uint8_t>(i)}) << i;
        // The sequence byte is stamped into the caller's packet.
        ASSERT_EQ(sent[i]->Buffer()[4], i % 256) << i;
    }
}

// A finished message whose whole frame is `frameSize` bytes (at least 6), built from its bytes
// rather than field by field so that large ones are quick to make.
std::shared_ptr<Packet> FrameOfSize(size_t frameSize, uint8_t code) {
    Bytes frame(frameSize);
    const auto length = static_cast<uint32_t>(frameSize - 4);
    for (size_t i = 0; i < 4; ++i) {
        frame[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    frame[5] = code;
    for (size_t i = 6; i < frameSize; ++i) {
        frame[i] = static_cast<uint8_t>(i * 7 + code);
    }
    return std::make_shared<Packet>(std::move(frame));
}

TEST_F(TcpSocketClientTest, PacketsQueuedTogetherArriveAsTheirOwnFramesInOrder) {
    StartServer([](auto& options) {
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    const uint8_t key = connection->Key();

    // Queued in one go, so the send thread takes them together: small frames between large
    // ones, frames that only fit the write bound one at a time, the largest frame the server
    // takes, and a null packet that is skipped without using a sequence byte.
    const size_t maxWrite = TCPSocketClient::MAX_WRITE;
    const size_t sizes[] = {6,   1029, 7,   600000, 600000,       6, maxWrite, 9,
                            300, 0,    300, 1029,   maxWrite - 1, 6};
    std::vector<std::shared_ptr<Packet>> sent;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        sent.push_back(sizes[i] == 0 ? nullptr
                                     : FrameOfSize(sizes[i], static_cast<uint8_t>(0x40 + i)));
        Net().SendMessage(sent.back());
    }
    const size_t expected = std::size(sizes) - 1;
    ASSERT_TRUE(connection->WaitForFrames(expected, 20s));
    auto frames = connection->Frames();
    ASSERT_EQ(frames.size(), expected);
    size_t frame = 0;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        if (!sent[i]) {
            continue;
        }
        Bytes plain = Payload(*sent[i]);
        ASSERT_EQ(plain[4], frame % 256) << i;  // stamped into the caller's packet
        const devserver::ClientFrame& got = frames[frame];
        ASSERT_EQ(got.sequence, frame % 256) << i;
        ASSERT_EQ(got.code, 0x40 + i) << i;
        // Compared whole but not printed: some are a megabyte.
        ASSERT_TRUE(got.plain == plain) << i;
        // Each frame is enciphered on its own, its chain starting from the key.
        ASSERT_TRUE(got.wire == Chained(plain, key)) << i;
        ++frame;
    }
    EXPECT_TRUE(m_log.Contains(LogType::Error, "Send Null Packet!"));
    EXPECT_EQ(Tcp().State(), ConType::CONNECT);
}

TEST_F(TcpSocketClientTest, APacketThatCannotBeSentEndsTheConnectionAfterThoseBeforeIt) {
    StartServer([](auto& options) {
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    Net().SendMessage(Message(0x41, {1}));
    Net().SendMessage(Message(0x42, {2}));
    Net().SendMessage(std::make_shared<Packet>());  // no buffer, so no header to stamp
    Net().SendMessage(Message(0x43, {3}));
    ASSERT_TRUE(StepUntilEvent(Protocal::Exception));
    EXPECT_TRUE(m_log.Contains(LogType::Error, "OnWrite--->>>"));
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    // Once the server has seen the close, it has every frame the client wrote.
    ASSERT_TRUE(connection->WaitForClose(5s));
    auto frames = connection->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].code, 0x41);
    EXPECT_EQ(frames[1].code, 0x42);
}

TEST_F(TcpSocketClientTest, BothCiphersMatchTheServersViewByteForByte) {
    StartServer([](auto& options) {
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    uint8_t key = connection->Key();
    EXPECT_EQ(key,
              static_cast<uint8_t>(TCPSocketClient::GenerateSecretKey(connection->Seed(), kKeys)));

    auto packet = Message(0x50, {0, 0, 0, 0, 0xFF, 0x80, 0x01});
    Bytes plain = packet->GetData();
    Net().SendMessage(packet);
    ASSERT_TRUE(connection->WaitForFrames(1, 5s));
    auto frame = connection->Frames()[0];
    plain[4] = 0;  // the sequence byte the send thread stamps
    EXPECT_EQ(Hex(frame.plain), Hex(plain));
    EXPECT_EQ(Hex(frame.wire), Hex(Chained(plain, key)));
    EXPECT_EQ(frame.wire[0], plain[0]);

    // From the server every byte, length field included, is XORed with the key.
    Bytes payload = FromHex("51 00 00 7F");
    Bytes wire = connection->Frame(payload);
    Bytes expected = Concat(FromHex("00 00 00 04"), payload);
    for (uint8_t& byte : expected) {
        byte ^= key;
    }
    EXPECT_EQ(Hex(wire), Hex(expected));
    connection->SendRaw(wire);
    ASSERT_TRUE(StepUntilEvent(0x51));
    EXPECT_EQ(Hex(Payload(*m_events.back().packet)), "51 00 00 7F");
}

TEST_F(TcpSocketClientTest, IsConnectHoldsWhileSmallFramesKeepArriving) {
    StartServer([](auto& options) {
        options.rules.SetDefault(devserver::ResponderRules::Default::Silent);
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    // Each frame arrives while the main thread asks, so the receive thread keeps taking bytes
    // between the question's steps.
    constexpr int kFrames = 2000;
    int answers = 0;
    int falseAnswers = 0;
    for (int i = 0; i < kFrames; ++i) {
        connection->Send(FromHex("31 00"));
        for (int j = 0; j < 5; ++j) {
            ++answers;
            falseAnswers += Net().IsTCPConnect() ? 0 : 1;
        }
        if (i % 10 == 0) {
            StepFrame();
        }
    }
    ASSERT_TRUE(StepUntil([&] { return Count(0x31) == kFrames; }));
    EXPECT_EQ(falseAnswers, 0) << "of " << answers;
    EXPECT_TRUE(Net().IsTCPConnect());

    // Once the server has closed the stream, the answer is false.
    connection->Close();
    ASSERT_TRUE(connection->WaitForClose(5s));
    ASSERT_TRUE(StepUntil([&] { return !Net().IsTCPConnect(); }));
}

TEST_F(TcpSocketClientTest, RefusedConnectPostsConnectThenException) {
    Net().SendTCPConnect("127.0.0.1", ClosedPort());
    ASSERT_TRUE(StepUntilEvent(Protocal::Exception));
    ASSERT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::Exception}));
    EXPECT_LT(m_events[0].frame, m_events[1].frame);
    Packet& exception = *m_events[1].packet;
    EXPECT_EQ(exception.Position(), 0);
    EXPECT_EQ(exception.readShort(), Protocal::Exception);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "OnConnect Failed = "));
    EXPECT_TRUE(m_log.Contains(LogType::Error, "Connection was closed by the server:>"));
    EXPECT_TRUE(m_log.Contains(LogType::Error, " Distype:>Exception"));
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    EXPECT_FALSE(Net().IsTCPConnect());
}

TEST_F(TcpSocketClientTest, ConnectThatNeverCompletesFailsAfterTheWait) {
    StalledListener stalled;
    Tcp().SetSendTimeout(300);
    Net().SendTCPConnect("127.0.0.1", stalled.Port());
    int closedIn = 0;  // the frame whose error check closed the client
    ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Exception) > 0; },
                          [&](int frame) {
                              if (closedIn == 0 && Tcp().State() == ConType::CLOSED) {
                                  closedIn = frame;
                              }
                          }));
    ASSERT_EQ(Codes(), (std::vector<int>{Protocal::ConnectFail, Protocal::Exception}));
    EXPECT_FALSE(m_events[0].packet->HasBuffer());
    EXPECT_EQ(m_events[0].packet->Position(), 0);
    // 102 is never dispatched by the frame whose check posted it.
    EXPECT_GT(closedIn, 0);
    EXPECT_EQ(m_events[1].frame, closedIn + 1);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "ConnectServer fail"));
    EXPECT_TRUE(
        m_log.Contains(LogType::Error, "Connection was closed by the server:>ConnectServer fail"));
}

TEST_F(TcpSocketClientTest, ServerClosingInsideAFrameIsAnError) {
    StartServer();
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    Bytes frame = connection->Frame(FromHex("60 01 02 03 04 05"));
    connection->SendRaw(Slice(frame, 0, 7));
    connection->Close();
    ASSERT_TRUE(StepUntilEvent(Protocal::Exception));
    EXPECT_EQ(Count(0x60), 0u);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "inside a frame (7 bytes of it received)"));
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
}

TEST_F(TcpSocketClientTest, BadFramesFromTheServerEndTheConnectionAfterWhatCameBefore) {
    StartServer([](auto& options) { options.sendHandshake = false; });
    struct Case {
        const char* name;
        std::function<Bytes(devserver::GameConnection&)> bytes;
        const char* logged;
    };
    auto keyed = [](const char* lengthHex) {
        return [lengthHex](devserver::GameConnection& connection) {
            Bytes length = FromHex(lengthHex);
            for (uint8_t& byte : length) {
                byte ^= connection.Key();
            }
            return Concat(Concat(connection.HandshakeFrame(), connection.Frame(FromHex("70 07"))),
                          length);
        };
    };
    const Case cases[] = {
        {"zero length", keyed("00 00 00 00"), "invalid frame length 0"},
        {"negative length", keyed("FF FF FF FF"), "invalid frame length -1"},
        {"longer than the buffer", keyed("00 0F FF FD"), "invalid frame length 1048573"},
        {"handshake without a seed",
         [](devserver::GameConnection&) { return FromHex("00 00 00 03 00 00 00"); }, "Recv error"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        m_events.clear();
        m_log.Clear();
        ConnectToServer();
        ASSERT_TRUE(StepUntilEvent(Protocal::Connect)) << c.name;
        auto connection = Server().WaitForConnection(i, 5s);
        ASSERT_TRUE(connection) << c.name;
        connection->SendRaw(c.bytes(*connection));
        ASSERT_TRUE(StepUntilEvent(Protocal::Exception)) << c.name;
        EXPECT_TRUE(m_log.Contains(LogType::Error, c.logged)) << c.name;
        EXPECT_TRUE(m_log.Contains(LogType::Error, "Connection was closed by the server:>"))
            << c.name;
        EXPECT_EQ(Tcp().State(), ConType::CLOSED) << c.name;
        if (i < 3) {
            // What came before the bad length is delivered.
            EXPECT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::GetKey, 0x70,
                                                 Protocal::Exception}))
                << c.name;
        } else {
            EXPECT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::Exception}));
            EXPECT_TRUE(m_log.Contains(LogType::Error, "Invalid Length"));
        }
        EXPECT_TRUE(connection->WaitForClose(5s)) << c.name;
    }
}

TEST_F(TcpSocketClientTest, CloseEndsTheConnectionQuietlyAndTwiceIsNothing) {
    Net().CloseConnect();  // never connected
    StepFrame();
    EXPECT_TRUE(m_log.Entries().empty());
    EXPECT_TRUE(m_events.empty());

    StartServer();
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    size_t before = m_events.size();
    m_log.Clear();
    Net().CloseConnect();
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    EXPECT_FALSE(Net().IsTCPConnect());
    EXPECT_TRUE(connection->WaitForClose(5s));
    // Only the notes of workers that had not ended yet when Close looked.
    for (const auto& entry : m_log.Entries()) {
        EXPECT_TRUE(entry.message == "SendThread.Abort" || entry.message == "RecvThread.Abort")
            << entry.message;
    }
    m_log.Clear();
    Net().CloseConnect();
    Net().SendMessage(Message(1, {}));  // no connection to queue it on
    for (int i = 0; i < 5; ++i) {
        StepFrame();
    }
    EXPECT_EQ(m_events.size(), before);
    EXPECT_TRUE(m_log.Entries().empty());
}

TEST_F(TcpSocketClientTest, CloseWhileConnectingStopsTheAttemptWithoutAnEvent) {
    StalledListener stalled;
    // In the connection thread's first pause, and then inside the connect wait.
    for (auto wait : {0ms, 700ms}) {
        Net().SendTCPConnect("127.0.0.1", stalled.Port());
        auto until = std::chrono::steady_clock::now() + wait;
        ASSERT_TRUE(StepUntil([&] { return std::chrono::steady_clock::now() >= until; }));
        Net().CloseConnect();
        EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    }
    for (int i = 0; i < 10; ++i) {
        StepFrame();
    }
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(m_log.Contains(LogType::Error, "ConnectServer"));
}

TEST_F(TcpSocketClientTest, NothingQueuedForAClosedConnectionIsDispatchedAfterwards) {
    StartServer();
    enum class Then { Close, CloseWhileDispatching, Reconnect };
    struct Case {
        const char* name;
        bool failFirst;  // the error check has closed the connection and queued its 102
        Then then;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"close", false, Then::Close, {}},
        {"close after an error", true, Then::Close, {}},
        {"close while the first is dispatched", false, Then::CloseWhileDispatching, {0x21}},
        {"reconnect", false, Then::Reconnect, {Protocal::Connect, Protocal::GetKey, 0x22}},
        {"reconnect after an error",
         true,
         Then::Reconnect,
         {Protocal::Connect, Protocal::GetKey, 0x22}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ConnectWithKey()) << c.name;
        ASSERT_EQ(Tcp().State(), ConType::CONNECT) << c.name;
        // Two echoes of the old connection wait for the next frame.
        Net().SendMessage(Message(0x21, {}));
        Net().SendMessage(Message(0x23, {}));
        ASSERT_TRUE(WaitForQueuedEvents(2)) << c.name;
        if (c.failFirst) {
            Tcp().ChangeToError("test failure");
            Tcp().CheckError();
            ASSERT_EQ(Tessel::NetworkManager::QueuedEventCount(), 3u) << c.name;
        }
        m_events.clear();
        switch (c.then) {
            case Then::Close:
                Net().CloseConnect();
                break;
            case Then::CloseWhileDispatching:
                m_onEvent = [this](int code) {
                    if (code == 0x21) {
                        Net().CloseConnect();
                    }
                };
                break;
            case Then::Reconnect:
                ConnectToServer();
                break;
        }
        if (c.then == Then::Reconnect) {
            // A script that writes as soon as it has the key: the write has to reach the new
            // session, so the 105 it answers must be the new one's.
            m_onEvent = [this](int code) {
                if (code == Protocal::GetKey) {
                    Net().SendMessage(Message(0x22, {}));
                }
            };
            ASSERT_TRUE(StepUntilEvent(0x22)) << c.name;
        }
        for (int i = 0; i < 5; ++i) {
            StepFrame();
        }
        m_onEvent = nullptr;
        EXPECT_EQ(Codes(), c.expected) << c.name;
        Net().CloseConnect();
        m_events.clear();
    }
}

TEST_F(TcpSocketClientTest, ConnectIsIgnoredWhileConnectingAndClosesFirstWhenConnected) {
    StartServer();
    ConnectToServer();
    ConnectToServer();  // still CONNECTING: ignored
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey));
    auto first = Server().WaitForConnection(0, 5s);
    ASSERT_TRUE(first);
    int32_t generation = Tcp().GetCurIdx();

    ConnectToServer();  // connected: closes, then connects again
    EXPECT_TRUE(first->WaitForClose(5s));
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey, 1));
    EXPECT_EQ(Tcp().GetCurIdx(), generation + 1);
    EXPECT_EQ(Server().ConnectionCount(), 2u);
    EXPECT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::GetKey, Protocal::Connect,
                                         Protocal::GetKey}));
    // The new connection works.
    auto second = Server().WaitForConnection(1, 5s);
    Net().SendMessage(Message(0x22, {}));
    ASSERT_TRUE(StepUntilEvent(0x22));
    EXPECT_EQ(second->Frames().size(), 1u);
    EXPECT_EQ(second->Frames()[0].sequence, 0);
}

TEST_F(TcpSocketClientTest, AFailedAttemptDoesNotBlockTheNextRequest) {
    StartServer();
    // Refused, and a new request before the frame check has seen the error: served at once.
    Net().SendTCPConnect("127.0.0.1", ClosedPort());
    ASSERT_TRUE(WaitForState(ConType::ERROR));
    ConnectToServer();
    EXPECT_EQ(Tcp().State(), ConType::CONNECTING);
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey));
    // The failed attempt's 101 was still queued: the new request took it back.
    EXPECT_EQ(Codes(), (std::vector<int>{Protocal::Connect, Protocal::GetKey}));

    // An attempt that throws (an unusable port) closes itself with 107; the next request works.
    m_events.clear();
    Net().SendTCPConnect("127.0.0.1", -1);
    ASSERT_TRUE(StepUntilEvent(Protocal::ConnectFail));
    EXPECT_TRUE(m_log.Contains(LogType::Error, "ConnectServer Exception = "));
    EXPECT_TRUE(WaitForState(ConType::CLOSED));
    ConnectToServer();
    ASSERT_TRUE(StepUntilEvent(Protocal::GetKey));
    for (int i = 0; i < 3; ++i) {
        StepFrame();
    }
    EXPECT_EQ(Codes(),
              (std::vector<int>{Protocal::ConnectFail, Protocal::Connect, Protocal::GetKey}));
}

TEST_F(TcpSocketClientTest, UnusableSettingsRefuseTheRequestBeforeAnythingChanges) {
    m_package.Write("Resources/settings.txt", "key_derivation_a=5\n");
    EXPECT_THROW(Net().SendTCPConnect("127.0.0.1", 1), engine::ArgumentError);
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    EXPECT_EQ(Tcp().GetCurIdx(), 0);
}

}  // namespace
