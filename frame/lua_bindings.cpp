/*
 * Publishes the shell's C++ classes to a Lua state under the names scripts use.
 * RegisterFrameBindings is the way in: it passes the state to one helper per group, and the
 * helpers chain functions, properties and constants onto lua::Class builders. Where a C++
 * signature has no script form, such as a routine, a VersionInfo, a ShellType or a notification's
 * std::any, a lambda turns it into texts, numbers or tables. The state receives all registrations
 * and nothing is stored here, so base classes have to be registered through the same state as the
 * classes that name them.
 */
#include <any>
#include <map>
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
#include "frame/thread_manager.h"
#include "frame/update_utils.h"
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

// The order follows the inheritance: Base comes first, then Manager and View, which both name it
// as their base. These script names carry no "Tessel." prefix, unlike those of the managers
// registered later.
void RegisterFrameClasses(lua::State& state) {
    lua::Class<Base>(state, "Base").Base<engine::Behaviour>();
    lua::Class<Manager>(state, "Manager").Base<Base>();
    lua::Class<View>(state, "View").Base<Base>().Function<&View::OnMessage>("OnMessage");
}

// Constant hands over the value at registration, while StaticProperty hands over accessor
// functions, so a later change of HttpURL is seen by scripts. Entries with a second accessor can
// also be set from a script: HotFixName, HttpURL, TCPSocketAddress and TCPSocketPort. HotFixPathss
// is bound as a function, so scripts have to call it, unlike the property HotFixPath.
void RegisterAppConst(lua::State& state) {
    lua::Class<AppConst>(state, "Tessel.AppConst")
        .Constructor<>()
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

// GetTcpIp and GetTcpPort are properties despite their names, and are bound together with the
// setters SetGetTcpIp and SetGetTcpPort. TCPIP and TCPPORT are separate entries bound to members
// of their own.
void RegisterPackConfig(lua::State& state) {
    // The configuration is a process-wide instance the class owns; the handle scripts get does
    // not own it.
    lua::Class<DefaultPackConfig>(state, "DefaultPackConfig")
        .StaticFunction("getIns",
                        [] {
                            DefaultPackConfig& ins = DefaultPackConfig::getIns();
                            // The empty deleter makes dropping the last handle do nothing. With
                            // the default deleter, Lua collecting a handle would delete the
                            // instance the rest of the process still uses.
                            return std::shared_ptr<DefaultPackConfig>(&ins,
                                                                      [](DefaultPackConfig*) {});
                        })
        .Function<&DefaultPackConfig::SaveCurVersion>("SaveCurVersion")
        .Function<&DefaultPackConfig::GetCurResVersion>("GetCurResVersion")
        .Function<&DefaultPackConfig::InitOutInfo>("InitOutInfo")
        .Property<&DefaultPackConfig::ApkVer>("ApkVer")
        .Property<&DefaultPackConfig::ChannelId>("ChannelId")
        .Property<&DefaultPackConfig::GetTcpIp, &DefaultPackConfig::SetGetTcpIp>("GetTcpIp")
        .Property<&DefaultPackConfig::GetTcpPort, &DefaultPackConfig::SetGetTcpPort>("GetTcpPort")
        .Property<&DefaultPackConfig::HTTPURL>("HTTPURL")
        .Property<&DefaultPackConfig::IPSERVER>("IPSERVER")
        .Property<&DefaultPackConfig::RESURL>("RESURL")
        .Property<&DefaultPackConfig::ResVer>("ResVer")
        .Property<&DefaultPackConfig::TCPIP>("TCPIP")
        .Property<&DefaultPackConfig::TCPPORT>("TCPPORT")
        .Property<&DefaultPackConfig::sdResVer>("sdResVer");
}

void RegisterVersionUtils(lua::State& state) {
    // VersionInfo is not a script class: versions travel as their text.
    lua::Class<VersionUtils>(state, "VersionUtils")
        .Constructor<>()
        .StaticFunction("GetLastVersion",
                        []() -> std::optional<std::string> {
                            std::optional<VersionInfo> last = VersionUtils::GetLastVersion();
                            // No last version is passed on as an absent value, so a script can
                            // tell it from a version whose text it could compare.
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
                // The span only views versionList, which outlives the call. The names keep the
                // order GetVersionList returns, and an empty result gives an empty array rather
                // than an absent value.
                for (const VersionInfo& info : VersionUtils::GetVersionList(
                         std::span<const std::string>(versionList), curVersion, toVersion)) {
                    names.push_back(info.GetFolderName());
                }
                return names;
            })
        .StaticFunction("CompareVersion", &VersionUtils::CompareVersion);
}

void RegisterStartUp(lua::State& state) {
    // m_ObbPath and m_downObb are static data members, not accessor functions, so small lambdas
    // wrap them. A script's write changes the same variable the C++ side reads.
    lua::Class<GameManager>(state, "Tessel.GameManager")
        .Base<Manager>()
        .Function<&GameManager::ReloadWebConfig>("ReloadWebConfig")
        // Scripts cannot hold a routine: the call starts the check on the start-up driver.
        .Function("LoadWebConfig",
                  [](GameManager& self) { self.StartCoroutine(self.LoadWebConfig()); })
        .Function<&GameManager::CheckExtractResource>("CheckExtractResource")
        .Function<&GameManager::CheckUpdate>("CheckUpdate")
        .Function<&GameManager::StartUpdateResource>("StartUpdateResource")
        .Function<&GameManager::OnResourceInited>("OnResourceInited")
        .StaticProperty(
            "m_ObbPath", [] { return GameManager::m_ObbPath; },
            [](std::string path) { GameManager::m_ObbPath = std::move(path); })
        .StaticProperty(
            "m_downObb", [] { return GameManager::m_downObb; },
            [](bool on) { GameManager::m_downObb = on; });

    // Scripts get the progress and panel calls only. The methods that open dialogs, ReadDisplay
    // and the button getters are not bound.
    lua::Class<LoadingManager>(state, "Tessel.LoadingManager")
        .Base<Manager>()
        .Function<&LoadingManager::OnMessage>("OnMessage")
        .Function<&LoadingManager::SetProgress>("SetProgress")
        .Function<&LoadingManager::SetProgressDownLoad>("SetProgressDownLoad")
        .Function<&LoadingManager::SetProgressText>("SetProgressText")
        .Function<&LoadingManager::Show>("Show")
        .Function<&LoadingManager::DestroyLoadingGO>("DestroyLoadingGO")
        .Function<&LoadingManager::GetPanelObject>("GetPanelObject");

    // A work item is its key and its text parameters; the receiver gets a notification's name
    // and its parameter (a text, an array of numbers, or nil).
    lua::Class<ThreadManager>(state, "Tessel.ThreadManager")
        .Base<Manager>()
        .Function("AddEvent", [](ThreadManager& self, std::string key,
                                 std::vector<std::string> params, lua::Function func) {
            // Key and parameters were taken by value, so their texts can be moved into the event.
            // The parameters keep their order, and an empty list leaves evParams empty.
            ThreadEvent ev{std::move(key), {}};
            for (std::string& param : params) {
                ev.evParams.emplace_back(std::move(param));
            }
            // Without a Lua function the receiver stays empty, so AddEvent gets an empty Receiver
            // rather than a wrapper around an unset function.
            ThreadManager::Receiver receiver;
            if (func) {
                // The function is captured by copy because the receiver is moved into AddEvent and
                // can outlive this call; a reference to the parameter would dangle.
                receiver = [func](const NotiData& data) {
                    // The pointer form of any_cast gives null on a mismatch instead of throwing,
                    // and it matches the exact type only: a const char* payload is not taken for a
                    // std::string.
                    if (const auto* text = std::any_cast<std::string>(&data.evParam)) {
                        func.Call(data.evName, *text);
                    } else if (const auto* values =
                                   std::any_cast<std::vector<float>>(&data.evParam)) {
                        // The floats are widened to double, the number type on the Lua side. 0.5f
                        // arrives as exactly 0.5, but 0.1f arrives as about 0.10000000149, so
                        // scripts should not compare such values for equality.
                        func.Call(data.evName, std::vector<double>(values->begin(), values->end()));
                    } else {
                        // A payload of another type, a single float for example, also ends here:
                        // the script gets the name, and the value is dropped.
                        func.Call(data.evName);
                    }
                };
            }
            self.AddEvent(std::move(ev), std::move(receiver));
        });

    // The parsed answer of the last version check, read-only; archives come as tables.
    lua::Class<UpdateUtils>(state, "Tessel.UpdateUtils")
        .StaticProperty("IsUpdate", [] { return UpdateUtils::getIns().IsUpdate(); })
        .StaticProperty("AppUrl", [] { return UpdateUtils::getIns().AppUrl(); })
        .StaticProperty("TolFileSize", [] { return UpdateUtils::getIns().TolFileSize(); })
        .StaticProperty("Vers", [] {
            // The list is built anew on each read from copies of the entries, so a script that
            // changes a table does not change UpdateUtils. Code that loops over the archives
            // should read Vers once and keep the result.
            std::vector<std::map<std::string, lua::Value>> vers;
            for (const verSt& entry : UpdateUtils::getIns().Vers()) {
                vers.push_back({{"fileSize", entry.fileSize},
                                {"url", entry.url},
                                {"ver", entry.ver},
                                {"fileName", entry.fileName}});
            }
            return vers;
        });
}

void RegisterLuaHelper(lua::State& state) {
    // LuaHelper's constructor is deleted, so it is bound with static functions alone and scripts
    // never hold an instance.
    lua::Class<LuaHelper>(state, "Tessel.LuaHelper")
        // Shell types are not script objects: a known name comes back as its full name.
        .StaticFunction("GetType",
                        [](std::string_view classname) -> std::optional<std::string> {
                            const ShellType* type = LuaHelper::GetType(classname);
                            if (!type) {
                                // The look-up needs the exact full name: "Tessel.Main" comes back
                                // as itself, while "Main" gives an absent value.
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

// RegisterFrameClasses has to stay ahead of RegisterStartUp, which names Manager as the base of
// GameManager, LoadingManager and ThreadManager. The remaining helpers name no base class, so
// their order among themselves does not depend on inheritance.
void RegisterFrameBindings(lua::State& state) {
    RegisterFrameClasses(state);
    RegisterAppConst(state);
    RegisterPackConfig(state);
    RegisterVersionUtils(state);
    RegisterStartUp(state);
    RegisterLuaHelper(state);
}

}  // namespace Tessel
