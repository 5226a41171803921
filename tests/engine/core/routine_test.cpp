/*
 * Runs coroutines on a behaviour and checks when each kind of wait resumes and what ends a routine
 * early. StartCoroutine runs the body up to its first unfinished wait, and later Steps resume it.
 * The routines are lambdas that take the journal and other state as reference parameters: captures
 * live in the lambda object and not in the coroutine, so they would dangle if the lambda died
 * first.
 */
#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Routine;

// A behaviour that runs routines written by the tests.
struct Host : engine::Behaviour {};

// An operation finishing when the test says so.
struct Flag {
    // Having IsDone is all that makes this type fit for co_await, either directly or through a
    // shared_ptr.
    bool done = false;
    bool IsDone() const { return done; }
};

class Routines : public tessel_test::EngineTest {
  protected:
    // Member initializers run after the base constructor, so the fixture's base is already set up
    // when the host is created.
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    std::vector<std::string> journal;
};

TEST_F(Routines, RunsAtOnceUpToTheFirstWaitAndResumesNextFrame) {
    auto routine = [](std::vector<std::string>& journal) -> Routine {
        journal.push_back("begin");
        co_await engine::NextFrame{};
        journal.push_back("frame " + std::to_string(engine::Time::FrameCount()));
        co_await engine::NextFrame{};
        journal.push_back("frame " + std::to_string(engine::Time::FrameCount()));
    };
    // The first part runs inside this call, which is why "begin" is there before any Step. The
    // second Step runs the body to its end, and the handle reads done without a further frame.
    auto handle = host->StartCoroutine(routine(journal));
    EXPECT_EQ(journal, (std::vector<std::string>{"begin"}));
    EXPECT_FALSE(handle.IsDone());
    Step();
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"begin", "frame 1", "frame 2"}));
    EXPECT_TRUE(handle.IsDone());
}

TEST_F(Routines, WaitForSecondsFollowsScaledTimeAndRealtimeDoesNot) {
    auto scaled = [](std::vector<std::string>& journal) -> Routine {
        co_await engine::WaitForSeconds{1.0f};
        journal.push_back("scaled " + std::to_string(engine::Time::FrameCount()));
    };
    auto real = [](std::vector<std::string>& journal) -> Routine {
        co_await engine::WaitForSecondsRealtime{1.0f};
        journal.push_back("real " + std::to_string(engine::Time::FrameCount()));
    };
    // At half speed a real second takes 4 frames of 0.25 s and a scaled second takes 8 frames of
    // 0.125 s. These steps are exact in binary, so no rounding shifts the frame.
    engine::Time::SetTimeScale(0.5f);
    host->StartCoroutine(scaled(journal));
    host->StartCoroutine(real(journal));
    for (int i = 0; i < 10; ++i) {
        Step(0.25);  // scaled time moves 0.125 a frame
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"real 4", "scaled 8"}));
}

TEST_F(Routines, ZeroSecondsStillWaitsOneFrame) {
    auto routine = [](std::vector<std::string>& journal) -> Routine {
        // A wait that is already over in time still yields once, so "after" must not show up
        // inside StartCoroutine.
        co_await engine::WaitForSeconds{0};
        journal.push_back("after");
    };
    host->StartCoroutine(routine(journal));
    EXPECT_TRUE(journal.empty());
    Step();
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(Routines, ConditionsAndOperations) {
    Flag flag;
    bool ready = false;
    auto routine = [](std::vector<std::string>& journal, Flag& flag, bool& ready) -> Routine {
        co_await flag;
        journal.push_back("operation");
        co_await engine::WaitUntil{[&] { return ready; }};
        journal.push_back("until");
        co_await engine::WaitWhile{[&] { return !ready; }};  // holds already: no wait
        journal.push_back("while");
        // This operation is done before it is awaited, so the routine does not pause. That is why
        // "until", "while" and "shared" all arrive in one frame once ready is set.
        co_await std::make_shared<Flag>(Flag{true});
        journal.push_back("shared");
    };
    host->StartCoroutine(routine(journal, flag, ready));
    Step();
    Step();
    EXPECT_TRUE(journal.empty());
    flag.done = true;
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"operation"}));
    ready = true;
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"operation", "until", "while", "shared"}));
}

TEST_F(Routines, EndOfFrameRunsAfterLateUpdate) {
    struct LateHost : engine::Behaviour {
        std::vector<std::string>* journal = nullptr;
        void LateUpdate() override { journal->push_back("late"); }
    };
    auto* late = GameObject::Create("late")->AddComponent<LateHost>();
    late->journal = &journal;
    auto routine = [](std::vector<std::string>& journal) -> Routine {
        co_await engine::EndOfFrame{};
        journal.push_back("end of frame");
        co_await engine::NextFrame{};
        journal.push_back("next");
    };
    // Gets the behaviour's first frame out of the way before the routine starts.
    Step();
    journal.clear();
    // In the first Step, LateUpdate writes "late" and the routine follows with "end of frame". In
    // the second, NextFrame resumes before LateUpdate, so "next" precedes "late".
    late->StartCoroutine(routine(journal));
    Step();
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"late", "end of frame", "next", "late"}));
}

