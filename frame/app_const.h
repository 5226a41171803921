#pragma once

#include <string>
#include <string_view>

namespace Tessel {

// Constants and settings of the build. The server hosts and the default game-server address come
// from the packaged build settings (see docs/settings.md), never from source. Main thread only.
class AppConst {
  public:
    AppConst() = default;

    static constexpr bool DebugMode = false;
    static constexpr bool UpdateMode = true;
    static constexpr bool LuaByteMode = false;
    // Scripts are loaded from bundles.
    static constexpr bool LuaBundleMode = true;
    static constexpr bool ResourceAB = true;
    static constexpr bool LuaEncrypt = true;
    static constexpr std::string_view KeyFile = "econfig";
    static constexpr bool UseObb = false;
    static constexpr bool DownObbMyself = false;
    static constexpr bool Recompress = false;
    static constexpr int Adv = 1;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 30;
    // Its lower-case form names the data folder.
    static constexpr std::string_view AppName = "Framework";
    static constexpr std::string_view LuaTempDir = "lua";
    static constexpr std::string_view AppPrefix = "Framework_";
    // File extension of asset bundles.
    static constexpr std::string_view ExtName = ".assetpack";
    static constexpr std::string_view AssetDir = "StreamingAssets";
    // Selects the loading-screen pictures.
    static constexpr std::string_view AppLanguage = "cn";

    static constexpr int DefaultTCPSocketPort = 30111;
    static constexpr std::string_view DefaultHotFixName = "hotfix.edo";

    // Default web-configuration server: "http://" + setting "web_config_host" + ":30006/".
    // Throws engine::ArgumentError when the setting is missing.
    static std::string ConfigUrl();

    // Writable statics. Until written, HttpURL is "http://" + setting "http_host" + ":30008/" and
    // TCPSocketAddress the setting "game_server_address" (both throw engine::ArgumentError when
    // the setting is missing).
    static std::string HttpURL();
    static void SetHttpURL(std::string url);
    static std::string TCPSocketAddress();
    static void SetTCPSocketAddress(std::string address);
    static int TCPSocketPort();
    static void SetTCPSocketPort(int port);
    // Name prefix of downloaded update archives.
    static std::string HotFixName();
    static void SetHotFixName(std::string name);
    // Forgets what was written to the statics, so they read their initial values again (a new
    // application package, tests).
    static void ResetStatics();

    // The install data path + "/Framework".
    static std::string FrameworkRoot();
    // The install data path + "/Hotfix": the folder of per-version file lists.
    static std::string HotFixPath();
    // Kept for scripts that call it; it does nothing.
    static void HotFixPathss() {}
};

}  // namespace Tessel
