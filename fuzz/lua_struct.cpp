// The scripts' `struct` module over binary strings from the network and files: a format and
// data from the input, then size, unpack (from a chosen start) and a pack of what came out.
// Input: a start byte, a 16-bit length, that many bytes of format, and the data.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/lua_chunk.h"
#include "script/struct_module.h"

namespace {

constexpr const char* kChunk = R"(
    local fmt, data, start = ...
    pcall(struct.size, fmt)
    local function gather(...) return select("#", ...), {...} end
    local count, results = gather(pcall(struct.unpack, fmt, data, string.byte(start .. "\1")))
    if results[1] then
        pcall(struct.pack, fmt, unpack(results, 2, count - 1))
    end
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    std::vector<uint8_t> start = in.Take(1);
    std::vector<uint8_t> format = in.Take(in.Integer<uint16_t>() % 256);
    std::vector<uint8_t> bytes = in.Rest();
    tessel_fuzz::RunLuaChunk(
        luaopen_struct, kChunk,
        {std::string(format.begin(), format.end()), std::string(bytes.begin(), bytes.end()),
         std::string(start.begin(), start.end())});
    return 0;
}
