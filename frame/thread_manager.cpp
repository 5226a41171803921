#include "frame/thread_manager.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/main_thread.h"
#include "engine/web/download_client.h"
#include "frame/build_settings.h"
#include "frame/facade.h"
#include "frame/noti_const.h"
#include "frame/update_utils.h"

namespace Tessel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultStallSeconds = 30;

double StallSecondsSetting() {
    auto text = BuildSettings::Packaged().Find("download_stall_seconds");
    if (!text) {
        return kDefaultStallSeconds;
    }
    double value = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, value);
    if (text->empty() || error != std::errc{} || stop != end || !std::isfinite(value) ||
        value <= 0) {
        engine::Debug::LogError(
            "the build setting download_stall_seconds is not a positive number; using 30");
        return kDefaultStallSeconds;
    }
    return value;
}

std::string ParamText(const ThreadEvent& ev, size_t index, std::string_view what) {
    const std::any& value = ev.evParams[index];
    if (const auto* text = std::any_cast<std::string>(&value)) {
        return *text;
    }
    if (const auto* text = std::any_cast<const char*>(&value); text && *text) {
        return *text;
    }
    if (const auto* text = std::any_cast<std::string_view>(&value)) {
        return std::string(*text);
    }
    throw engine::ArgumentError("the " + std::string(what) + " of a download item is not a text");
}

// Scheme, host and path only: user information and the query may carry credentials.
std::string LoggableUrl(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    auto scheme = url.find("://");
    auto hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    auto hostEnd = url.find('/', hostStart);
    auto at = url.rfind('@', hostEnd);
    if (at != std::string_view::npos && at >= hostStart) {
        return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
    }
    return std::string(url);
}

}  // namespace

// Everything a notification passes on its way to the main thread. Progress is coalesced: one
// posted delivery carries the latest value; a final notification takes the pending progress
// with it and retires the delivery already posted, so no progress follows its completion.
struct ThreadManager::Relay {
    ThreadManager* owner = nullptr;  // main thread only; null once the manager is destroyed
    std::atomic<bool> closed{false};

    std::mutex mutex;
    std::optional<NotiData> progress;  // under mutex
    bool progressPosted = false;       // under mutex
    std::uint64_t generation = 0;      // under mutex; bumped by every final notification

    // Main thread.
    void Deliver(const NotiData& data) const {
        if (owner) {
            Receiver sync = owner->m_SyncEvent;  // the receiver may destroy the manager
            sync(data);
        }
    }

    static void Post(const std::shared_ptr<Relay>& self, NotiData data) {
        if (self->closed) {
            return;
        }
        std::lock_guard lock(self->mutex);
        engine::MainThread::Post([self, data = std::move(data)] { self->Deliver(data); });
    }

    static void PostProgress(const std::shared_ptr<Relay>& self, NotiData data) {
        if (self->closed) {
            return;
        }
        std::lock_guard lock(self->mutex);
        self->progress = std::move(data);
        if (!self->progressPosted) {
            self->progressPosted = true;
            engine::MainThread::Post(
                [self, generation = self->generation] { self->FlushProgress(generation); });
        }
    }

    static void PostFinal(const std::shared_ptr<Relay>& self, NotiData data) {
        if (self->closed) {
            return;
        }
        std::lock_guard lock(self->mutex);
        std::optional<NotiData> last = std::exchange(self->progress, std::nullopt);
        self->progressPosted = false;
        ++self->generation;
        engine::MainThread::Post([self, last = std::move(last), data = std::move(data)] {
            if (last) {
                self->Deliver(*last);
            }
            self->Deliver(data);
        });
    }

    void FlushProgress(std::uint64_t postedIn) {
        std::optional<NotiData> latest;
        {
            std::lock_guard lock(mutex);
            if (postedIn != generation) {
                return;  // its progress went out with a final notification
            }
            latest = std::exchange(progress, std::nullopt);
            progressPosted = false;
        }
        if (latest) {
            Deliver(*latest);
        }
    }
};

void ThreadManager::AddEvent(ThreadEvent ev, Receiver func) {
    {
        std::lock_guard lock(m_lockObject);
        this->func = std::move(func);
        events.push_back(std::move(ev));
    }
    m_wake.notify_all();  // all: another engine's stopping worker may be waiting too
}

