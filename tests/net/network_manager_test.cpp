/*
 * Exercises the event queue behind NetworkManager's static calls and the frame step that empties
 * it. Events go in singly, with a source, or as a batch. StepFrame then runs one frame and returns
 * its number, and m_events holds what was dispatched, with the frame of each event. That record
 * grows over the whole test, so later expectations repeat the earlier codes. The last two tests
 * start from a connection, one put into error and one closed by destroying the manager.
 */
#include "net/network_manager.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "net/packet.h"
#include "net/protocal.h"
#include "tests/net/network_fixture.h"

namespace {

using namespace net_test;
using Tessel::NetworkManager;
using Tessel::Packet;
using ConType = Tessel::TCPSocketClient::ConType;

class NetworkManagerTest : public NetworkTest {};

TEST_F(NetworkManagerTest, EachFrameDispatchesWhatIsQueuedInPostingOrder) {
    StepFrame();
    EXPECT_TRUE(m_events.empty());

    // Two of the events share code 7, so only the packet pointers show that each event kept its
    // own packet.
    auto a = std::make_shared<Packet>();
    auto c = std::make_shared<Packet>(0);
    NetworkManager::AddEvent(7, a);
    NetworkManager::AddEvent(8, nullptr);
    NetworkManager::AddEvent(7, c);
    int frame = StepFrame();
    ASSERT_EQ(Codes(), (std::vector<int>{7, 8, 7}));
    for (const auto& event : m_events) {
        EXPECT_EQ(event.frame, frame);
    }
    EXPECT_EQ(m_events[0].packet, a);
    EXPECT_EQ(m_events[1].packet, nullptr);
    EXPECT_EQ(m_events[2].packet, c);
    // Nothing was posted since the last step, so a count still at 3 shows that dispatched events
    // have left the queue.
    StepFrame();
    EXPECT_EQ(m_events.size(), 3u);
}

TEST_F(NetworkManagerTest, DroppingASourceTakesBackOnlyItsOwnEvents) {
    uint64_t closed = NetworkManager::NewEventSource();
    uint64_t other = NetworkManager::NewEventSource();
    EXPECT_NE(closed, other);
    NetworkManager::AddSourceEvent(closed, 1, nullptr);
    NetworkManager::AddEvent(2, nullptr);
    NetworkManager::AddSourceEvent(other, 3, nullptr);
    NetworkManager::AddSourceEvent(closed, 4, nullptr);
    // Events added together keep their order and their source like single ones.
    auto packet = std::make_shared<Packet>();
    Tessel::SocketEvent kept[] = {{5, nullptr}, {6, packet}};
    NetworkManager::AddSourceEvents(other, kept);
    Tessel::SocketEvent dropped[] = {{9, nullptr}, {10, nullptr}};
    NetworkManager::AddSourceEvents(closed, dropped);
    EXPECT_EQ(kept[1].packet, nullptr);  // moved into the queue
    EXPECT_EQ(NetworkManager::QueuedEventCount(), 8u);
    // Source closed owns codes 1, 4, 9 and 10 of the eight queued. Dropping it leaves 2, 3, 5 and
    // 6 in their posting order.
    NetworkManager::DropSourceEvents(closed);
    NetworkManager::DropSourceEvents(0);  // the source of AddEvent's events: nothing
    EXPECT_EQ(NetworkManager::QueuedEventCount(), 4u);
    StepFrame();
    EXPECT_EQ(Codes(), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(m_events[3].packet, packet);
    EXPECT_EQ(NetworkManager::QueuedEventCount(), 0u);
}

// Posts a follow-up from inside the dispatch, as a script's OnSocket may.
class Reposter : public Tessel::IView {
  public:
    void OnMessage(Tessel::IMessage& message) override {
        // Only code 1 is answered. Events posted during dispatch go out in the same frame, so
        // answering code 2 as well would keep the loop fed for ever.
        if (std::any_cast<const Tessel::SocketEvent&>(message.Body()).code == 1) {
            NetworkManager::AddEvent(2, nullptr);
        }
    }
};

TEST_F(NetworkManagerTest, AnEventPostedWhileDispatchingGoesOutInTheSameFrame) {
    Reposter reposter;
    Tessel::Controller::Instance().RegisterViewCommand(reposter,
                                                       std::vector<std::string>{"DispatchMessage"});
    NetworkManager::AddEvent(1, nullptr);
    int frame = StepFrame();
    ASSERT_EQ(Codes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_events[1].frame, frame);
    Tessel::Controller::Instance().RemoveViewCommand(reposter,
                                                     std::vector<std::string>{"DispatchMessage"});
}

TEST_F(NetworkManagerTest, TheErrorCheckRunsEveryFrameAndItsEventWaitsForTheNext) {
    StalledListener stalled;
    Net().SendTCPConnect("127.0.0.1", stalled.Port());
    Tcp().ChangeToError("test failure");
    NetworkManager::AddEvent(5, nullptr);
    // This step dispatches 5 and closes the connection, yet the Exception event shows up one step
    // later. The check therefore posts after the frame's queue has been emptied.
    int frame = StepFrame();
    EXPECT_EQ(Tcp().State(), ConType::CLOSED);
    EXPECT_EQ(Codes(), (std::vector<int>{5}));
    StepFrame();
    ASSERT_EQ(Codes(), (std::vector<int>{5, Tessel::Protocal::Exception}));
    EXPECT_EQ(m_events[1].frame, frame + 1);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Error,
                       "Connection was closed by the server:>test failure Distype:>Exception"));
}

TEST_F(NetworkManagerTest, DestroyingTheManagerClosesTheConnection) {
    StartServer();
    auto connection = ConnectWithKey();
    ASSERT_TRUE(connection);
    engine::Object::Destroy(&Net().GetGameObject());
    // The effects of Destroy are checked after one more frame step, and the peer gets up to five
    // seconds to see the close.
    StepFrame();
    EXPECT_TRUE(connection->WaitForClose(5s));
    EXPECT_TRUE(m_log.Contains(engine::LogType::Log, "~NetworkManager was destroy"));
}

}  // namespace
