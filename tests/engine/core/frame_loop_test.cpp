/*
 * Checks in which frame, and at which point of it, each kind of work runs: behaviour hooks, fixed
 * steps, invokes, coroutines, posted calls, messages and deferred destruction. Step runs one frame
 * and moves time by the given number of seconds, so due times can be worked out exactly. Order is
 * checked by letting everything append a name to a shared journal and comparing the whole list.
 * The Run tests let the engine's own loop advance the frames until it quits or reaches a limit.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::FramePhase;
using engine::GameObject;
using engine::Routine;
using Journal = std::vector<std::string>;

// Journals every hook and service of one frame.
struct Probe : engine::Behaviour {
    // Set by the test after AddComponent returns. That is early enough, because the first hook to
    // use it, Start, does not run before the next Step.
    Journal* journal = nullptr;
    // Limits the scheduling to the first Update, so later frames show only what comes due.
    bool first = true;
    void Start() override { journal->push_back("Start"); }
    void FixedUpdate() override { journal->push_back("FixedUpdate"); }
    void Update() override {
        journal->push_back("Update");
        if (first) {
            first = false;
            // Even with a delay of 0 the call waits for the next frame, where it runs after
            // Update.
            Invoke(
                "invoke", [this] { journal->push_back("Invoke"); }, 0);
            StartCoroutine(Waits());
            Destroy(GameObject::Create("doomed")->AddComponent<Doomed>(journal));
        }
    }
    void LateUpdate() override { journal->push_back("LateUpdate"); }

    // Covers two resume points of one frame: NextFrame continues after the invokes and before
    // LateUpdate, EndOfFrame continues after Render in that same frame.
    Routine Waits() {
        co_await engine::NextFrame{};
        journal->push_back("NextFrame");
        co_await engine::EndOfFrame{};
        journal->push_back("EndOfFrame");
    }

    // Takes the journal through its constructor, as AddComponent passes its arguments on. It
    // exists only to record the moment of its destruction.
    struct Doomed : engine::Behaviour {
        explicit Doomed(Journal* journal) : journal(journal) {}
        Journal* journal;
        void OnDestroy() override { journal->push_back("Destroy"); }
    };
};

class FrameLoop : public tessel_test::EngineTest {};

TEST_F(FrameLoop, OneFrameRunsItsStepsInTheFixedOrder) {
    Journal journal;
    auto& engine = GetEngine();
    engine.AddFrameHook(FramePhase::BeginFrame, [&] { journal.push_back("BeginFrame"); });
    engine.AddFrameHook(FramePhase::CanvasRebuild, [&] { journal.push_back("CanvasRebuild"); });
    engine.AddFrameHook(FramePhase::Render, [&] { journal.push_back("Render"); });
    auto* probe = GameObject::Create("probe")->AddComponent<Probe>();
    probe->journal = &journal;

    Step(0.02);  // frame 1: the probe schedules an invoke, a routine and a destroy
    // Drops the entries of frame 1, including Start and Destroy, so the comparison covers frame 2
    // alone.
    journal.clear();
    // Posted between frames, so it runs at the very beginning of the next one, ahead of the
    // BeginFrame hooks.
    engine::MainThread::Post([&] { journal.push_back("Posted"); });
    Step(0.02);  // frame 2: everything comes due in one frame
    EXPECT_EQ(journal,
              (Journal{"Posted", "BeginFrame", "FixedUpdate", "Update", "Invoke", "NextFrame",
                       "LateUpdate", "CanvasRebuild", "Render", "EndOfFrame"}));
    // The destroy requested in frame 1 ran at the end of frame 1.
}

TEST_F(FrameLoop, DeferredDestroyRunsLastInTheFrameThatRequestedIt) {
    Journal journal;
    auto* probe = GameObject::Create("probe")->AddComponent<Probe>();
    probe->journal = &journal;
    GetEngine().AddFrameHook(FramePhase::Render, [&] { journal.push_back("Render"); });
    // 0.01 s is less than one fixed step of 0.02 s, so no FixedUpdate appears. The invoke and the
    // routine are missing too, as they come due in the next frame.
    Step(0.01);
    EXPECT_EQ(journal, (Journal{"Start", "Update", "LateUpdate", "Render", "Destroy"}));
}

TEST_F(FrameLoop, FixedStepsFollowAccumulatedTime) {
    struct Counter : engine::Behaviour {
        int fixed = 0;
        float fixedDelta = 0;
        void FixedUpdate() override {
            ++fixed;
            // Inside FixedUpdate DeltaTime() reports the fixed step, 0.02; between frames it
            // reports the last frame's length, 0.05. The value is stored here so the test can
            // compare both.
            fixedDelta = engine::Time::DeltaTime();
        }
    };
    auto* counter = GameObject::Create("c")->AddComponent<Counter>();
    Step(0.01);  // Start happens after the fixed steps of the first frame
    EXPECT_EQ(counter->fixed, 0);
    Step(0.05);  // t = 0.06: steps at 0.02, 0.04, 0.06
    EXPECT_EQ(counter->fixed, 3);
    EXPECT_FLOAT_EQ(counter->fixedDelta, 0.02f);
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.05f);
    // The next fixed step is due at 0.08, so reaching 0.07 runs none and the remainder is carried
    // on.
    Step(0.01);  // t = 0.07
    EXPECT_EQ(counter->fixed, 3);
}

TEST_F(FrameLoop, TimeFollowsTheClockWithScaleAndClamp) {
    Step(0.1);
    EXPECT_EQ(engine::Time::FrameCount(), 1);
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.1f);
    // Applies from the next frame: 0.1 s of real time counts as 0.2, which brings Now() to 0.1 +
    // 0.2 = 0.3. The unscaled delta stays 0.1.
    engine::Time::SetTimeScale(2);
    Step(0.1);
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(engine::Time::UnscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(engine::Time::Now(), 0.3f);
    Step(5.0);  // a long stall counts as the maximum frame time
    EXPECT_FLOAT_EQ(engine::Time::UnscaledDeltaTime(), 1.0f / 3.0f);
    // Real time is neither scaled nor clamped: 0.1 + 0.1 + 5.0 = 5.2.
    EXPECT_FLOAT_EQ(engine::Time::RealtimeSinceStartup(), 5.2f);
}

TEST_F(FrameLoop, InvokesRunOnceOrRepeatUntilCancelled) {
    struct Host : engine::Behaviour {};
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    int once = 0, repeated = 0;
    // Due at 0.25, so it runs in the first frame that reaches that time, the one at 0.3.
    host->Invoke(
        "once", [&] { ++once; }, 0.25f);
    host->InvokeRepeating(
        "tick", [&] { ++repeated; }, 0.1f, 0.2f);
    EXPECT_TRUE(host->IsInvoking("once"));
    for (int i = 0; i < 10; ++i) {
        Step(0.1);  // t = 0.1 .. 1.0: ticks at 0.1, 0.3, 0.5, 0.7, 0.9
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 5);
    EXPECT_FALSE(host->IsInvoking("once"));
    host->CancelInvoke("tick");
    // The next tick was due at 1.1. This step counts as 1/3 s and reaches about 1.33, so the tick
    // would have run had it not been cancelled.
    Step(0.5);
    EXPECT_EQ(repeated, 5);
    EXPECT_FALSE(host->IsInvoking());

    engine::LogCapture log;
    // A repeat rate of 0 is refused with a logged error instead of an exception, and nothing is
    // scheduled.
    host->InvokeRepeating(
        "bad", [] {}, 0, 0);
    EXPECT_FALSE(host->IsInvoking("bad"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "repeat rate"));
}

TEST_F(FrameLoop, InvokesEndWithTheirBehaviour) {
    struct Host : engine::Behaviour {};
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    int calls = 0;
    host->InvokeRepeating(
        "tick", [&] { ++calls; }, 0, 0.1f);
    Step(0.1);
    // Requested between frames, yet still deferred to the end of the next frame. The calls are
    // therefore one before the request and one after it; the third Step finds the host gone.
    engine::Object::Destroy(&host->GetGameObject());
    Step(0.1);  // the invoke runs in this frame, the destroy at its end
    Step(0.1);
    EXPECT_EQ(calls, 2);
}

TEST_F(FrameLoop, SendMessageCallsReceiversByName) {
    struct Receiver : engine::Behaviour {
        std::vector<std::string> got;
        void Awake() override {
            // Registering in Awake makes the receiver reachable as soon as AddComponent returns,
            // so the test needs no Step before sending.
            ListenMessage("androidCopyFileCall", [this](const engine::MessageArgument& argument) {
                // std::get throws if the argument holds another type, so this message must be sent
                // with a string.
                got.push_back(std::get<std::string>(argument));
            });
        }
    };
    auto* object = GameObject::Create("GameManager");
    auto* first = object->AddComponent<Receiver>();
    auto* second = object->AddComponent<Receiver>();
    second->SetEnabled(false);  // disabled behaviours still receive messages
    object->SendMessage("androidCopyFileCall", std::string("/data/a.txt"));
    EXPECT_EQ(first->got, (std::vector<std::string>{"/data/a.txt"}));
    EXPECT_EQ(second->got, first->got);

    engine::LogCapture log;
    // A message without a receiver is an error by default; this option silences it.
    object->SendMessage("Missing", {}, engine::SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    object->SendMessage("Missing");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "SendMessage Missing has no receiver!"));
    // An inactive object gets no messages at all, unlike a disabled behaviour on an active object,
    // so the count stays at 1.
    object->SetActive(false);
    object->SendMessage("androidCopyFileCall", std::string("/data/b.txt"));
    EXPECT_EQ(first->got.size(), 1u);
}

TEST_F(FrameLoop, PostedWorkFromOtherThreadsRunsOnTheMainThreadInOrder) {
    std::vector<int> seen;
    bool onMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // i is captured by value, because the closure runs long after the loop has moved on.
            // seen needs no lock: the worker only posts, and the closures that touch it run on the
            // main thread.
            engine::MainThread::Post([&, i] {
                seen.push_back(i);
                onMain = onMain && engine::MainThread::IsMainThread();
            });
        }
    });
    // Joining first guarantees that all 100 calls are queued. seen is still empty then, which
    // shows that Post never runs the work itself, and a single Step has to drain the whole queue.
    worker.join();
    EXPECT_TRUE(seen.empty());
    Step();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(onMain);
}

TEST_F(FrameLoop, RunPacesToTheTargetFrameRateUntilQuit) {
    engine::Application::SetTargetFrameRate(20);
    struct Quitter : engine::Behaviour {
        void Update() override {
            // The count is 1 during the first frame. The frame that calls Quit is the last one,
            // and Run returns the code given to Quit.
            if (engine::Time::FrameCount() == 10) {
                engine::Application::Quit(3);
            }
        }
    };
    GameObject::Create("q")->AddComponent<Quitter>();
    EXPECT_EQ(GetEngine().Run(), 3);
    EXPECT_EQ(engine::Time::FrameCount(), 10);
    // The manual clock jumps to each frame's slot: nine intervals of 1/20 s.
    EXPECT_NEAR(GetEngine().GetClock().Now(), 0.45, 1e-9);
}

TEST_F(FrameLoop, RunStopsAtItsLimits) {
    // An empty seconds means no time limit, so the frame count ends the run. Without a Quit the
    // result is 0.
    EXPECT_EQ(GetEngine().Run({.frames = 7, .seconds = {}}), 0);
    EXPECT_EQ(engine::Time::FrameCount(), 7);
}

TEST_F(FrameLoop, HookErrorsAreLoggedAndHooksCanBeRemoved) {
    engine::LogCapture log;
    int calls = 0;
    // An exception from a hook is logged and goes no further, so Step returns normally and the
    // test can carry on.
    auto id = GetEngine().AddFrameHook(FramePhase::Render, [&] {
        ++calls;
        throw std::runtime_error("render failed");
    });
    Step();
    GetEngine().RemoveFrameHook(id);
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "render failed"));
}

}  // namespace
