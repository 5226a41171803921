// The binding layer against the bare LuaJIT C API: a bound member call, a call into Lua through
// a function handle, and handing an object to a script. Each pair does the same work, so the
// ratio of their times is the binding's overhead.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "lua/class.h"
#include "lua/function.h"
#include "lua/state.h"

namespace {

constexpr int kCallsPerRun = 1000;

// A packet-like writer: big-endian ints into a fixed ring, so no run ever grows a buffer.
class Packet {
  public:
    void writeInt(int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes[m_position++ & (m_bytes.size() - 1)] = static_cast<uint8_t>(bits >> shift);
        }
    }
    int32_t Position() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }

  private:
    std::array<uint8_t, 1024> m_bytes{};
    int32_t m_position = 0;
};

// The same class bound through a member pointer kept at run time, as callers that cannot name
// the function at compile time do.
class PointerPacket : public Packet {};

int RawWriteInt(lua_State* L) {
    auto* packet = *static_cast<Packet**>(luaL_checkudata(L, 1, "RawPacket"));
    packet->writeInt(static_cast<int32_t>(luaL_checkinteger(L, 2)));
    return 0;
}

int RawWriteIntUnchecked(lua_State* L) {
    auto* packet = *static_cast<Packet**>(lua_touserdata(L, 1));
    packet->writeInt(static_cast<int32_t>(lua_tointeger(L, 2)));
    return 0;
}

Packet g_rawPacket;

// A raw userdata holding a pointer, with the methods in its metatable's __index table.
void RegisterRaw(lua::State& state, lua_CFunction writeInt) {
    lua_State* L = state.Raw();
    luaL_newmetatable(L, "RawPacket");
    lua_newtable(L);
    lua_pushcfunction(L, writeInt);
    lua_setfield(L, -2, "writeInt");
    lua_setfield(L, -2, "__index");
    lua_settop(L, 0);
    *static_cast<Packet**>(lua_newuserdata(L, sizeof(Packet*))) = &g_rawPacket;
    luaL_getmetatable(L, "RawPacket");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "packet");
}

// The same raw userdata behind a Lua __index function of the shape a class with properties
// needs (methods first, then property getters): the floor for such classes.
void RegisterRawWithIndexFunction(lua::State& state) {
    RegisterRaw(state, RawWriteInt);
    state.Run(
        "local rawget, methods = rawget, getmetatable(packet).__index\n"
        "local getters = {Position = function() return 0 end}\n"
        "getmetatable(packet).__index = function(self, key)\n"
        "  local method = rawget(methods, key)\n"
        "  if method ~= nil then return method end\n"
        "  local get = getters[key]\n"
        "  if get ~= nil then return get(self) end\n"
        "  return nil\n"
        "end\n",
        "index.lua");
}

// As the shell binds its classes: member functions fixed at compile time, and a property.
void RegisterBound(lua::State& state) {
    lua::Class<Packet>(state, "Packet")
        .Function<&Packet::writeInt>("writeInt")
        .Property<&Packet::Position, &Packet::SetPosition>("Position");
    lua::Class<PointerPacket>(state, "PointerPacket")
        .Function("writeInt", &PointerPacket::writeInt)
        .Property("Position", &PointerPacket::Position, &PointerPacket::SetPosition);
}

void RunWriteLoop(benchmark::State& bench, lua::State& state) {
    state.Run("function loop(n) local p = packet for i = 1, n do p:writeInt(i) end end",
              "loop.lua");
    const lua::Function loop = state.GetFunction("loop");
    for (auto _ : bench) {
        loop.Call(kCallsPerRun);
    }
    bench.SetItemsProcessed(bench.iterations() * kCallsPerRun);
}

void BM_RawMemberCall(benchmark::State& bench) {
    lua::State state;
    RegisterRaw(state, RawWriteInt);
    RunWriteLoop(bench, state);
}
BENCHMARK(BM_RawMemberCall);

void BM_RawMemberCallUnchecked(benchmark::State& bench) {
    lua::State state;
    RegisterRaw(state, RawWriteIntUnchecked);
    RunWriteLoop(bench, state);
}
BENCHMARK(BM_RawMemberCallUnchecked);

void BM_RawMemberCallIndexFunction(benchmark::State& bench) {
    lua::State state;
    RegisterRawWithIndexFunction(state);
    RunWriteLoop(bench, state);
}
BENCHMARK(BM_RawMemberCallIndexFunction);

