#include "net/udp_socket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "net/packet.h"
#include "net/udp_packet.h"
#include "tests/net/hex.h"
#include "tests/net/network_fixture.h"

namespace {

using namespace net_test;
using engine::LogType;
using Tessel::UDPPacket;

std::shared_ptr<UDPPacket> Datagram(int code, const Bytes& body) {
    auto packet = std::make_shared<UDPPacket>();
    packet->BeginPacket(code);
    for (uint8_t byte : body) {
        packet->writeByte(byte);
    }
    packet->EndPacket();
    return packet;
}

class UdpSocketClientTest : public NetworkTest {
  protected:
    Tessel::UDPSocketClient& Udp() { return Net().UdpSocketClient(); }
};

TEST_F(UdpSocketClientTest, TheServerAssignsTheIdAndAConnectRestartsTheSequence) {
    StartServer();
    Net().SendUDPConnect("127.0.0.1", Server().Port());
    auto packet = Datagram(3, {0xAA, 0xBB});
    Net().SendMessage(packet);
    ASSERT_TRUE(StepUntilEvent(3));
    ASSERT_TRUE(Server().WaitForDatagrams(1, 5s));
    auto first = Server().Datagrams()[0];
    EXPECT_EQ(first.clientId, 0);  // nothing assigned yet
    EXPECT_EQ(first.sequence, 0);
    EXPECT_EQ(Hex(first.bytes), "00 00 00 08 00 00 00 00 00 03 AA BB");

    // The assignment is posted as event 0 at Position 0, then the echo, also at Position 0.
    ASSERT_EQ(Codes(), (std::vector<int>{0, 3}));
    Tessel::Packet& assignment = *m_events[0].packet;
    EXPECT_EQ(assignment.Position(), 0);
    EXPECT_EQ(assignment.readByte(), 0);
    int32_t id = assignment.readInt();
    EXPECT_GT(id, 0);
    EXPECT_EQ(Udp().UDPId(), id);
    EXPECT_EQ(m_events[1].packet->Position(), 0);
    EXPECT_EQ(Hex(m_events[1].packet->GetData()), "03 AA BB");

    // The same object again: the next sequence byte, the id, and the object keeps the stamp.
    Net().SendMessage(packet);
    ASSERT_TRUE(Server().WaitForDatagrams(2, 5s));
    auto second = Server().Datagrams()[1];
    EXPECT_EQ(second.clientId, id);
    EXPECT_EQ(second.sequence, 1);
    EXPECT_EQ(packet->Buffer()[8], 1);
    EXPECT_EQ(Udp().PacketId(), 2);

    // A new connect forgets the id and starts the sequence again.
    Net().SendUDPConnect("127.0.0.1", Server().Port());
    EXPECT_EQ(Udp().UDPId(), 0);
    EXPECT_EQ(Udp().PacketId(), 0);
    Net().SendMessage(Datagram(4, {}));
    ASSERT_TRUE(Server().WaitForDatagrams(3, 5s));
    auto third = Server().Datagrams()[2];
    EXPECT_EQ(third.clientId, 0);
    EXPECT_EQ(third.sequence, 0);
    EXPECT_NE(third.from, first.from);
    ASSERT_TRUE(StepUntilEvent(4));
    EXPECT_NE(Udp().UDPId(), 0);
    EXPECT_NE(Udp().UDPId(), id);
}

TEST_F(UdpSocketClientTest, ReceivingGoesOnAfterThePortWasUnreachableForAWhile) {
    StartServer();
    const uint16_t port = Server().Port();
    Net().SendUDPConnect("127.0.0.1", port);
    Net().SendMessage(Datagram(3, {}));
    ASSERT_TRUE(StepUntilEvent(3));

    // While the server restarts, a datagram gets a port-unreachable answer, which the socket
    // reports to its pending receive.
    Server().Stop();
    Net().SendMessage(Datagram(4, {}));
    ASSERT_TRUE(StepUntil([&] { return m_log.Contains(LogType::Error, "OnRead--->>>"); }));
    EXPECT_TRUE(Udp().HasSocket());

    StartServer([port](auto& options) { options.port = port; });
    Net().SendMessage(Datagram(5, {0x55}));
    ASSERT_TRUE(StepUntilEvent(5));
    // The new server sees a new sender: it assigns an id again before the echo.
    EXPECT_EQ(Codes(), (std::vector<int>{0, 3, 0, 5}));
    EXPECT_EQ(Hex(m_events.back().packet->GetData()), "05 55");
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
}

// A raw datagram socket on loopback standing in for a server that sends bad datagrams.
class RawPeer {
  public:
    RawPeer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof m_self;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_self), &length);
    }
    ~RawPeer() { ::close(m_fd); }
    int Port() const { return ntohs(m_self.sin_port); }
    // Waits for the client's first datagram, to learn where it is.
    bool AwaitClient() {
        pollfd readable{m_fd, POLLIN, 0};
        if (::poll(&readable, 1, 5000) != 1) {
            return false;
        }
        uint8_t buffer[2048];
        socklen_t length = sizeof m_client;
        return ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&m_client),
                          &length) >= 0;
    }
    void Send(const Bytes& bytes) {
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_client),
                 sizeof m_client);
    }

  private:
    int m_fd = -1;
    sockaddr_in m_self{};
    sockaddr_in m_client{};
};

TEST_F(UdpSocketClientTest, BadDatagramsAreLoggedAndDroppedAndTheNextOnesStillArrive) {
    RawPeer peer;
    Net().SendUDPConnect("127.0.0.1", peer.Port());
    Net().SendMessage(Datagram(1, {}));
    ASSERT_TRUE(peer.AwaitClient());
    peer.Send(FromHex("00 00"));                 // shorter than the length field
    peer.Send(FromHex("00 00 00 00"));           // no message code
    peer.Send(FromHex("00 00 00 03 00 00 2A"));  // an id of two bytes
    peer.Send(FromHex("00 00 00 03 09 01 02"));  // a good one
    ASSERT_TRUE(StepUntilEvent(9));
    EXPECT_EQ(Codes(), (std::vector<int>{9}));
    EXPECT_EQ(Hex(m_events[0].packet->GetData()), "09 01 02");
    EXPECT_EQ(Udp().UDPId(), 0);
    size_t bad = 0;
    for (const auto& entry : m_log.Entries()) {
        bad += entry.message.starts_with("OnRead--->>>");
    }
    EXPECT_EQ(bad, 3u);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "shorter than its 4-byte length field"));
}

TEST_F(UdpSocketClientTest, AnUnusableAddressLeavesTheClientWithoutASocket) {
    for (auto [host, port] : {std::pair{"localhost", 1000}, {"127.0.0.1", 70000}}) {
        m_log.Clear();
        Net().SendUDPConnect(host, port);
        EXPECT_FALSE(Udp().HasSocket()) << host;
        EXPECT_EQ(m_log.Count(LogType::Error), 1u) << host;
        // Still stamped and counted, then dropped for want of a socket.
        auto packet = Datagram(1, {});
        Net().SendMessage(packet);
        EXPECT_EQ(packet->Buffer()[8], 0);
        EXPECT_EQ(Udp().PacketId(), 1);
        Udp().Close();
    }
    Net().SendMessage(std::shared_ptr<UDPPacket>());  // null: ignored
    EXPECT_EQ(Udp().PacketId(), 0);
}

}  // namespace
