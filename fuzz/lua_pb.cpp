// The scripts' `pb` module over what the servers send: a schema set (a serialized
// FileDescriptorSet) loaded, then a message of one of its types decoded and encoded again.
// Input: a 16-bit big-endian length, that many bytes of schema set, a type choice byte and the
// message bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/lua_chunk.h"
#include "script/pb_module.h"

namespace {

constexpr const char* kChunk = R"(
    local set, message, pick = ...
    pcall(pb.load, set)
    local types = pb.types()
    if #types == 0 then return end
    local name = types[string.byte(pick .. "\0") % #types + 1]
    local decoded, value = pcall(pb.decode, name, message)
    if decoded then
        local encoded, bytes = pcall(pb.encode, name, value)
        if encoded then pcall(pb.decode, name, bytes) end
    end
    pb.clear()
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    std::vector<uint8_t> set = in.Take(in.Integer<uint16_t>());
    std::vector<uint8_t> pick = in.Take(1);
    std::vector<uint8_t> message = in.Rest();
    tessel_fuzz::RunLuaChunk(
        luaopen_pb, kChunk,
        {std::string(set.begin(), set.end()), std::string(message.begin(), message.end()),
         std::string(pick.begin(), pick.end())});
    return 0;
}
