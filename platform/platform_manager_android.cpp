/*
 * Sends shell and script calls to the Android activity and passes the login and ReviceMethod
 * answers on to the scripts. Awake has to run before the first native call, because it fills jo,
 * which Activity() checks and hands to the sending methods. The CallMethod family writes its log
 * line first and lets exceptions through to the caller. The two copy methods and getIMEI catch
 * standard exceptions themselves, so such a failure does not stop their caller.
 */
#include "platform/platform_manager_android.h"

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "util/log_tools.h"

namespace Tessel {

void PlatformManagerAndroid::Awake() {
    PlatformManager::Awake();
    jo = engine::AndroidPlayer::GetStatic("currentActivity");
}

// Turns an empty jo into an exception instead of a null dereference. The reference lives only as
// long as the activity has an owner, so callers use it at once and do not store it.
engine::AndroidActivity& PlatformManagerAndroid::Activity() const {
    if (!jo) {
        throw engine::MissingReferenceError("PlatformManagerAndroid has no Android activity");
    }
    return *jo;
}

void PlatformManagerAndroid::InitChannelId() {
    PlatformManager::InitChannelId();
    LogTools::LogInfo("------初始化渠道ID-----Anidroid----");
    // Comes after the base call, which may change game_channel_id; if that call throws, nothing is
    // sent.
    CallMethod("InitGameChannelId", {game_channel_id});
}

void PlatformManagerAndroid::LoginResult(std::string_view param) {
    LogTools::LogInfo("------SDK登录回调---------length=" + std::to_string(param.size()));
    ForwardToScripts("LoginResult", param);
}

void PlatformManagerAndroid::CallMethod(std::string_view methodName,
                                        const std::vector<std::string>& p) {
    LogTools::LogError("-----------------USE SDK_________________", LogTools::SHOW_STACK);
    std::string line;
    if (methodName == "Login") {
        line = "------调用AndroidSDK登录---------" + std::string(methodName);
    } else if (methodName == "PayMonent") {
        // Tested before p[0] is read and before the activity is called, so a payment without text
        // does not reach the native side.
        if (p.empty()) {
            throw engine::IndexOutOfRangeError("PayMonent needs the payment text as its argument");
        }
        // Logs only the text before the first comma: "30,abc,7" gives "30". Without a comma, find
        // returns npos and substr keeps the whole text. The native call below still gets p in
        // full.
        line = "------调用AndroidSDK,Pay---------" + p[0].substr(0, p[0].find(','));
    } else {
        line = "------调用SDK方法(无返回)---------" + std::string(methodName);
    }
    LogTools::LogInfo(line);
    Activity().Call(methodName, p);
}

int PlatformManagerAndroid::CallMethodReturnInt(std::string_view methodName,
                                                const std::vector<std::string>& p) {
    LogTools::LogInfo("------调用SDK方法(返回int)---------" + std::string(methodName));
    return Activity().CallInt(methodName, p);
}

std::string PlatformManagerAndroid::CallMethodReturnString(std::string_view methodName,
                                                           const std::vector<std::string>& p) {
    LogTools::LogInfo("------调用SDK方法(返回string)---------" + std::string(methodName));
    return Activity().CallString(methodName, p);
}

void PlatformManagerAndroid::ReviceMethod(std::string_view param) {
    LogTools::LogInfo("------接受SDK上传参数---------length=" + std::to_string(param.size()));
    ForwardToScripts("ReviceMethod", param);
}

int64_t PlatformManagerAndroid::CallMethodReturnLong(std::string_view methodName,
                                                     const std::vector<std::string>& p) {
    LogTools::LogInfo("------调用SDK方法(long)---------" + std::string(methodName));
    return Activity().CallLong(methodName, p);
}

void PlatformManagerAndroid::copyAssetRes(std::string_view foPath, std::string_view toPath) {
    try {
        Activity().Call("CopyAssetRes", {std::string(foPath), std::string(toPath)});
    } catch (const std::exception& failure) {
        engine::Debug::LogError(std::string("copyAssetRes err = ") + failure.what());
    }
}

void PlatformManagerAndroid::copyObbRes(std::string_view foPath, std::string_view toPath) {
    try {
        Activity().Call("CopyObbRes", {std::string(foPath), std::string(toPath)});
    } catch (const std::exception& failure) {
        engine::Debug::LogError(failure.what());
    }
}

std::string PlatformManagerAndroid::getIMEI() {
    std::string imei;
    try {
        imei = CallMethodReturnString("getIMEI", {});
    } catch (const std::exception&) {
        imei.clear();
    }
    // An empty imei stands for both an empty answer and a caught failure, so this one test covers
    // both cases.
    return imei.empty() ? engine::SystemInfo::DeviceUniqueIdentifier() : imei;
}

}  // namespace Tessel
