/*
 * Exercises a table of callbacks keyed by integer codes, a component singleton and a voice object
 * whose recording ends in an empty string. The table tests add callbacks that write into local
 * counters and vectors, invoke a code and then read those locals to see who ran and in what order.
 * The singleton tests need the engine fixture, because they create components in a scene, destroy
 * one of them and quit the application.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "platform/voice_listeners.h"
#include "platform/voice_sdk.h"
#include "platform/voice_singleton.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::LogCapture;
using engine::LogType;
using Tessel::VoiceListeners;

TEST(VoiceSdk, DoesNothingAndEndsRecordingWithNoText) {
    Tessel::VoiceSDK sdk;
    sdk.Init("u1", "name");
    sdk.OnStartRecord();
    EXPECT_EQ(sdk.OnEndRecord(), "");
}

TEST(VoiceListenersTest, AddRemoveInvokeAndClear) {
    VoiceListeners table;
    std::vector<std::string> calls;
    // Both callbacks sit on code 7 and put their own prefix before the argument, so the recorded
    // strings show the order of the calls as well as their number.
    const auto first = table.Add(7, [&](const std::string& a) { calls.push_back("first:" + a); });
    const auto second = table.Add(7, [&](const std::string& a) { calls.push_back("second:" + a); });
    table.Add(8, [&](const std::string& a) { calls.push_back("eight:" + a); });

    EXPECT_EQ(table.Invoke(7, "x"), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:x", "second:x"}));
    EXPECT_EQ(table.Invoke(9, "x"), 0u);

    EXPECT_TRUE(table.Remove(7, first));
    EXPECT_FALSE(table.Remove(7, first));
    EXPECT_FALSE(table.Remove(8, second));  // the id belongs to another code
    EXPECT_EQ(table.Count(7), 1u);
    EXPECT_TRUE(table.Remove(7, second));
    EXPECT_FALSE(table.Contains(7));  // the last callback took its code along

    table.Clear();
    EXPECT_FALSE(table.Contains(8));
    EXPECT_EQ(table.Invoke(8, "y"), 0u);
}

TEST(VoiceListenersTest, AFailingCallbackIsLoggedAndTheOthersStillRun) {
    VoiceListeners table;
    int after = 0;
    // The throwing callback is added first, so `after` can reach 1 only if Invoke carries on past
    // the exception.
    table.Add(1, [](const std::string& a) { throw std::runtime_error("bad voice packet " + a); });
    // A callback may change the table while it is being invoked.
    table.Add(1, [&](const std::string&) {
        ++after;
        // This Add runs inside Invoke on the same thread, so it would hang if Invoke held a
        // non-recursive lock while calling back.
        table.Add(2, [](const std::string&) {});
    });
    LogCapture capture;
    // The result counts the callback that threw as well: two were called, one of them failed.
    EXPECT_EQ(table.Invoke(1, "p"), 2u);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(table.Contains(2));
    EXPECT_EQ(capture.Count(LogType::Exception), 1u);
    EXPECT_TRUE(capture.Contains(LogType::Exception, "bad voice packet p"));
}

TEST(VoiceListenersTest, ThreadsAddAndRemoveConcurrently) {
    VoiceListeners table;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread works on its own code, so the threads share the table but not a list of
        // callbacks. `t` is captured by value because the loop goes on changing it.
        threads.emplace_back([&table, t] {
            for (int i = 0; i < 500; ++i) {
                auto id = table.Add(t, [](const std::string&) {});
                table.Invoke(t, "");
                table.Remove(t, id);
            }
        });
    }
    // Joining comes before the checks below, and before `table`, which the threads use by
    // reference, goes out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_FALSE(table.Contains(t));
    }
}

class VoiceChat : public Tessel::VoiceSingleton<VoiceChat> {
  public:
    // The count tells a component made by Instance(), which gets Init, from one added by hand,
    // which stays at 0.
    void Init() override { ++inits; }
    int inits = 0;
};

class VoiceSingletonTest : public tessel_test::EngineTest {};

TEST_F(VoiceSingletonTest, MadeOnceWithInitWhenNoneExists) {
    VoiceChat* made = VoiceChat::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetGameObject().Name(), "Singleton of VoiceChat");
    EXPECT_EQ(made->inits, 1);
    EXPECT_EQ(VoiceChat::Instance(), made);
    EXPECT_EQ(made->inits, 1);

    // A second component does not take the place of the first.
    auto* other = engine::GameObject::Create("Other")->AddComponent<VoiceChat>();
    EXPECT_EQ(VoiceChat::Instance(), made);
    engine::Object::DestroyImmediate(&made->GetGameObject());
    // With the first gone, an existing one in the scene is taken, without Init.
    EXPECT_EQ(VoiceChat::Instance(), other);
    EXPECT_EQ(other->inits, 0);

    // The test has not destroyed `other`, so the null below comes from quitting and not from a
    // scene emptied here.
    engine::Application::Quit();
    EXPECT_EQ(VoiceChat::Instance(), nullptr);
}

TEST_F(VoiceSingletonTest, TheFirstCreatedIsTheInstance) {
    auto* first = engine::GameObject::Create("A")->AddComponent<VoiceChat>();
    engine::GameObject::Create("B")->AddComponent<VoiceChat>();
    EXPECT_EQ(VoiceChat::Instance(), first);
    EXPECT_EQ(first->inits, 0);
}

}  // namespace
