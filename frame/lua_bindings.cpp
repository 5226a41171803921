#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "frame/app_const.h"
#include "frame/base.h"
#include "frame/default_pack_config.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/lua_helper.h"
#include "frame/message.h"
#include "frame/shell_types.h"
#include "frame/version_utils.h"
#include "lua/class.h"
#include "lua/state.h"
#include "net/network_manager.h"
#include "platform/platform_manager.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/catalogue.h"
#include "script/timer_manager.h"

namespace Tessel {

namespace {

void RegisterFrameClasses(lua::State& state) {
    // The managers reach scripts as these bases until their own classes are registered.
    lua::Class<Base>(state, "Base").Base<engine::Behaviour>();
    lua::Class<Manager>(state, "Manager").Base<Base>();
    lua::Class<View>(state, "View").Base<Base>().Function("OnMessage", &View::OnMessage);
}

void RegisterAppConst(lua::State& state) {
    lua::Class<AppConst>(state, "Tessel.AppConst")
        .StaticFunction("HotFixPathss", &AppConst::HotFixPathss)
        .Constant("AppLanguage", AppConst::AppLanguage)
        .Constant("AppName", AppConst::AppName)
        .Constant("AppPrefix", AppConst::AppPrefix)
        .Constant("AssetDir", AppConst::AssetDir)
        .StaticProperty("ConfigUrl", &AppConst::ConfigUrl)
        .Constant("ExtName", AppConst::ExtName)
        .StaticProperty("FrameworkRoot", &AppConst::FrameworkRoot)
        .StaticProperty("HotFixName", &AppConst::HotFixName, &AppConst::SetHotFixName)
        .StaticProperty("HotFixPath", &AppConst::HotFixPath)
        .StaticProperty("HttpURL", &AppConst::HttpURL, &AppConst::SetHttpURL)
        .Constant("KeyFile", AppConst::KeyFile)
        .Constant("LuaTempDir", AppConst::LuaTempDir)
        .StaticProperty("TCPSocketAddress", &AppConst::TCPSocketAddress,
                        &AppConst::SetTCPSocketAddress)
        .StaticProperty("TCPSocketPort", &AppConst::TCPSocketPort, &AppConst::SetTCPSocketPort);
}

void RegisterPackConfig(lua::State& state) {
    // The configuration is a process-wide instance the class owns; the handle scripts get does
    // not own it.
    lua::Class<DefaultPackConfig>(state, "DefaultPackConfig")
        .StaticFunction("getIns",
                        [] {
                            DefaultPackConfig& ins = DefaultPackConfig::getIns();
                            return std::shared_ptr<DefaultPackConfig>(&ins,
                                                                      [](DefaultPackConfig*) {});
                        })
        .Function("SaveCurVersion", &DefaultPackConfig::SaveCurVersion)
        .Function("GetCurResVersion", &DefaultPackConfig::GetCurResVersion)
        .Function("InitOutInfo", &DefaultPackConfig::InitOutInfo)
        .Property("ApkVer", &DefaultPackConfig::ApkVer)
        .Property("ChannelId", &DefaultPackConfig::ChannelId)
        .Property("GetTcpIp", &DefaultPackConfig::GetTcpIp, &DefaultPackConfig::SetGetTcpIp)
        .Property("GetTcpPort", &DefaultPackConfig::GetTcpPort, &DefaultPackConfig::SetGetTcpPort)
        .Property("HTTPURL", &DefaultPackConfig::HTTPURL)
        .Property("IPSERVER", &DefaultPackConfig::IPSERVER)
        .Property("RESURL", &DefaultPackConfig::RESURL)
        .Property("ResVer", &DefaultPackConfig::ResVer)
        .Property("TCPIP", &DefaultPackConfig::TCPIP)
        .Property("TCPPORT", &DefaultPackConfig::TCPPORT)
        .Property("sdResVer", &DefaultPackConfig::sdResVer);
}

void RegisterVersionUtils(lua::State& state) {
    // VersionInfo is not a script class: versions travel as their text.
    lua::Class<VersionUtils>(state, "VersionUtils")
        .StaticFunction("GetLastVersion",
                        []() -> std::optional<std::string> {
                            std::optional<VersionInfo> last = VersionUtils::GetLastVersion();
                            if (!last) {
                                return std::nullopt;
                            }
                            return last->GetFolderName();
                        })
        .StaticFunction("CreateCurVersion", &VersionUtils::CreateCurVersion)
        .StaticFunction("GetCurrentVersionStr", &VersionUtils::GetCurrentVersionStr)
        .StaticFunction("SetCurrentVersion", &VersionUtils::SetCurrentVersion)
        .StaticFunction(
            "GetVersionList",
            [](const std::vector<std::string>& versionList, std::string_view curVersion,
               std::string_view toVersion) {
                std::vector<std::string> names;
                for (const VersionInfo& info : VersionUtils::GetVersionList(
                         std::span<const std::string>(versionList), curVersion, toVersion)) {
                    names.push_back(info.GetFolderName());
                }
                return names;
            })
        .StaticFunction("CompareVersion", &VersionUtils::CompareVersion);
}

void RegisterLuaHelper(lua::State& state) {
    lua::Class<LuaHelper>(state, "Tessel.LuaHelper")
        // Shell types are not script objects: a known name comes back as its full name.
        .StaticFunction("GetType",
                        [](std::string_view classname) -> std::optional<std::string> {
                            const ShellType* type = LuaHelper::GetType(classname);
                            if (!type) {
                                return std::nullopt;
                            }
                            return type->fullName;
                        })
        .StaticFunction("GetGameManager", &LuaHelper::GetGameManager)
        .StaticFunction("GetResManager", &LuaHelper::GetResManager)
        .StaticFunction("GetNetManager", &LuaHelper::GetNetManager)
        .StaticFunction("GetTimerManager", &LuaHelper::GetTimerManager)
        .StaticFunction("GetSceneManager", &LuaHelper::GetSceneManager)
        .StaticFunction("GetPlatformManager", &LuaHelper::GetPlatformManager)
        .StaticFunction("GetObjectPoolManager", &LuaHelper::GetObjectPoolManager)
        .StaticFunction("GetLoadingManager", &LuaHelper::GetLoadingManager)
        .StaticFunction("OnCallLuaFunc", &LuaHelper::OnCallLuaFunc)
        .StaticFunction("OnJsonCallFunc", &LuaHelper::OnJsonCallFunc);
}

}  // namespace

void RegisterFrameBindings(lua::State& state) {
    RegisterFrameClasses(state);
    RegisterAppConst(state);
    RegisterPackConfig(state);
    RegisterVersionUtils(state);
    RegisterLuaHelper(state);
}

}  // namespace Tessel
