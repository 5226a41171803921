/*
 * Receives named messages from the native side and supplies the default behaviour of the platform
 * bridge. Awake ties each message name to the method of the same name, unpacking its string
 * argument where the method takes one. The defaults here do little: the login, payment, account
 * switch and logout receivers log an error saying that the subclass has not overridden them, and
 * the native calls do nothing or return zero or an empty string.
 */
#include "platform/platform_manager.h"

#include <variant>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/default_pack_config.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace Tessel {
namespace {

// The native side always passes one string; anything else is a caller's mistake worth naming.
const std::string& TextArgument(std::string_view receiver,
                                const engine::MessageArgument& argument) {
    // The returned reference points into the argument, so it is valid only as long as the argument
    // is. The receiver's name is used just for the error text.
    if (const auto* text = std::get_if<std::string>(&argument)) {
        return *text;
    }
    throw engine::ArgumentError("PlatformManager." + std::string(receiver) +
                                " expects one string argument");
}

}  // namespace

// A message sent before this has run finds no listener from here.
void PlatformManager::Awake() {
    ListenMessage("LoginResult", [this](const engine::MessageArgument& argument) {
        LoginResult(TextArgument("LoginResult", argument));
    });
    ListenMessage("PayResult", [this](const engine::MessageArgument& argument) {
        PayResult(TextArgument("PayResult", argument));
    });
    ListenMessage("SwitchAccountResult", [this](const engine::MessageArgument& argument) {
        SwitchAccountResult(TextArgument("SwitchAccountResult", argument));
    });
    // The native side sends a string here too; the receiver takes none.
    ListenMessage("LogoutResult", [this](const engine::MessageArgument&) { LogoutResult(); });
    ListenMessage("ReviceMethod", [this](const engine::MessageArgument& argument) {
        ReviceMethod(TextArgument("ReviceMethod", argument));
    });
}

void PlatformManager::ForwardToScripts(std::string_view func, std::string_view param) {
    // The first argument is fixed, so callers choose just the function and its one string.
    Util::CallMethod("PlatformManager", func, param);
}

void PlatformManager::InitChannelId() {
    LogTools::LogInfo("------初始化渠道ID---PlatformManager------");
    auto& config = DefaultPackConfig::getIns();
    // The version may throw: read it before anything changes.
    std::string resVer = config.GetCurResVersion();
    // If reading the version throws, both the channel id and the stored version keep their old
    // values.
    game_channel_id = config.ChannelId();
    m_resVer = std::move(resVer);
}

// The result is dropped: it is neither logged nor passed on to the scripts.
void PlatformManager::LoginResult(std::string_view) {
    engine::Debug::LogError("子类没有重写LoginResultt--调用父类方法");
}

void PlatformManager::PayResult(std::string_view) {
    engine::Debug::LogError("子类没有重写PayResultt--调用父类方法");
}

void PlatformManager::SwitchAccountResult(std::string_view) {
    engine::Debug::LogError("子类没有重写SwitchAccountResultt--调用父类方法");
}

void PlatformManager::LogoutResult() {
    engine::Debug::LogError("子类没有重写LogoutResultt--调用父类方法");
}

void PlatformManager::CallMethod(std::string_view, const std::vector<std::string>&) {}

int PlatformManager::CallMethodReturnInt(std::string_view, const std::vector<std::string>&) {
    // A caller cannot tell this default from a real result of 0.
    return 0;
}

std::string PlatformManager::CallMethodReturnString(std::string_view,
                                                    const std::vector<std::string>&) {
    return {};
}

// Ignores the message silently, unlike the result receivers above, which log an error.
void PlatformManager::ReviceMethod(std::string_view) {}

int64_t PlatformManager::CallMethodReturnLong(std::string_view, const std::vector<std::string>&) {
    return 0;
}

// Copies nothing and reports nothing, so a caller gets no sign that the request had no effect.
void PlatformManager::copyAssetRes(std::string_view, std::string_view) {}

void PlatformManager::copyObbRes(std::string_view, std::string_view) {}

std::string PlatformManager::getIMEI() {
    // Returns the engine's unique device identifier, which need not be an actual IMEI.
    return engine::SystemInfo::DeviceUniqueIdentifier();
}

}  // namespace Tessel
