/*
 * Gives scripts their timed waits. Each wait function wraps the script's resume function in a
 * routine, Start runs that routine on the host component and returns an id, and StopWait ends it
 * by that id. The registered functions share one Waits record, which lives as long as one of them
 * does.
 */
#include "script/lua_waits.h"

#include <map>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "lua/class.h"
#include "lua/state.h"

namespace Tessel {
namespace {

// Scripts see only the static functions of this class, under a name the base script takes away.
struct WaitHost {};

// `pending` maps ids to coroutines and may hold finished ones until the next Start sweeps them.
// `host` is asked again at each use, since the component can go before the scripts do.
struct Waits {
    engine::Ref<engine::Behaviour> host;
    std::map<int, engine::Coroutine> pending;
    int next = 0;
};

engine::Routine AfterSeconds(float seconds, lua::Function resume) {
    co_await engine::WaitForSeconds{seconds};
    resume.Call();
}

// Zero or a negative count skips the loop, so the routine resumes the script without waiting.
engine::Routine AfterFrames(int frames, lua::Function resume) {
    for (int i = 0; i < frames; ++i) {
        co_await engine::NextFrame{};
    }
    resume.Call();
}

engine::Routine AfterFixedStep(lua::Function resume) {
    // The predicate captures just this number and no Lua handle. It holds once the fixed time has
    // moved past the moment the routine began.
    const float start = engine::Time::FixedTime();
    co_await engine::WaitUntil{[start] { return engine::Time::FixedTime() > start; }};
    resume.Call();
}

engine::Routine AtEndOfFrame(lua::Function resume) {
    co_await engine::EndOfFrame{};
    resume.Call();
}

// The condition is tested before the first wait, so one that already holds costs no frame.
engine::Routine WhenDone(lua::Function isDone, lua::Function resume) {
    // Polled here rather than in a WaitUntil: a predicate holding a Lua handle crashed when the
    // engine dropped the finished routine.
    while (!isDone.Call<bool>()) {
        co_await engine::NextFrame{};
    }
    resume.Call();
}

// Runs `routine` on the host and hands the script an id for StopWait.
int Start(const std::shared_ptr<Waits>& waits, engine::Routine routine) {
    engine::Behaviour* host = waits->host.Get();
    if (!host) {
        throw std::runtime_error("the script host is gone: no wait can start");
    }
    // Dropping finished routines here keeps the map from growing with each wait a script has ever
    // made.
    for (auto it = waits->pending.begin(); it != waits->pending.end();) {
        it = it->second.IsDone() ? waits->pending.erase(it) : std::next(it);
    }
    // Ids start at 1 and are not reused after a wait ends, so a late StopWait cannot hit a newer
    // wait.
    const int id = ++waits->next;
    waits->pending.emplace(id, host->StartCoroutine(std::move(routine)));
    return id;
}

}  // namespace

void RegisterWaitHelpers(lua::State& state, engine::Behaviour& host) {
    auto waits = std::make_shared<Waits>();
    waits->host = &host;
    lua::Class<WaitHost>(state, "TesselWaitHost")
        .StaticFunction("WaitForSeconds",
                        [waits](float seconds, lua::Function resume) {
                            return Start(waits, AfterSeconds(seconds, std::move(resume)));
                        })
        .StaticFunction("WaitForFrames",
                        [waits](int frames, lua::Function resume) {
                            return Start(waits, AfterFrames(frames, std::move(resume)));
                        })
        .StaticFunction("WaitForFixedUpdate",
                        [waits](lua::Function resume) {
                            return Start(waits, AfterFixedStep(std::move(resume)));
                        })
        .StaticFunction(
            "WaitForEndOfFrame",
            [waits](lua::Function resume) { return Start(waits, AtEndOfFrame(std::move(resume))); })
        .StaticFunction("WaitUntil",
                        [waits](lua::Function isDone, lua::Function resume) {
                            return Start(waits, WhenDone(std::move(isDone), std::move(resume)));
                        })
        .StaticFunction("StopWait", [waits](int id) {
            auto found = waits->pending.find(id);
            // An unknown id is ignored: the wait was stopped before, or has finished and been
            // swept.
            if (found == waits->pending.end()) {
                return;
            }
            if (engine::Behaviour* behaviour = waits->host.Get()) {
                behaviour->StopCoroutine(found->second);
            }
            waits->pending.erase(found);
        });
}

}  // namespace Tessel
