/*
 * Passes a recycling list's row messages on to the scripts: the constructor registers both
 * handlers, RowOf narrows the message argument to an int or throws, and ScrollCellIndex hands the
 * row to the script side with the list's name and this cell's object.
 */
#include "script/scroll_index_callback.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "util/util.h"

namespace Tessel {
namespace {

int RowOf(const engine::MessageArgument& argument) {
    if (const auto* value = std::get_if<long long>(&argument)) {
        if (*value >= std::numeric_limits<int>::min() &&
            *value <= std::numeric_limits<int>::max()) {
            return static_cast<int>(*value);
        }
    } else if (const auto* number = std::get_if<double>(&argument)) {
        // Range is tested before the cast, since converting a double outside int is undefined. 3.0
        // gives row 3; 3.5 and NaN fail the first test and reach the throw.
        if (std::trunc(*number) == *number && *number >= std::numeric_limits<int>::min() &&
            *number <= std::numeric_limits<int>::max()) {
            return static_cast<int>(*number);
        }
    }
    throw engine::ArgumentError("ScrollCellIndex needs an integer row index");
}

}  // namespace

ScrollIndexCallback::ScrollIndexCallback() {
    ListenMessage("ScrollCellIndex", [this](const engine::MessageArgument& argument) {
        ScrollCellIndex(RowOf(argument));
    });
    ListenMessage("ScrollCellReturn",
                  [this](const engine::MessageArgument&) { ScrollCellReturn(); });
}

void ScrollIndexCallback::ScrollCellIndex(int idx) {
    if (luaCallbackCtrl.empty()) {
        return;
    }
    Util::CallMethod("Game", "GetCtrlCellDisplay", luaCallbackCtrl, idx, &GetGameObject());
}

}  // namespace Tessel
