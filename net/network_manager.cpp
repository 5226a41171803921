/*
 * Carries network events from any thread to the main thread and passes connection calls on to the
 * TCP and UDP clients. Posters append to one static queue under its mutex; Update takes the events
 * out one by one, sends each over the message bus, and then lets the TCP client check for errors.
 * Source numbers tie events to a connection so that they can be withdrawn before dispatch.
 */
#include "net/network_manager.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "engine/core/debug.h"
#include "frame/facade.h"
#include "frame/noti_const.h"
#include "net/packet.h"
#include "net/tcp_socket_client.h"
#include "net/udp_packet.h"
#include "net/udp_socket_client.h"
#include "util/util.h"

namespace Tessel {
namespace {

struct QueuedEvent {
    uint64_t source = 0;
    SocketEvent event;
};

// The count is changed only while the mutex is held, so it equals mEvents.size() whenever the lock
// is free. A new function that alters the deque must keep it in step.
struct EventQueue {
    std::mutex m_lockObject;
    std::deque<QueuedEvent> mEvents;
    // Lets the frame skip the lock when nothing is queued.
    std::atomic<size_t> count{0};
};

// Never destroyed: a network thread that outlives its client may still post at exit.
EventQueue& Events() {
    // Initialising a local static is thread-safe, so two threads posting first still get the same
    // queue.
    static auto* queue = new EventQueue();
    return *queue;
}

// The lock ends with this call, before the event is dispatched. On an empty queue the argument is
// left untouched.
bool TakeEvent(SocketEvent& event) {
    EventQueue& queue = Events();
    std::lock_guard lock(queue.m_lockObject);
    if (queue.mEvents.empty()) {
        return false;
    }
    event = std::move(queue.mEvents.front().event);
    queue.mEvents.pop_front();
    queue.count.fetch_sub(1);
    return true;
}

}  // namespace

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

void NetworkManager::AddEvent(int _event, std::shared_ptr<Packet> data) {
    AddSourceEvent(0, _event, std::move(data));
}

uint64_t NetworkManager::NewEventSource() {
    static std::atomic<uint64_t> last{0};
    // The increment comes first, so numbering starts at 1 and 0 stays free for AddEvent.
    return ++last;
}

void NetworkManager::AddSourceEvent(uint64_t source, int _event, std::shared_ptr<Packet> data) {
    EventQueue& queue = Events();
    std::lock_guard lock(queue.m_lockObject);
    queue.mEvents.push_back(QueuedEvent{source, SocketEvent{_event, std::move(data)}});
    queue.count.fetch_add(1);
}

// One hold of the lock keeps other threads' events from landing in the middle of the batch. The
// caller's events are left moved-from.
void NetworkManager::AddSourceEvents(uint64_t source, std::span<SocketEvent> events) {
    EventQueue& queue = Events();
    std::lock_guard lock(queue.m_lockObject);
    for (SocketEvent& event : events) {
        queue.mEvents.push_back(QueuedEvent{source, std::move(event)});
        queue.count.fetch_add(1);
    }
}

void NetworkManager::DropSourceEvents(uint64_t source) {
    if (source == 0) {
        // Source 0 is shared by all AddEvent posts, so it names no single connection to drop.
        return;
    }
    EventQueue& queue = Events();
    std::lock_guard lock(queue.m_lockObject);
    std::erase_if(queue.mEvents, [source](const QueuedEvent& e) { return e.source == source; });
    queue.count = queue.mEvents.size();
}

size_t NetworkManager::QueuedEventCount() {
    // Read without the lock: another thread may change the number at once.
    return Events().count.load();
}

void NetworkManager::ClearEvents() {
    EventQueue& queue = Events();
    std::lock_guard lock(queue.m_lockObject);
    queue.mEvents.clear();
    queue.count = 0;
}

TCPSocketClient& NetworkManager::SocketClient() {
    if (!socket) {
        socket = std::make_unique<TCPSocketClient>();
    }
    return *socket;
}

UDPSocketClient& NetworkManager::UdpSocketClient() {
    if (!udpSocket) {
        udpSocket = std::make_unique<UDPSocketClient>();
    }
    return *udpSocket;
}

void NetworkManager::Awake() {
    Init();
}

void NetworkManager::Init() {
    SocketClient().OnRegister();
}

void NetworkManager::OnInit() {
    Util::CallMethod("Network", "Start", {});
}

void NetworkManager::Unload() {
    Util::CallMethod("Network", "Unload", {});
}

void NetworkManager::CallMethod(std::string_view func, const std::vector<lua::Value>& args) {
    Util::CallMethod("Network", func, args);
}

void NetworkManager::Update() {
    if (Events().count.load() > 0) {
        SocketEvent event;
        // The lock is taken per event, so a receiver that posts does not deadlock and its event
        // is dispatched in this same loop.
        while (TakeEvent(event)) {
            // SocketCommand, registered for this message, hands each event to the scripts.
            facade().SendMessageCommand(NotiConst::DISPATCH_MESSAGE, std::move(event));
            // Moving from an event does not reset its integer code, so both fields are cleared
            // here.
            event = {};
        }
    }
    // Runs even when no event was queued, and creates the TCP client if there is none yet.
    SocketClient().CheckError();
}

void NetworkManager::OnDestroy() {
    // Tests the member itself, because SocketClient() would create a client just to remove it.
    if (socket) {
        socket->OnRemove();
    }
    engine::Debug::Log("~NetworkManager was destroy");
}

void NetworkManager::SendTCPConnect(const std::string& host, int port) {
    SocketClient().SendConnect(host, port);
}

bool NetworkManager::IsTCPConnect() {
    return SocketClient().IsConnect();
}

void NetworkManager::SendUDPConnect(const std::string& host, int port) {
    UdpSocketClient().SendConnect(host, port);
}

void NetworkManager::CloseConnect() {
    SocketClient().Close();
}

// The pointer's static type picks the transport: a UDPPacket held as shared_ptr<Packet> lands here
// and goes to TCP.
void NetworkManager::SendMessage(std::shared_ptr<Packet> packet) {
    SocketClient().SendMessage(std::move(packet));
}

void NetworkManager::SendMessage(std::shared_ptr<UDPPacket> packet) {
    UdpSocketClient().SendMessage(packet);
}

}  // namespace Tessel
