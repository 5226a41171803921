/*
 * Builds small JSON records about the device and an event and hands them to a GameUtils component
 * for sending over HTTP. The Record overload with a type gets its text from GetJsonStr and passes
 * it to the other overload, which finds or creates the sender held in gameUtilsGo. GetResult and
 * GetParam only assemble strings and take no part in that path.
 */
#include "util/log_record_utils.h"

#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "frame/build_settings.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "platform/platform_manager.h"
#include "util/game_utils.h"
#include "util/util.h"

namespace Tessel {
namespace {

// The reporting service's platform classes: desktop players 0, Android 1, iPhone 2, others 3.
int PlatformClass(engine::RuntimePlatform platform) {
    switch (platform) {
        case engine::RuntimePlatform::LinuxPlayer:
        case engine::RuntimePlatform::WindowsPlayer:
            return 0;
        case engine::RuntimePlatform::Android:
            return 1;
        case engine::RuntimePlatform::IPhonePlayer:
            return 2;
    }
    return 3;
}

// The platform as the reporting service names it (not the engine's short option names).
std::string_view ReportedPlatformName(engine::RuntimePlatform platform) {
    switch (platform) {
        case engine::RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case engine::RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case engine::RuntimePlatform::Android:
            return "Android";
        case engine::RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
    }
    // A platform outside the cases above also gets this name, whereas PlatformClass returns 3 for
    // it.
    return "LinuxPlayer";
}

PlatformManager& Bridge() {
    auto* bridge = AppFacade::Instance().GetManager<PlatformManager>(ManagerName::ThirdPlatform);
    // Throwing here lets callers use the result as a reference without a null check of their own.
    if (!bridge) {
        throw engine::MissingReferenceError(
            "LogRecordUtils: no \"PlatformManager\" is registered, the report is not sent");
    }
    return *bridge;
}

GameUtils& Sender() {
    if (!LogRecordUtils::gameUtilsGo) {
        LogRecordUtils::gameUtilsGo = engine::GameObject::Create("GameUtils");
    }
    engine::GameObject& go = *LogRecordUtils::gameUtilsGo;
    // A newly created object has no GameUtils yet, so the lookup fails once and the component is
    // added. Later reports find it and do not add a second one.
    if (auto* sender = go.GetComponent<GameUtils>()) {
        return *sender;
    }
    return *go.AddComponent<GameUtils>();
}

}  // namespace

void LogRecordUtils::Record(std::string_view type, const std::vector<std::string>& value) {
    // The record is complete before the sender is touched, so when GetJsonStr throws, no object is
    // created and nothing is sent.
    Record(GetJsonStr(type, value));
}

void LogRecordUtils::Record(std::string_view jsonStr) {
    std::string url = DefaultPackConfig::getIns().HTTPURL();
    Sender().SendHttp(url, jsonStr, nullptr, nullptr);
}

std::string LogRecordUtils::GetJsonStr(std::string_view type, const std::vector<std::string>&) {
    PlatformManager& bridge = Bridge();
    std::string mid = bridge.CallMethodReturnString("getIMEI", {});
    // An empty answer and "0" both count as having no id, and the engine's device identifier takes
    // its place.
    if (mid.empty() || mid == "0") {
        mid = engine::SystemInfo::DeviceUniqueIdentifier();
    }
    // ordered_json keeps the keys in the order of insertion, whereas plain nlohmann::json would
    // sort them by name.
    nlohmann::ordered_json record;
    record["unionId"] = bridge.GetChannelId();
    record["mid"] = mid;
    record["evn"] = type;
    if (type == RunClient) {
        record["ver"] = bridge.getResVer();
        record["pf"] = PlatformClass(engine::Application::Platform());
        record["ua"] = engine::SystemInfo::DeviceModel();
        record["ram"] = engine::SystemInfo::SystemMemorySize();
    }
    return record.dump();
}

std::string LogRecordUtils::GetResult(std::string_view str) {
    std::string result(str);
    result += "&device=" + engine::SystemInfo::DeviceUniqueIdentifier();
    result += "&time=1&platform=";
    result += ReportedPlatformName(engine::Application::Platform());
    return result;
}

std::string LogRecordUtils::GetParam(std::string_view type, const std::vector<std::string>& value) {
    std::string tag(type);
    // Each value follows a comma: type "downrun" with values "3" and "7" gives the tag
    // "downrun,3,7", and no values leave the type alone.
    for (const auto& item : value) {
        tag += ',';
        tag += item;
    }
    std::string salt = BuildSettings::Packaged().Require("report_salt");
    // The signed text holds the values without separators and puts the tag before the server id,
    // unlike the query. The salt enters only the digest. A change to a literal in the query needs
    // the same change in the signed text.
    return "app=qn7&topic=httpTopic&serverId=httpServer&tag=" + tag +
           "&sign=" + Util::md5("qn7httpTopic" + tag + "httpServer" + salt);
}

}  // namespace Tessel
