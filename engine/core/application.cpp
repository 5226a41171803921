/*
 * Keeps one process-wide record of platform, paths, screen, network and quit state, and answers
 * static queries from it. Configure normalizes the paths and replaces the whole record, dropping
 * earlier quit requests, opened URLs and the URL opener, so it belongs before the setters. Values
 * that change at run time are atomics, while the mutex covers the URL list and opener. The
 * remaining settings are read without a lock, so Configure and SetResolution must not overlap with
 * readers on other threads.
 */
#include "engine/core/application.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>

#include "engine/core/debug.h"
#include "engine/core/errors.h"

namespace engine {
namespace {

struct State {
    std::mutex mutex;  // guards the opener and the opened URLs
    ApplicationSettings settings;
    std::atomic<NetworkReachability> reachability{
        NetworkReachability::ReachableViaLocalAreaNetwork};
    std::atomic<int> targetFrameRate{-1};
    std::atomic<bool> quitRequested{false};
    std::atomic<int> exitCode{0};
    std::atomic<int> sleepTimeout{Screen::SystemSetting};
    std::vector<std::string> openedUrls;
    std::function<void(std::string_view)> opener;
};

// Built on the first call, so code running during static initialization can use it too; the
// language guarantees a single construction even when threads race here.
State& GetState() {
    static State state;
    return state;
}

std::string DefaultPersistentDataPath() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the path would start at the filesystem root.
    // Without a home the result is "./.local/share/tessel".
    return std::string(home && *home ? home : ".") + "/.local/share/tessel";
}

std::string TrimTrailingSlashes(std::string path) {
    // The size check keeps the root: "/data//" becomes "/data", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    // Unsigned, so bytes above 127 are not sign-extended into the upper bits of the hash. The
    // multiplication wraps modulo 2^64.
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

RuntimePlatform ParsePlatform(std::string_view name) {
    if (name == "linux")
        return RuntimePlatform::LinuxPlayer;
    if (name == "windows")
        return RuntimePlatform::WindowsPlayer;
    if (name == "android")
        return RuntimePlatform::Android;
    if (name == "ios")
        return RuntimePlatform::IPhonePlayer;
    throw ArgumentError("unknown platform '" + std::string(name) +
                        "' (expected linux, windows, android or ios)");
}

std::string_view PlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::LinuxPlayer:
            return "linux";
        case RuntimePlatform::WindowsPlayer:
            return "windows";
        case RuntimePlatform::Android:
            return "android";
        case RuntimePlatform::IPhonePlayer:
            return "ios";
    }
    // Reached only by a value that matches none of the four cases.
    return "linux";
}

NetworkReachability ParseReachability(std::string_view name) {
    if (name == "none")
        return NetworkReachability::NotReachable;
    if (name == "mobile")
        return NetworkReachability::ReachableViaCarrierDataNetwork;
    if (name == "lan")
        return NetworkReachability::ReachableViaLocalAreaNetwork;
    throw ArgumentError("unknown reachability '" + std::string(name) +
                        "' (expected none, mobile or lan)");
}

void Application::Configure(ApplicationSettings settings) {
    auto& state = GetState();
    if (settings.persistentDataPath.empty()) {
        settings.persistentDataPath = DefaultPersistentDataPath();
    }
    settings.persistentDataPath = TrimTrailingSlashes(settings.persistentDataPath);
    settings.packagePath =
        TrimTrailingSlashes(settings.packagePath.empty() ? "." : settings.packagePath);
    std::lock_guard lock(state.mutex);
    state.reachability = settings.reachability;
    state.targetFrameRate = settings.targetFrameRate;
    state.quitRequested = false;
    state.exitCode = 0;
    state.sleepTimeout = Screen::SystemSetting;
    state.openedUrls.clear();
    state.opener = nullptr;
    // Moved last because the lines above still read from the parameter.
    state.settings = std::move(settings);
}

RuntimePlatform Application::Platform() {
    return GetState().settings.platform;
}

