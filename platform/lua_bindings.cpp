#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/base.h"
#include "lua/class.h"
#include "lua/state.h"
#include "platform/platform_manager.h"
#include "platform/platform_manager_android.h"
#include "platform/platform_manager_ios.h"
#include "script/catalogue.h"

namespace Tessel {

void RegisterPlatformBindings(lua::State& state) {
    using P = PlatformManager;
    lua::Class<P>(state, "Tessel.PlatformManager")
        .Base<Manager>()
        .Function("InitChannelId", &P::InitChannelId)
        .Function("LoginResult", &P::LoginResult)
        .Function("PayResult", &P::PayResult)
        .Function("SwitchAccountResult", &P::SwitchAccountResult)
        .Function("LogoutResult", &P::LogoutResult)
        .Function("GetChannelId", &P::GetChannelId)
        .Function("getAppVer", &P::getAppVer)
        .Function("getResVer", &P::getResVer)
        .Function("getUA", &P::getUA)
        .Function("getDeviceToken", &P::getDeviceToken)
        .Function("CallMethod", &P::CallMethod)
        .Function("CallMethodReturnInt", &P::CallMethodReturnInt)
        .Function("CallMethodReturnString", &P::CallMethodReturnString)
        .Function("ReviceMethod", &P::ReviceMethod)
        .Function("CallMethodReturnLong", &P::CallMethodReturnLong)
        .Function("copyAssetRes", &P::copyAssetRes)
        .Function("copyObbRes", &P::copyObbRes)
        .Function("getIMEI", &P::getIMEI)
        .Field("game_channel_id", &P::game_channel_id);

    // The variants are registered by name so that an object of one shows the PlatformManager
    // functions: left unregistered, it would show the deepest registered engine class instead
    // (Behaviour is as deep as PlatformManager and registered first).
    lua::Class<PlatformManagerAndroid>(state, "Tessel.PlatformManagerAndroid").Base<P>();
    lua::Class<PlatformManagerIos>(state, "Tessel.PlatformManagerIos").Base<P>();
}

}  // namespace Tessel