void BM_BoundMemberCall(benchmark::State& bench) {
    lua::State state;
    RegisterBound(state);
    state.SetGlobal("packet", std::make_shared<Packet>());
    RunWriteLoop(bench, state);
}
BENCHMARK(BM_BoundMemberCall);

void BM_BoundMemberCallThroughPointer(benchmark::State& bench) {
    lua::State state;
    RegisterBound(state);
    state.SetGlobal("packet", std::make_shared<PointerPacket>());
    RunWriteLoop(bench, state);
}
BENCHMARK(BM_BoundMemberCallThroughPointer);

constexpr const char* kAdd = "return function(a, b) return a + b end";

// A message handler that keeps a traceback, as every protected call from C++ has.
int RawTracebackHandler(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

// Calls the adding function through the raw API, pushing `handler` below it first unless it is
// nil.
void RunRawAdd(benchmark::State& bench, lua_CFunction handler) {
    lua::State state;
    lua_State* L = state.Raw();
    luaL_loadstring(L, kAdd);
    lua_call(L, 0, 1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    int handlerRef = LUA_NOREF;
    if (handler) {
        lua_pushcfunction(L, handler);
        handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_settop(L, 0);
    double sum = 0;
    for (auto _ : bench) {
        if (handler) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        if (lua_pcall(L, 2, 1, handler ? -4 : 0) != 0) {
            bench.SkipWithError(lua_tostring(L, -1));
            break;
        }
        sum += lua_tonumber(L, -1);
        lua_settop(L, 0);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_RawPcall(benchmark::State& bench) {
    RunRawAdd(bench, nullptr);
}
BENCHMARK(BM_RawPcall);

void BM_RawPcallWithHandler(benchmark::State& bench) {
    RunRawAdd(bench, RawTracebackHandler);
}
BENCHMARK(BM_RawPcallWithHandler);

void BM_FunctionCall(benchmark::State& bench) {
    lua::State state;
    const lua::Function add = state.Run(kAdd, "add.lua").at(0).AsFunction();
    double sum = 0;
    for (auto _ : bench) {
        sum += add.Call<double>(1, 2);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FunctionCall);

int RawReturnUserdata(lua_State* L) {
    *static_cast<Packet**>(lua_newuserdata(L, sizeof(Packet*))) = &g_rawPacket;
    luaL_getmetatable(L, "RawPacket");
    lua_setmetatable(L, -2);
    return 1;
}

class Mover : public engine::Behaviour {};

struct Returns {
    static inline Mover* mover = nullptr;
    static inline std::shared_ptr<Packet> packet;
    static Mover* GetMover() { return mover; }
    static std::shared_ptr<Packet> GetPacket() { return packet; }
};

void RunReturnLoop(benchmark::State& bench, lua::State& state) {
    state.Run("function loop(n) local get = get for i = 1, n do local o = get() end end",
              "loop.lua");
    const lua::Function loop = state.GetFunction("loop");
    for (auto _ : bench) {
        loop.Call(kCallsPerRun);
    }
    bench.SetItemsProcessed(bench.iterations() * kCallsPerRun);
}

void BM_RawReturnUserdata(benchmark::State& bench) {
    lua::State state;
    RegisterRaw(state, RawWriteInt);
    lua_register(state.Raw(), "get", RawReturnUserdata);
    RunReturnLoop(bench, state);
}
BENCHMARK(BM_RawReturnUserdata);

void BM_ReturnEngineObject(benchmark::State& bench) {
    engine::EngineOptions options;
    options.manualClock = true;
    options.application.persistentDataPath =
        (std::filesystem::temp_directory_path() / "tessel-lua-bench").string();
    engine::Engine engine(options);
    Returns::mover = engine::GameObject::Create("mover")->AddComponent<Mover>();
    lua::State state;
    lua::Class<Mover>(state, "Mover");
    lua::Class<Returns>(state, "Returns").StaticFunction("GetMover", &Returns::GetMover);
    state.Run("get = Returns.GetMover", "get.lua");
    RunReturnLoop(bench, state);
}
BENCHMARK(BM_ReturnEngineObject);

void BM_ReturnSharedObject(benchmark::State& bench) {
    Returns::packet = std::make_shared<Packet>();
    lua::State state;
    RegisterBound(state);
    lua::Class<Returns>(state, "Returns").StaticFunction("GetPacket", &Returns::GetPacket);
    state.Run("get = Returns.GetPacket", "get.lua");
    RunReturnLoop(bench, state);
    Returns::packet.reset();
}
BENCHMARK(BM_ReturnSharedObject);

}  // namespace
