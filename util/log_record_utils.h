#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace Tessel {

// Fire-and-forget reports of start-up milestones (and of any event the scripts choose) to the
// reporting endpoint: one GET a report, the compact JSON record in the URL. Main thread only.
class LogRecordUtils {
  public:
    static constexpr std::string_view InitGame = "InitGame";
    static constexpr std::string_view RunClient = "runclient";
    static constexpr std::string_view LoadRes = "loadres";
    static constexpr std::string_view LoadFinish = "loadfinish";
    static constexpr std::string_view DownNotice = "downnotice";
    static constexpr std::string_view DownFail = "downfail";
    static constexpr std::string_view DownRun = "downrun";

    // The object carrying the sending GameUtils component; made in the active scene on the first
    // report and made again once its scene is gone.
    static inline engine::Ref<engine::GameObject> gameUtilsGo;

    // Sends GetJsonStr(type, value). The values do not enter the record.
    static void Record(std::string_view type, const std::vector<std::string>& value);
    // Sends the record to DefaultPackConfig::HTTPURL() through gameUtilsGo's GameUtils.
    static void Record(std::string_view jsonStr);

    // The record: "unionId", "mid", "evn", and for "runclient" also "ver", "pf", "ua", "ram".
    // Throws engine::MissingReferenceError when no "PlatformManager" is registered.
    static std::string GetJsonStr(std::string_view type, const std::vector<std::string>& value);
    // str + "&device=" + the device id + "&time=1&platform=" + the platform's name.
    static std::string GetResult(std::string_view str);
    // The signed query of the reporting service; the salt is the build setting "report_salt"
    // (engine::ArgumentError when missing).
    static std::string GetParam(std::string_view type, const std::vector<std::string>& value);
};

}  // namespace Tessel
