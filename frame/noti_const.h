/*
 * Gathers the bus message names as compile-time C strings, so senders and subscribers can share
 * one spelling. They are plain pointers: compare their text, not their addresses.
 */
#pragma once

namespace Tessel {

// Names of the messages on the bus.
struct NotiConst {
    static constexpr const char* START_UP = "StartUp";
    static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
    static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
    static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
    // This text is also the beginning of "UpdateDownloadErr", as "UpdateBar" is of
    // "UpdateBarDownload", so names have to be matched whole, not by prefix.
    static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
    static constexpr const char* UPDATE_DOWNLOADERR = "UpdateDownloadErr";
    static constexpr const char* UPDATE_DOWNPROGRESS = "UpdateDownProgress";
    static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
    static constexpr const char* UPDATE_BAR = "UpdateBar";
    static constexpr const char* UPDATE_UPDATEFAIL = "UpdateUpdateFail";
    static constexpr const char* UPDATE_APKDOWNLOAD = "UpdateApkDownload";
    static constexpr const char* UPDATE_NOWIFI = "UpdateNoWiFi";
    static constexpr const char* UPDATE_NONET = "UpdateNoNet";
    static constexpr const char* PRELOADING_PROGRESS = "PreloadingProgress";
    static constexpr const char* UPDATE_HOTFIX_MESSAGE = "UpdateHotFixMessage";
    static constexpr const char* UPDATE_BARDOWNLOAD = "UpdateBarDownload";
    // The text has no "Update" in front, unlike the constant's name; matching goes by the text.
    static constexpr const char* UPDATE_ApaceNotEnough = "ApaceNotEnough";
    static constexpr const char* APP_RESTART = "AppRestart";
};

}  // namespace Tessel
