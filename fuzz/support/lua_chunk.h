#pragma once

#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace tessel_fuzz {

// A fresh LuaJIT state with the standard libraries and one module opened (as the scripts get
// it), used for one input: `chunk` runs with `arguments` as its varargs. Errors inside the chunk
// are the chunk's business; the chunk failing to run at all stops the fuzz run.
void RunLuaChunk(int (*openModule)(lua_State*), std::string_view chunk,
                 const std::vector<std::string>& arguments);

}  // namespace tessel_fuzz
