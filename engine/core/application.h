#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The platform the application presents itself as. It is chosen at start, so the Android and
// iOS paths of the shell run on a desktop too.
enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, Android, IPhonePlayer };

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// Parses "linux", "windows", "android" or "ios"; throws ArgumentError otherwise.
RuntimePlatform ParsePlatform(std::string_view name);
std::string_view PlatformName(RuntimePlatform platform);
// Parses "none", "mobile" or "lan"; throws ArgumentError otherwise.
NetworkReachability ParseReachability(std::string_view name);

struct ApplicationSettings {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    // The application package folder, laid out as an installed app: Resources/ and
    // StreamingAssets/ (Raw/ for an iOS package).
    std::string packagePath = ".";
    // The writable folder of this installation; empty means ~/.local/share/tessel.
    std::string persistentDataPath;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    int targetFrameRate = -1;
    std::string deviceUniqueIdentifier;  // empty: derived from the machine and the data folder
    std::string deviceModel = "Tessel Desktop";
    int screenWidth = 1280;
    int screenHeight = 720;
};

// Application identity, folders and state. Configured once at start (by the engine, or directly
// in tests); read from any thread, changed on the main thread.
class Application {
  public:
    static void Configure(ApplicationSettings settings);

    static RuntimePlatform Platform();
    static bool IsMobilePlatform();
    // Always false: there is no editor. Kept so editor-only branches read as such.
    static bool IsEditor() { return false; }

    // The install data path: the package folder (the package itself on Android).
    static const std::string& DataPath();
    static const std::string& PersistentDataPath();
    // Android: "jar:file://" + package + "!/assets"; iOS: package + "/Raw"; desktop:
    // package + "/StreamingAssets".
    static std::string StreamingAssetsPath();

    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // Asks the frame loop to stop after the current frame.
    static void Quit(int exitCode = 0);
    static bool IsQuitRequested();
    static int ExitCode();

    // Records the URL and hands it to the opener (by default none: the request is only logged).
    static void OpenURL(std::string_view url);
    static std::vector<std::string> OpenedURLs();
    static void SetUrlOpener(std::function<void(std::string_view)> opener);
};

class SystemInfo {
  public:
    // Stable for one installation: the configured id, or one derived from the machine id and the
    // persistent data folder.
    static std::string DeviceUniqueIdentifier();
    static std::string DeviceModel();
    // Physical memory in megabytes.
    static int SystemMemorySize();
};

class Screen {
  public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int Width();
    static int Height();
    static void SetResolution(int width, int height);
    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);
};

}  // namespace engine
