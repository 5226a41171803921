#pragma once

#include <span>
#include <string_view>

namespace Tessel {

// The script host's own Lua scripts (script/lua/*.lua), built into the program. Each is also
// looked up through the script reader first, so a script bundle can carry newer copies.
struct BaseScript {
    std::string_view name;  // read as name + ".lua" ("tessel_event")
    std::string_view text;
};

// In the order they run.
std::span<const BaseScript> BaseScripts();

}  // namespace Tessel
