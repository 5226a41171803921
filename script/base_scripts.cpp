#include "script/base_scripts.h"

namespace Tessel {
namespace {

// Generated at configure time from script/lua/*.lua.
constexpr BaseScript kScripts[] = {
#include "script/base_scripts.inc"
};

}  // namespace

std::span<const BaseScript> BaseScripts() {
    return kScripts;
}

}  // namespace Tessel