void ThreadManager::Awake() {
    m_SyncEvent = [this](const NotiData& data) { OnSyncEvent(data); };
    m_relay = std::make_shared<Relay>();
    m_relay->owner = this;
    m_client = std::make_shared<engine::DownloadClient>();
    std::lock_guard lock(m_lockObject);
    events.clear();
}

void ThreadManager::Start() {
    m_stallSeconds = StallSecondsSetting();
    thread = std::thread(&ThreadManager::Loop, this);
}

void ThreadManager::OnDestroy() {
    if (m_relay) {
        m_relay->owner = nullptr;
        m_relay->closed = true;
    }
    {
        std::lock_guard lock(m_lockObject);
        m_stop = true;
        events.clear();
    }
    m_wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    // Cancels the download in flight; its completion finds the relay closed.
    m_client.reset();
}

void ThreadManager::Loop() {
    for (;;) {
        ThreadEvent ev;
        {
            std::unique_lock lock(m_lockObject);
            m_wake.wait(lock, [this] { return m_stop || !events.empty(); });
            if (m_stop) {
                return;
            }
            ev = std::move(events.front());
            events.pop_front();
        }
        // An item runs outside the lock, so AddEvent never waits for it.
        try {
            if (ev.Key == NotiConst::UPDATE_DOWNLOAD) {
                OnDownloadFile(ev);
            } else if (ev.Key == NotiConst::UPDATE_EXTRACT) {
                OnExtractFile(ev);
            }
        } catch (const std::exception& error) {
            engine::Debug::LogError(std::string("download worker: ") + error.what());
        } catch (...) {
            engine::Debug::LogError("download worker: unknown exception");
        }
    }
}

void ThreadManager::OnDownloadFile(const ThreadEvent& ev) {
    if (ev.evParams.size() < 2) {
        throw engine::ArgumentError("a download item needs [url, file], got " +
                                    std::to_string(ev.evParams.size()) + " params");
    }
    std::string url = ParamText(ev, 0, "url");
    std::string file = ParamText(ev, 1, "file");

    std::shared_ptr<Relay> relay = m_relay;
    engine::MainThread::Post([relay, file] {
        if (relay->owner) {
            relay->owner->currDownFile = file;
        }
    });

    // Each download keeps its own stopwatch: the next item may start while the client still
    // reports on this one.
    Clock::time_point started = Clock::now();
    engine::DownloadRequest request;
    request.url = std::move(url);
    request.path = file;
    request.resume = true;
    // The start-up driver appends a time stamp that only defeats caches: a retry, also after a
    // restart, continues the same archive.
    request.resumeKey = request.url.substr(0, request.url.find('?'));
    request.stallSeconds = m_stallSeconds;
    request.onProgress = [relay, started](std::int64_t received, std::int64_t) {
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        auto bytes = static_cast<double>(received);
        float speed = seconds > 0 ? static_cast<float>(bytes / 1024.0 / seconds) : 0.0f;
        Relay::PostProgress(relay,
                            NotiData(NotiConst::UPDATE_DOWNPROGRESS,
                                     std::vector<float>{speed, UpdateUtils::MegabytesOf(bytes)}));
    };
    request.onComplete = [relay, file](const engine::DownloadResult& result) {
        if (relay->closed) {
            return;  // cancelled by the manager's destruction
        }
        if (result.Succeeded()) {
            Relay::PostFinal(relay, NotiData(NotiConst::UPDATE_DOWNLOAD, file));
        } else {
            engine::Debug::LogError("download of " + LoggableUrl(result.url) +
                                    " failed: " + result.error);
            Relay::PostFinal(relay, NotiData(NotiConst::UPDATE_DOWNLOADERR, file));
        }
    };
    m_client->Start(std::move(request));
}

void ThreadManager::OnExtractFile(const ThreadEvent& ev) {
    engine::Debug::LogWarning("Thread evParams: >>" + std::to_string(ev.evParams.size()));
    Relay::Post(m_relay, NotiData(NotiConst::UPDATE_DOWNLOAD, std::any{}));
}

void ThreadManager::OnSyncEvent(const NotiData& data) {
    Receiver receiver = func;  // the receiver may queue the next item and replace itself
    if (receiver) {
        receiver(data);
    }
    AppFacade::Instance().SendMessageCommand(data.evName, data.evParam);
}

}  // namespace Tessel
