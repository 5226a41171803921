#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/ios_native.h"

namespace engine {

// The phone side on a desktop: the Android activity and the iOS native functions, doing the
// work for real against the application package and the persistent data folder.
//
// - "getSDCardFreeSpace": free megabytes of the file system holding the data folder.
// - "initFileExt", "CopyAssetRes", "closeFileExt": copies from the package's StreamingAssets
//   into the data folder on a worker thread; every copy, failed or not, is reported on the main
//   thread by calling "androidCopyFileCall(destination)" on the object "GameManager".
// - "getIMEI": an id kept in the data folder, stable for the installation.
// - "doRestart": recorded and handed to the restart handler.
// - "Login", "PayMonent", loginABC(), KorviPay(): a scripted SDK that answers after a delay on
//   the engine clock by calling receivers on "GameManager" with JSON payloads.
//
// Answers, failures and SDK scripts can be shaped by <persistent data>/desktop-phone/settings.json
// (docs/desktop-phone.md). Every call is recorded. Main thread only, except the copy worker.
class DesktopPhone : public AndroidActivity, public IosApplication {
  public:
    struct PhoneCall {
        std::string method;
        std::vector<std::string> args;
        bool operator==(const PhoneCall&) const = default;
    };

    // One answer of the scripted SDK: `receiver` called by name with `payload` once the delay
    // has passed (whole frames, or seconds of unscaled engine time).
    struct SdkAnswer {
        std::string receiver;
        // Sent as its JSON text, or as the text itself when it is a JSON string. Its strings may
        // hold {token} (a fresh fake session token), {uid}, {imei}, {arg0}, {arg1}, ...
        Json payload;
        std::variant<int, double> delay = 0.5;
    };

    using RestartHandler = std::function<void(const std::string& delayMs)>;

    // For the package and data folder configured in engine::Application now.
    DesktopPhone();
    // Stops the copy worker after the copy in hand; copies not started and answers not yet
    // delivered are dropped.
    ~DesktopPhone() override;
    DesktopPhone(const DesktopPhone&) = delete;
    DesktopPhone& operator=(const DesktopPhone&) = delete;

    // The stand-in of the installation configured now: made on first use, and made anew when the
    // package or data folder has changed since.
    static std::shared_ptr<DesktopPhone> Current();
    // Drops the current stand-in (tests).
    static void Reset();

    void Call(std::string_view method, const std::vector<std::string>& args) override;
    int CallInt(std::string_view method, const std::vector<std::string>& args) override;
    int64_t CallLong(std::string_view method, const std::vector<std::string>& args) override;
    std::string CallString(std::string_view method, const std::vector<std::string>& args) override;
    void loginABC() override;
    void KorviPay(const std::string& order) override;

    // Reads a settings file, replacing what an earlier one set. A file that cannot be read or
    // does not fit the format throws engine::FormatError or engine::IoError and changes nothing.
    void LoadSettings(const std::string& path);
    std::string SettingsPath() const;

    const std::vector<PhoneCall>& Calls() const { return m_calls; }
    std::vector<std::string> CallNames() const;
    void ClearCalls() { m_calls.clear(); }

    const std::vector<std::string>& RestartRequests() const { return m_restarts; }
    void SetRestartHandler(RestartHandler handler) { m_restartHandler = std::move(handler); }
    // What "InitGameChannelId" was given last; empty before.
    const std::string& ChannelId() const { return m_channelId; }
    bool BatchOpen() const { return m_batchOpen; }
    // Copies queued or running on the worker.
    size_t PendingCopies() const;
    // The free megabytes of the file system holding `path` (or its nearest existing parent).
    // Throws AndroidJavaException when the file system cannot be asked.
    static int64_t FreeMegabytes(const std::string& path);

  private:
    using Answer = std::variant<int64_t, std::string>;
    struct CopyJob {
        std::string source;
        std::string destination;
    };

    // Records the call, then gives the immediate answer of a method that has one.
    std::optional<Answer> Dispatch(std::string_view method, const std::vector<std::string>& args);
    std::optional<Answer> BuiltIn(std::string_view method, const std::vector<std::string>& args);
    void RunSdk(const std::string& trigger, const std::vector<std::string>& args);
    std::string Imei();
    void QueueCopy(const std::vector<std::string>& args);
    void RunCopies();
    // The copy itself, on the worker; an error text, empty on success.
    std::string CopyOne(const CopyJob& job) const;

    std::string m_packagePath;
    std::string m_dataPath;
    std::vector<PhoneCall> m_calls;
    std::vector<std::string> m_restarts;
    RestartHandler m_restartHandler;
    std::string m_channelId;
    std::string m_imei;
    bool m_batchOpen = false;

    std::map<std::string, Answer, std::less<>> m_answers;
    std::vector<std::string> m_failures;
    std::map<std::string, std::vector<SdkAnswer>, std::less<>> m_sdk;

    // Read by answers posted to the main thread: they do nothing once the stand-in is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    mutable std::mutex m_copyMutex;
    std::condition_variable m_copyWake;
    std::deque<CopyJob> m_copies;  // guarded by m_copyMutex
    size_t m_copying = 0;          // guarded by m_copyMutex
    bool m_stop = false;           // guarded by m_copyMutex
    std::thread m_worker;
};

}  // namespace engine