TEST_F(Routines, NestedRoutinesRunToTheirEndAndPassErrorsUp) {
    auto child = [](std::vector<std::string>& journal, bool fail) -> Routine {
        journal.push_back("child begins");
        co_await engine::NextFrame{};
        if (fail) {
            throw std::runtime_error("child failed");
        }
        journal.push_back("child ends");
    };
    auto parent = [child](std::vector<std::string>& journal) -> Routine {
        // Awaiting a Routine starts the child at once, and the parent resumes in the same frame in
        // which the child ends. That puts "child ends", "parent goes on" and the next "child
        // begins" into the first Step.
        co_await child(journal, false);
        journal.push_back("parent goes on");
        try {
            co_await child(journal, true);
        } catch (const std::runtime_error& error) {
            journal.push_back(std::string("caught ") + error.what());
        }
        // Nothing catches this second failure, so it leaves the parent in the third Step, ends the
        // outer routine and is logged under the host's name. The two remaining Steps show that
        // nothing runs afterwards.
        co_await child(journal, true);
        journal.push_back("never");
    };
    engine::LogCapture log;
    auto handle = host->StartCoroutine(parent(journal));
    for (int i = 0; i < 5; ++i) {
        Step();
    }
    EXPECT_EQ(journal,
              (std::vector<std::string>{"child begins", "child ends", "parent goes on",
                                        "child begins", "caught child failed", "child begins"}));
    EXPECT_TRUE(handle.IsDone());
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "child failed (in a routine of 'host')"));
}

TEST_F(Routines, AwaitingAnotherRoutinesHandle) {
    auto slow = []() -> Routine { co_await engine::WaitForSeconds{0.1f}; };
    auto waiter = [](engine::Coroutine other, std::vector<std::string>& journal) -> Routine {
        // Unlike a nested Routine, a handle stands for a coroutine that the host already runs by
        // itself; this only waits for it to end.
        co_await other;
        journal.push_back("other finished at " + std::to_string(engine::Time::FrameCount()));
    };
    auto other = host->StartCoroutine(slow());
    host->StartCoroutine(waiter(other, journal));
    for (int i = 0; i < 6; ++i) {
        Step(0.05);
    }
    // slow ends in frame 2 (t = 0.1); the waiter, later in the same pass, sees it done.
    EXPECT_EQ(journal, (std::vector<std::string>{"other finished at 2"}));
}

TEST_F(Routines, StopEndsARoutineAndItsLocals) {
    struct Witness {
        bool* alive;
        ~Witness() { *alive = false; }
    };
    bool alive = true;
    int steps = 0;
    auto routine = [](bool& alive, int& steps) -> Routine {
        // Lives in the coroutine's frame, so its destructor reports when that frame is destroyed.
        Witness witness{&alive};
        while (true) {
            ++steps;
            co_await engine::NextFrame{};
        }
    };
    auto handle = host->StartCoroutine(routine(alive, steps));
    Step();
    // Stopping destroys the suspended routine on the spot. Steps stays at 2: one from the start
    // and one from the single frame before the stop.
    host->StopCoroutine(handle);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(handle.IsDone());
    Step();
    EXPECT_EQ(steps, 2);
}

TEST_F(Routines, RoutinesEndWithDeactivationAndDestructionButNotWithDisable) {
    auto counter = [](int& count) -> Routine {
        while (true) {
            // Waits before it counts, so the count equals the number of frames that resumed the
            // routine.
            co_await engine::NextFrame{};
            ++count;
        }
    };
    int whileDisabled = 0, afterDeactivation = 0, afterDestroy = 0;
    auto a = host->StartCoroutine(counter(whileDisabled));
    // Disabling the behaviour leaves its routines running. Deactivating or destroying the object
    // ends them inside the call, before any Step.
    host->SetEnabled(false);
    Step();
    EXPECT_EQ(whileDisabled, 1);

    auto* other = GameObject::Create("other")->AddComponent<Host>();
    auto b = other->StartCoroutine(counter(afterDeactivation));
    other->GetGameObject().SetActive(false);
    EXPECT_TRUE(b.IsDone());

    auto* third = GameObject::Create("third")->AddComponent<Host>();
    auto c = third->StartCoroutine(counter(afterDestroy));
    engine::Object::DestroyImmediate(&third->GetGameObject());
    EXPECT_TRUE(c.IsDone());
    Step();
    EXPECT_EQ(afterDeactivation, 0);
    EXPECT_EQ(afterDestroy, 0);

    engine::LogCapture log;
    // The object is still inactive, so the start is refused: the handle comes back empty and an
    // error is logged, with no exception.
    EXPECT_FALSE(other->StartCoroutine(counter(afterDeactivation)));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "inactive"));
}

TEST_F(Routines, ARoutineMayDestroyItsOwnObject) {
    auto routine = [](Host& host, std::vector<std::string>& journal) -> Routine {
        co_await engine::NextFrame{};
        // The routine goes on to its next wait although its owner is gone, so its frame has to
        // survive the destruction until then. After that wait it is never resumed.
        engine::Object::DestroyImmediate(&host.GetGameObject());
        journal.push_back("still running");
        co_await engine::NextFrame{};
        journal.push_back("never");
    };
    host->StartCoroutine(routine(*host, journal));
    Step();
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"still running"}));
}

}  // namespace
