#include "ui/model_lua_utils.h"

#include <exception>
#include <utility>

#include "engine/core/debug.h"

namespace Tessel {

ModelLuaUtils* ModelLuaUtils::GetInstance() {
    static ModelLuaUtils* instance = new ModelLuaUtils;  // lives past static destruction
    engine::Debug::Log("ModelLuaUtils.GetInstance");
    return instance;
}

void ModelLuaUtils::registerTouchCallback(const std::optional<std::string>& str,
                                          lua::Function func) {
    if (!str || !func) {
        return;
    }
    callBackFunctions[*str] = std::move(func);
}

void ModelLuaUtils::unRegisterTouchCallback(const std::optional<std::string>& str,
                                            lua::Function func) {
    if (!str || !func) {
        return;
    }
    callBackFunctions.erase(*str);
}

void ModelLuaUtils::touchCallback(const std::vector<std::string>& jointName) {
    // A call may change the registrations: this tap goes to those registered when it came.
    const std::map<std::string, lua::Function> functions = callBackFunctions;
    std::exception_ptr first;
    for (const auto& [key, function] : functions) {
        if (!function.IsValid()) {
            continue;
        }
        try {
            function.Call(jointName);
        } catch (const std::exception& error) {
            // The first goes to the caller; the ones after it are not lost either.
            if (!first) {
                first = std::current_exception();
            } else {
                engine::Debug::LogException("ModelLuaUtils.touchCallback '" + key +
                                            "': " + error.what());
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

}  // namespace Tessel
