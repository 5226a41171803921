#pragma once

#include <string>

namespace lua {

class State;

// Annotation stubs (---@class, ---@field, ---@param, ---@return) for everything registered on
// the state, for script editors and language servers. Made from the registration itself.
std::string EmitAnnotations(const State& state);

}  // namespace lua
