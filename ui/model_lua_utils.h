#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lua/function.h"

namespace Tessel {

// Hands taps on character models to the scripts: script functions registered under keys of the
// caller's choice, each called with the names of the drawables a tap hit. One instance lives for
// the whole process; registrations last until they are removed.
class ModelLuaUtils {
  public:
    // The instance, made on the first call; every call writes an engine log line.
    static ModelLuaUtils* GetInstance();

    // Without a key or a function nothing happens; otherwise the function replaces what the key
    // held.
    void registerTouchCallback(const std::optional<std::string>& str, lua::Function func);
    // With both a key and a function, removes the key's entry whatever function it holds.
    void unRegisterTouchCallback(const std::optional<std::string>& str, lua::Function func);
    // Calls every registered function once, by key order, with one argument: the names as a
    // string array. Functions registered or removed by a call take effect from the next tap;
    // a function whose Lua state has closed is skipped. A function that raises does not keep
    // the others from their call: the first error is raised again once all have been called,
    // the later ones are logged.
    void touchCallback(const std::vector<std::string>& jointName);

    std::map<std::string, lua::Function> callBackFunctions;

  private:
    ModelLuaUtils() = default;
};

}  // namespace Tessel
