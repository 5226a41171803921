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
        .Function<&P::InitChannelId>("InitChannelId")
        .Function<&P::LoginResult>("LoginResult")
        .Function<&P::PayResult>("PayResult")
        .Function<&P::SwitchAccountResult>("SwitchAccountResult")
        .Function<&P::LogoutResult>("LogoutResult")
        .Function<&P::GetChannelId>("GetChannelId")
        .Function<&P::getAppVer>("getAppVer")
        .Function<&P::getResVer>("getResVer")
        .Function<&P::getUA>("getUA")
        .Function<&P::getDeviceToken>("getDeviceToken")
        .Function<&P::CallMethod>("CallMethod")
        .Function<&P::CallMethodReturnInt>("CallMethodReturnInt")
        .Function<&P::CallMethodReturnString>("CallMethodReturnString")
        .Function<&P::ReviceMethod>("ReviceMethod")
        .Function<&P::CallMethodReturnLong>("CallMethodReturnLong")
        .Function<&P::copyAssetRes>("copyAssetRes")
        .Function<&P::copyObbRes>("copyObbRes")
        .Function<&P::getIMEI>("getIMEI")
        .Field("game_channel_id", &P::game_channel_id);

    // The variants are registered by name so that an object of one shows the PlatformManager
    // functions: left unregistered, it would show the deepest registered engine class instead
    // (Behaviour is as deep as PlatformManager and registered first).
    lua::Class<PlatformManagerAndroid>(state, "Tessel.PlatformManagerAndroid").Base<P>();
    lua::Class<PlatformManagerIos>(state, "Tessel.PlatformManagerIos").Base<P>();
}

}  // namespace Tessel
