/*
 * Runs a connected UDP socket on an I/O thread of its own. A connect builds a Channel, queues the
 * first receive and then starts the thread; each finished receive queues the next until Close.
 * Outgoing packets are stamped on the caller's thread and their bytes posted to the I/O thread,
 * while incoming messages go to NetworkManager as events. The client id crosses threads: a code-0
 * message sets it and later sends stamp it.
 */
#include "net/udp_socket_client.h"

#include <asio.hpp>
#include <thread>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "net/network_manager.h"
#include "net/packet.h"
#include "net/udp_packet.h"

namespace Tessel {

using asio::ip::udp;
using engine::Debug;

// Members are destroyed in reverse order, so the socket goes before its io_context. The thread
// must be joined first, since destroying a joinable std::thread terminates the process.
struct UDPSocketClient::Channel {
    asio::io_context io;
    // Keeps run() from returning while no operation is pending.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    udp::socket client{io};
    // The server, then the sender of each received datagram.
    udp::endpoint ipEndPoint;
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<uint8_t> receiveBuffer = std::vector<uint8_t>(65536);
    std::thread thread;
};

UDPSocketClient::UDPSocketClient() = default;

UDPSocketClient::~UDPSocketClient() {
    Close();
}

void UDPSocketClient::SendConnect(const std::string& host, int port) {
    if (m_channel) {
        Close();
    }
    try {
        // Checked before the narrowing cast below, which would turn 65536 into port 0.
        if (port < 0 || port > 65535) {
            throw engine::ArgumentError(std::to_string(port) + " is not a port number");
        }
        auto address = asio::ip::make_address(host);
        auto channel = std::make_unique<Channel>();
        channel->ipEndPoint = udp::endpoint(address, static_cast<unsigned short>(port));
        channel->client.open(channel->ipEndPoint.protocol());
        channel->client.connect(channel->ipEndPoint);
        // StartReceive works on m_channel, so the move comes first; the thread starts only once
        // the first receive is queued.
        m_channel = std::move(channel);
        StartReceive();
        m_channel->thread = std::thread([io = &m_channel->io] { io->run(); });
    } catch (const std::exception& failure) {
        m_channel.reset();
        Debug::LogError(failure.what());
    }
}

void UDPSocketClient::SendMessage(const std::shared_ptr<UDPPacket>& packet) {
    if (!packet) {
        return;
    }
    packet->setUDPId(m_UDPId.load());
    packet->SetPacketId(m_PacketId);
    // The counter runs past 255 while the packet takes its low byte: 256 goes out as 0.
    ++m_PacketId;
    WriteMessage(packet->GetData());
}

void UDPSocketClient::WriteMessage(std::vector<uint8_t> message) {
    if (!m_channel) {
        return;
    }
    // Both handlers share ownership, because asio does not copy the bytes and they must outlive
    // the send.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(message));
    asio::post(m_channel->io, [this, bytes] {
        m_channel->client.async_send(
            asio::buffer(*bytes),
            [this, bytes](const std::error_code& error, size_t count) { OnWrite(error, count); });
    });
}

void UDPSocketClient::OnWrite(const std::error_code& error, size_t count) {
    if (error) {
        if (error != asio::error::operation_aborted) {
            Debug::LogError("OnWrite--->>>" + error.message());
        }
    } else if (count == 0) {
        Debug::LogError("OnWrite fail");
    }
}

void UDPSocketClient::StartReceive() {
    Channel& channel = *m_channel;
    channel.client.async_receive_from(
        asio::buffer(channel.receiveBuffer), channel.ipEndPoint,
        [this](const std::error_code& error, size_t count) { OnRead(error, count); });
}

void UDPSocketClient::OnRead(const std::error_code& error, size_t count) {
    if (error == asio::error::operation_aborted) {
        return;  // Close
    }
    if (error) {
        // A receive error is news about one earlier datagram (a port-unreachable answer while
        // the server restarts, say): the socket itself goes on working.
        Debug::LogError("OnRead--->>>" + error.message());
    } else {
        try {
            OnReceive(std::span<const uint8_t>(m_channel->receiveBuffer.data(), count));
        } catch (const std::exception& failure) {
            // One malformed datagram is dropped; the ones behind it still arrive.
            Debug::LogError(std::string("OnRead--->>>") + failure.what());
        }
    }
    // Queued only after the buffer has been parsed, so a new datagram cannot overwrite bytes still
    // being read.
    StartReceive();
}

void UDPSocketClient::OnReceive(std::span<const uint8_t> datagram) {
    if (datagram.size() < 4) {
        throw engine::FormatError("a datagram of " + std::to_string(datagram.size()) +
                                  " bytes is shorter than its 4-byte length field");
    }
    // The datagram's size sets the message length: 9 bytes received give a 5-byte message.
    OnReceivedMessage(std::vector<uint8_t>(datagram.begin() + 4, datagram.end()));
}

void UDPSocketClient::OnReceivedMessage(std::vector<uint8_t> buff) {
    if (buff.empty()) {
        throw engine::FormatError("a datagram without a message code");
    }
    int code = buff[0];
    auto packet = std::make_shared<Packet>(std::move(buff));
    if (code == 0) {
        // Steps over the code so that readInt takes bytes 1 to 4; the rewind lets the event's
        // receiver start at the code again.
        packet->readByte();
        m_UDPId = packet->readInt();
        packet->SetPosition(0);
    }
    NetworkManager::AddEvent(code, std::move(packet));
}

void UDPSocketClient::Close() {
    if (m_channel) {
        // Stopping makes run() return without waiting for pending operations, and the join ensures
        // that no handler still uses the channel when it is destroyed. Sends still queued are
        // lost.
        m_channel->io.stop();
        if (m_channel->thread.joinable()) {
            m_channel->thread.join();
        }
        std::error_code ignored;
        m_channel->client.close(ignored);
        m_channel.reset();
    }
    // Reset after the join, so a late code-0 message cannot set the id again.
    m_PacketId = 0;
    m_UDPId = 0;
}

}  // namespace Tessel
