#pragma once

#include <any>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/base.h"

namespace engine {
class DownloadClient;
}

namespace Tessel {

// A work item of the download worker: "UpdateDownload" with [source URL, local file path], or
// "UpdateExtract" (nothing queues it).
struct ThreadEvent {
    std::string Key;
    std::vector<std::any> evParams;
};

// A notification of the download worker.
struct NotiData {
    NotiData(std::string name, std::any param)
        : evName(std::move(name)), evParam(std::move(param)) {}

    std::string evName;
    std::any evParam;
};

// The download worker (registered as "ThreadManager"): a thread that takes work items from a
// queue and starts downloads on the engine's download client.
//
// Notifications are delivered on the main thread, in the order they arose, never after the
// manager is gone: "UpdateDownProgress" with a float array [KB/s, MB received] (only the latest
// progress between two frames is delivered), then exactly one of "UpdateDownload" with the local
// path once the file is complete and in place, or "UpdateDownloadErr" with the local path.
// Each runs the receiver given to the last AddEvent, then goes on the bus under its name.
//
// Downloads resume a partial file of an earlier attempt (a validated range request) and fail
// when no byte arrives for the build setting "download_stall_seconds" (30 by default).
class ThreadManager : public Manager {
  public:
    using Receiver = std::function<void(const NotiData&)>;

    // Queues the item and makes `func` the receiver. Main thread (scripts call it too).
    void AddEvent(ThreadEvent ev, Receiver func);

    // The local path of the current download ("" before the first).
    const std::string& CurrentDownloadFile() const { return currDownFile; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    struct Relay;

    void Loop();
    void OnDownloadFile(const ThreadEvent& ev);
    void OnExtractFile(const ThreadEvent& ev);
    void OnSyncEvent(const NotiData& data);

    std::thread thread;
    Receiver func;
    // Main thread: set when the worker has taken the item, as of the next frame.
    std::string currDownFile;
    double m_stallSeconds = 30;  // read on the main thread before the worker starts

    // One manager is live at a time (the registry's); each clears the queue when it is created
    // and destroyed, so a later one never runs items queued for an earlier one.
    static inline std::mutex m_lockObject;
    static inline std::deque<ThreadEvent> events;
    static inline std::condition_variable m_wake;

    Receiver m_SyncEvent;
    bool m_stop = false;  // under m_lockObject
    std::shared_ptr<engine::DownloadClient> m_client;
    // The hand-over to the main thread; outlives the manager in posted work and in the
    // callbacks on the client's thread.
    std::shared_ptr<Relay> m_relay;
};

}  // namespace Tessel
