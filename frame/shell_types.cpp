/*
 * Keeps the table of the program's own classes that can be looked up by full name. MakeTypes fills
 * it through two templates: ComponentType adds a function that attaches the class to a game
 * object, and Plain leaves that function empty. ShellTypes::All builds the table on first use, and
 * Find searches it.
 */
#include "frame/shell_types.h"

#include "engine/core/game_object.h"
#include "frame/app_const.h"
#include "frame/base.h"
#include "frame/default_pack_config.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/main.h"
#include "frame/thread_manager.h"
#include "net/network_manager.h"
#include "platform/platform_manager_android.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/lua_behaviour.h"
#include "script/lua_event_trigger.h"
#include "script/lua_manager.h"
#include "script/scroll_index_callback.h"
#include "script/timer_manager.h"
#include "ui/adaptation_utli.h"
#include "ui/bone_follower_graphic.h"
#include "ui/max_ratio_ui_canvas.h"
#include "ui/set_child_scale.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/ui_adaptive_fill.h"
#include "ui/ui_ratio_scale.h"
#include "util/read_file_stream.h"
#include "util/util.h"

namespace Tessel {
namespace {

// For classes that are not attached to objects. The empty function marks this, so a caller has to
// test it before calling.
template <class T>
ShellType Plain(std::string fullName) {
    return {std::move(fullName), typeid(T), {}};
}

// The lambda captures nothing; T is fixed when the template is instantiated, which lets a class
// chosen by text at run time still reach the typed AddComponent.
template <class T>
ShellType ComponentType(std::string fullName) {
    return {std::move(fullName), typeid(T), [](engine::GameObject& object) -> engine::Component* {
                return object.AddComponent<T>();
            }};
}

// The names are written by hand and some lack "Tessel.", so a new class needs its own line here,
// with the exact text that callers will use.
std::vector<ShellType> MakeTypes() {
    return {
        ComponentType<Manager>("Manager"),
        ComponentType<View>("View"),
        ComponentType<Main>("Tessel.Main"),
        Plain<AppConst>("Tessel.AppConst"),
        Plain<DefaultPackConfig>("DefaultPackConfig"),
        Plain<Util>("Tessel.Util"),
        Plain<ReadFileStream>("ReadFileStream"),
        ComponentType<LuaManager>("Tessel.LuaManager"),
        ComponentType<TimerManager>("Tessel.TimerManager"),
        ComponentType<LuaBehaviour>("Tessel.LuaBehaviour"),
        ComponentType<LuaEventTrigger>("LuaEventTrigger"),
        ComponentType<ScrollIndexCallback>("ScrollIndexCallback"),
        ComponentType<NetworkManager>("Tessel.NetworkManager"),
        ComponentType<ResourceManager>("Tessel.ResourceManager"),
        ComponentType<ThreadManager>("Tessel.ThreadManager"),
        ComponentType<ObjectPoolManager>("Tessel.ObjectPoolManager"),
        ComponentType<PlatformManagerAndroid>("Tessel.PlatformManagerAndroid"),
        ComponentType<SceneManager>("Tessel.SceneManager"),
        ComponentType<LoadingManager>("Tessel.LoadingManager"),
        ComponentType<GameManager>("Tessel.GameManager"),
        ComponentType<UIAdaptiveFill>("UIAdaptiveFill"),
        ComponentType<UIRatioScale>("UIRatioScale"),
        ComponentType<SetChildScale>("SetChildScale"),
        ComponentType<AdaptationUtli>("AdaptationUtli"),
        ComponentType<MaxAspectUICanvas>("MaxAspectUICanvas"),
        ComponentType<SkeletonSkinChangeUtil>("SkeletonSkinChangeUtil"),
        ComponentType<BoneFollowerGraphic>("BoneFollowerGraphic"),
    };
}

}  // namespace

// The local static is built once, on the first call, and is never changed afterwards, so pointers
// into it stay valid until the program exits.
const std::vector<ShellType>& ShellTypes::All() {
    static const std::vector<ShellType> types = MakeTypes();
    return types;
}

// Compares whole names, case included, from front to back, so the first of two equal names would
// win. An empty or unknown name gives null.
const ShellType* ShellTypes::Find(std::string_view fullName) {
    for (const auto& type : All()) {
        if (type.fullName == fullName) {
            return &type;
        }
    }
    return nullptr;
}

}  // namespace Tessel