bool Application::IsMobilePlatform() {
    auto platform = Platform();
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

const std::string& Application::DataPath() {
    return GetState().settings.packagePath;
}

const std::string& Application::PersistentDataPath() {
    auto& settings = GetState().settings;
    // Covers calls made before Configure. The default is stored, not just returned, because the
    // caller receives a reference.
    if (settings.persistentDataPath.empty()) {
        settings.persistentDataPath = DefaultPersistentDataPath();
    }
    return settings.persistentDataPath;
}

std::string Application::StreamingAssetsPath() {
    switch (Platform()) {
        case RuntimePlatform::Android:
            return "jar:file://" + DataPath() + "!/assets";
        case RuntimePlatform::IPhonePlayer:
            return DataPath() + "/Raw";
        default:
            return DataPath() + "/StreamingAssets";
    }
}

NetworkReachability Application::InternetReachability() {
    return GetState().reachability;
}

void Application::SetInternetReachability(NetworkReachability reachability) {
    GetState().reachability = reachability;
}

int Application::TargetFrameRate() {
    return GetState().targetFrameRate;
}
void Application::SetTargetFrameRate(int framesPerSecond) {
    GetState().targetFrameRate = framesPerSecond;
}

void Application::Quit(int exitCode) {
    // Stored before the flag, so a thread that sees the quit request also sees its exit code. Quit
    // only records the request; the caller of IsQuitRequested has to act on it.
    GetState().exitCode = exitCode;
    GetState().quitRequested = true;
}
bool Application::IsQuitRequested() {
    return GetState().quitRequested;
}
int Application::ExitCode() {
    return GetState().exitCode;
}

void Application::OpenURL(std::string_view url) {
    auto& state = GetState();
    std::function<void(std::string_view)> opener;
    {
        std::lock_guard lock(state.mutex);
        state.openedUrls.emplace_back(url);
        // Copied under the lock but called after its release: the mutex is not recursive, so an
        // opener that calls OpenURL or SetUrlOpener would otherwise deadlock. A replaced opener
        // may therefore still finish one call.
        opener = state.opener;
    }
    if (opener) {
        opener(url);
    } else {
        Debug::Log("OpenURL " + std::string(url));
    }
}

std::vector<std::string> Application::OpenedURLs() {
    // Held until the returned copy is made, so the caller's list is unaffected by later calls.
    std::lock_guard lock(GetState().mutex);
    return GetState().openedUrls;
}

void Application::SetUrlOpener(std::function<void(std::string_view)> opener) {
    std::lock_guard lock(GetState().mutex);
    GetState().opener = std::move(opener);
}

std::string SystemInfo::DeviceUniqueIdentifier() {
    const auto& configured = GetState().settings.deviceUniqueIdentifier;
    if (!configured.empty()) {
        return configured;
    }
    std::string machineId;
    // Reads the first word, without the newline. If the file cannot be read, the string stays
    // empty and the identifier depends on the data path alone.
    std::ifstream("/etc/machine-id") >> machineId;
    uint64_t hash = Fnv1a(machineId + "|" + Application::PersistentDataPath());
    // Sixteen hex digits, zero-padded, plus the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string SystemInfo::DeviceModel() {
    return GetState().settings.deviceModel;
}

int SystemInfo::SystemMemorySize() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Widened before multiplying, since the byte count can exceed a 32-bit long. The result is in
    // MiB: 2097152 pages of 4096 bytes give 8192.
    return static_cast<int>((static_cast<long long>(pages) * pageSize) / (1024 * 1024));
}

int Screen::Width() {
    return GetState().settings.screenWidth;
}
int Screen::Height() {
    return GetState().settings.screenHeight;
}
// Changes only the stored numbers that Width and Height return; a later Configure overwrites them.
void Screen::SetResolution(int width, int height) {
    GetState().settings.screenWidth = width;
    GetState().settings.screenHeight = height;
}
int Screen::SleepTimeout() {
    return GetState().sleepTimeout;
}
void Screen::SetSleepTimeout(int timeout) {
    GetState().sleepTimeout = timeout;
}

}  // namespace engine
