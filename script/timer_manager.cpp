/*
 * Ticks registered entries from a repeating schedule. Adding appends to the list, while removing,
 * stopping and resuming only set flags on the shared entries, which Run reads on its next pass.
 * Erasing waits until that pass is over, so a receiver may change registrations from within its
 * own tick.
 */
#include "script/timer_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/app_const.h"

namespace Tessel {
namespace {
constexpr const char* kRunKey = "Run";
}

void TimerManager::Start() {
    StartTimer(static_cast<float>(AppConst::TimerInterval));
}

void TimerManager::StartTimer(float value) {
    interval = value;
    InvokeRepeating(
        kRunKey, [this] { Run(); }, 0.0f, value);
}

void TimerManager::StopTimer() {
    CancelInvoke(kRunKey);
}

// Compares pointers, not contents. Null is never contained, so the flag setters ignore it.
bool TimerManager::Contains(const std::shared_ptr<TimerInfo>& info) const {
    return info && std::find(objects.begin(), objects.end(), info) != objects.end();
}

void TimerManager::AddTimerEvent(std::shared_ptr<TimerInfo> info) {
    if (!info) {
        throw engine::ArgumentError("AddTimerEvent: no timer entry given");
    }
    if (!Contains(info)) {
        objects.push_back(std::move(info));
    }
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Contains(info)) {
        info->isDelete = true;
    }
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Contains(info)) {
        info->stop = true;
    }
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Contains(info)) {
        info->stop = false;
    }
}

void TimerManager::Run() {
    if (objects.empty()) {
        return;
    }
    // The count is read again at every step: a receiver may register more entries.
    for (size_t i = 0; i < objects.size(); ++i) {
        // The copy keeps the entry alive and reachable if TimerUpdate registers another one and
        // the vector reallocates.
        std::shared_ptr<TimerInfo> info = objects[i];
        if (info->isDelete || info->stop) {
            continue;
        }
        // A destroyed target, or one that is no receiver, cannot be ticked.
        auto* receiver = dynamic_cast<ITimerBehaviour*>(info->target.Get());
        if (!receiver) {
            continue;
        }
        // A panel whose tick fails must not stop the ticks of all the others.
        try {
            receiver->TimerUpdate();
        } catch (const std::exception& error) {
            engine::Debug::LogException(std::string("TimerUpdate of ") + info->className + ": " +
                                        error.what());
            continue;
        }
        ++info->tick;
    }
    // Goes backwards, so an erase shifts only indexes already visited: with B and C marked in A,
    // B, C, first C goes at 2, then B at 1. Entries marked during the walk above leave here too.
    for (size_t i = objects.size(); i-- > 0;) {
        if (objects[i]->isDelete) {
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace Tessel
