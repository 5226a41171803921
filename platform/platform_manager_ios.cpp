/*
 * Serves login and payment through two native functions and hands what the native side reports to
 * the scripts. Receivers log first and then call ForwardToScripts with the string unchanged. The
 * calls that return a value ask nobody and give fixed answers. The copy methods and getIMEI are
 * not overridden, so the base class versions run here.
 */
#include "platform/platform_manager_ios.h"

#include "engine/core/errors.h"
#include "engine/platform/ios_native.h"
#include "util/log_tools.h"

namespace Tessel {
namespace {

std::string PayloadLength(std::string_view param) {
    return "length=" + std::to_string(param.size());
}

}  // namespace

void PlatformManagerIos::InitChannelId() {
    PlatformManager::InitChannelId();
    LogTools::LogInfo("------初始化渠道ID----Ios-----");
}

void PlatformManagerIos::LoginResult(std::string_view param) {
    LogTools::LogInfo("------SDK登录回调---------" + PayloadLength(param));
    ForwardToScripts("LoginResult", param);
}

void PlatformManagerIos::PayResult(std::string_view param) {
    LogTools::LogInfo("------SDK支付回调---------" + PayloadLength(param));
    ForwardToScripts("PayResult", param);
}

void PlatformManagerIos::SwitchAccountResult(std::string_view param) {
    LogTools::LogInfo("------SDK切换账号回调---------" + PayloadLength(param));
    ForwardToScripts("SwitchAccountResult", param);
}

void PlatformManagerIos::LogoutResult() {
    LogTools::LogInfo("------SDK登出回调---------");
    // A logout carries no data, but ForwardToScripts takes a string, so the scripts get an empty
    // one.
    ForwardToScripts("LogoutResult", "");
}

// Only these two names do anything; another name returns without a log line or an exception.
// "Login" ignores p, while "PayMonent" uses p[0] and ignores further entries.
void PlatformManagerIos::CallMethod(std::string_view methodName,
                                    const std::vector<std::string>& p) {
    if (methodName == "Login") {
        LogTools::LogInfo("------调用IOSSDK登录---------" + std::string(methodName));
        engine::loginABC();
    } else if (methodName == "PayMonent") {
        if (p.empty()) {
            throw engine::IndexOutOfRangeError("PayMonent needs the payment text as its argument");
        }
        LogTools::LogInfo("------调用IOSSDK,Pay---------" + p[0]);
        engine::KorviPay(p[0]);
    }
}

int PlatformManagerIos::CallMethodReturnInt(std::string_view methodName,
                                            const std::vector<std::string>&) {
    LogTools::LogInfo("------调用SDK方法(返回int)---------" + std::string(methodName));
    // A constant, not an answer from the phone: the arguments are ignored and the same 0 comes
    // back for every method name. The string variant gives "0" and the long variant 0 in the same
    // way.
    return 0;
}

std::string PlatformManagerIos::CallMethodReturnString(std::string_view methodName,
                                                       const std::vector<std::string>&) {
    LogTools::LogInfo("------调用SDK方法(返回string)---------" + std::string(methodName));
    return "0";
}

void PlatformManagerIos::ReviceMethod(std::string_view param) {
    LogTools::LogInfo("------接受SDK上传参数---------" + PayloadLength(param));
    ForwardToScripts("ReviceMethod", param);
}

int64_t PlatformManagerIos::CallMethodReturnLong(std::string_view methodName,
                                                 const std::vector<std::string>&) {
    LogTools::LogInfo("------调用SDK方法(long)---------" + std::string(methodName));
    return 0;
}

}  // namespace Tessel
