/*
 * Tests the development server's answer rules, first as plain parsing and then over real sockets.
 * The parser tests turn rule text into reply and push payloads and check the message for each bad
 * line. The fixture tests start a server in-process, connect the client under test, send messages,
 * and step frames until the answers have been dispatched. They then compare the recorded events,
 * the frames the server received and its log.
 */
#include "tools/devserver/game_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "net/packet.h"
#include "net/protocal.h"
#include "net/udp_packet.h"
#include "tests/net/hex.h"
#include "tests/net/network_fixture.h"
#include "tools/devserver/responder_rules.h"

namespace {

using namespace net_test;
using devserver::ResponderRules;
using devserver::RulesError;

std::vector<std::string> HexAll(const std::vector<Bytes>& payloads) {
    std::vector<std::string> texts;
    for (const auto& payload : payloads) {
        texts.push_back(Hex(payload));
    }
    return texts;
}

TEST(ResponderRulesTest, ReadsEveryKindOfRuleAndToken) {
    // Request codes and delays are decimal, while bare payload bytes are two hex digits. Typed
    // numbers are written most significant byte first, and text gets a 4-byte length that counts
    // its closing zero, so "a b" has length 4. Comments and blank lines produce nothing.
    auto rules = ResponderRules::Parse(R"(# answers for the demo
reply 7 08 int:-2 short:3 long:1   # the first frame
reply 7 09 "a b"
silent 8

push 250 0A "x\"y"
default silent
)");
    // Both rules for code 7 answer, in the order they were written, and the request body FF
    // doesn't appear in either reply.
    EXPECT_EQ(HexAll(rules.RepliesTo(7, FromHex("FF"))),
              (std::vector<std::string>{"08 FF FF FF FE 00 03 00 00 00 00 00 00 00 01",
                                        "09 00 00 00 04 61 20 62 00"}));
    EXPECT_TRUE(rules.RepliesTo(8, {}).empty());
    EXPECT_TRUE(rules.RepliesTo(9, FromHex("01")).empty());  // default silent
    ASSERT_EQ(rules.Pushes().size(), 1u);
    EXPECT_EQ(rules.Pushes()[0].delay, std::chrono::milliseconds(250));
    EXPECT_EQ(Hex(rules.Pushes()[0].payload), "0A 00 00 00 04 78 22 79 00");

    // Without rules every request is echoed: its code and body.
    EXPECT_EQ(HexAll(ResponderRules().RepliesTo(5, FromHex("01 02"))),
              (std::vector<std::string>{"05 01 02"}));
}

TEST(ResponderRulesTest, BadRulesNameTheirLine) {
    // The second text starts with an empty line to show that blank lines count towards the line
    // number.
    const std::pair<const char*, const char*> cases[] = {
        {"reply 7", "line 1: 'reply' needs more arguments"},
        {"\nreply 256 01", "line 2: '256' is not a message code"},
        {"reply 7 1", "line 1: '1' is neither a hex byte"},
        {"reply 7 int:99999999999", "line 1: 'int:99999999999' is not a 32-bit number"},
        {"reply 7 short:x", "is not a 16-bit number"},
        {"reply 7 \"open", "line 1: unclosed text"},
        {"push soon 01", "'soon' is not a delay"},
        {"default loud", "default is 'echo' or 'silent'"},
        {"silent 1 2", "'silent' takes one code"},
        {"answer 1 01", "unknown rule 'answer'"},
    };
    for (const auto& [text, expected] : cases) {
        // The message has to be inspected as well as the type, so the exception is caught here
        // instead of with EXPECT_THROW.
        try {
            ResponderRules::Parse(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const RulesError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
                << text << " | " << error.what();
        }
    }
    EXPECT_THROW(ResponderRules::LoadFile("/nonexistent/rules.txt"), RulesError);
}

class GameServerTest : public NetworkTest {};

TEST_F(GameServerTest, AnswersAndPushesFollowTheRules) {
    StartServer([](auto& options) {
        options.rules =
            ResponderRules::Parse("reply 7 08 01\nreply 7 09 \"ok\"\nsilent 8\npush 20 0C 0D\n");
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(StepUntilEvent(0x0C));  // the push
    EXPECT_EQ(Hex(m_events.back().packet->GetData()), "0C 0D");

    Net().SendMessage(Message(8, {}));
    Net().SendMessage(Message(7, {}));
    // No rule names code 5 and no default is set, so it is echoed. Sent last over an ordered
    // stream, its echo also shows that the requests before it have been dealt with.
    Net().SendMessage(Message(5, {0x55}));
    ASSERT_TRUE(StepUntilEvent(5));
    auto codes = Codes();
    std::vector<int> answers(codes.end() - 3, codes.end());
    EXPECT_EQ(answers, (std::vector<int>{0x08, 0x09, 0x05}));
    // The second event from the end is the reply with code 9, whose body is the text.
    Tessel::Packet& text = *m_events[m_events.size() - 2].packet;
    EXPECT_EQ(text.readString(), "ok");
    EXPECT_EQ(Count(8), 1u);  // only the reply to 7; code 8 itself got nothing
    // Only the three requests count; the server's own push and replies are not in this list.
    EXPECT_EQ(connection->Frames().size(), 3u);
}

TEST_F(GameServerTest, VerboseLogsEveryFrameReadablyAndNeverTheKey) {
    // Shared ownership matters because the server lives in the fixture and can still log after
    // this body has returned. The callback holds its own copies of both pointers, and the mutex
    // guards against a line arriving from another thread.
    auto lines = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    StartServer([&](auto& options) {
        options.verbose = true;
        options.log = [lines, mutex](const std::string& line) {
            std::lock_guard lock(*mutex);
            lines->push_back(line);
        };
    });
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    Net().SendMessage(Message(7, {1, 2}));
    ASSERT_TRUE(StepUntilEvent(7));
    Net().SendUDPConnect("127.0.0.1", Server().Port());
    auto datagram = std::make_shared<Tessel::UDPPacket>();
    datagram->BeginPacket(3);
    datagram->EndPacket();
    Net().SendMessage(datagram);
    ASSERT_TRUE(StepUntilEvent(3));
    Net().CloseConnect();
    // The server must have noticed the close before the log is read, or the line about it could be
    // absent.
    ASSERT_TRUE(connection->WaitForClose(5s));

    std::lock_guard lock(*mutex);
    std::string all;
    for (const auto& line : *lines) {
        all += line + "\n";
    }
    const std::string peer = connection->Peer();
    // The braced list needs one element type, so the two bare literals are wrapped in std::string.
    // They are only fragments because the datagram's sender and client id aren't known here.
    for (const std::string& expected :
         {"tcp " + peer + " connected", "tcp " + peer + " -> handshake",
          "tcp " + peer + " <- #0 code 7 body[2] 01 02", "tcp " + peer + " -> code 7 body[2] 01 02",
          std::string(" <- id 0 #0 code 3 body[0]"), std::string(" -> client id "),
          "tcp " + peer + " closed by the client"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
    // The seed is searched for in decimal, across all the lines at once.
    EXPECT_EQ(all.find(std::to_string(connection->Seed())), std::string::npos) << all;
}

}  // namespace
