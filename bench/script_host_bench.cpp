// The script host's calls into Lua and its reads from the enciphered script bundle.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/state.h"
#include "script/lua_loader.h"
#include "script/lua_manager.h"
#include "tests/support/temp_dir.h"
#include "util/encrypt_utils.h"
#include "util/util.h"

namespace {

// One key serves twice: the host finds it in the package's Resources/econfig.txt, and DESEncrypt
// below takes it for both of its last two arguments. It has eight characters, the length of a DES
// key.
constexpr const char* kKey = "b3nchK3y";

// A running engine with the script host registered, in temporary package and data folders.
class Host {
  public:
    Host() {
        // In place before the engine and the manager exist, so neither can look for it too early.
        m_package.Write("Resources/econfig.txt", kKey);
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.packagePath = m_package.Path();
        options.application.persistentDataPath = m_data.Path();
        m_engine = std::make_unique<engine::Engine>(options);
        Tessel::AppFacade::Reset();
        engine::GameObject::Create("GameManager");
        Tessel::AppFacade::Instance().AddManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
        m_host =
            Tessel::AppFacade::Instance().GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    }
    ~Host() {
        // The facade is dropped while the engine still runs. The folders go last, as members are
        // destroyed after this body.
        Tessel::AppFacade::Reset();
        m_engine.reset();
    }
    Tessel::LuaManager& Manager() { return *m_host; }

  private:
    // Declared ahead of m_engine, so the folders outlive the engine even if the constructor throws
    // halfway.
    tessel_test::TempDir m_package, m_data;
    std::unique_ptr<engine::Engine> m_engine;
    // Borrowed from the facade, so it must not be used after the facade is reset.
    Tessel::LuaManager* m_host = nullptr;
};

// As the shell's own callers call: the arguments go straight onto the Lua stack.
void BM_CallMethod(benchmark::State& state) {
    Host host;
    host.Manager().GetState()->Run("Bench = {} function Bench.Add(a, b) return a + b end", "bench");
    for (auto _ : state) {
        Tessel::Util::CallMethod("Bench", "Add", 1.0, 2.0);
    }
}
BENCHMARK(BM_CallMethod);

// As scripts call it: an argument array of values.
void BM_CallMethodValues(benchmark::State& state) {
    Host host;
    host.Manager().GetState()->Run("Bench = {} function Bench.Add(a, b) return a + b end", "bench");
    // Built once outside the loop, so the timing leaves out filling the vector.
    const std::vector<lua::Value> args{lua::Value(1.0), lua::Value(2.0)};
    for (auto _ : state) {
        Tessel::Util::CallMethod("Bench", "Add", args);
    }
}
BENCHMARK(BM_CallMethodValues);

// The baseline for the two benchmarks above: the same Lua function called through the plain C API,
// with the global and its field looked up in each pass as well.
void BM_RawPcall(benchmark::State& state) {
    Host host;
    lua_State* L = host.Manager().GetState()->Raw();
    luaL_dostring(L, "Bench = {} function Bench.Add(a, b) return a + b end");
    for (auto _ : state) {
        lua_getglobal(L, "Bench");
        lua_getfield(L, -1, "Add");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        // The stack holds the table, the function and two numbers here. A successful call takes
        // the last three and returns nothing, so popping one value removes the table and the stack
        // is level for the next pass.
        lua_pcall(L, 2, 0, 0);
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_RawPcall);

void BM_DoFile200KBFromEncipheredBundle(benchmark::State& state) {
    Host host;
    std::string script = "Big = {}\n";
    // Stops at the first size of 204,800 bytes or more. The index makes each function name
    // distinct, so no definition replaces another: 3 gives "function Big.f3(x) return x * 3 + 1
    // end".
    for (int i = 0; script.size() < 200 * 1024; ++i) {
        script += "function Big.f" + std::to_string(i) + "(x) return x * " + std::to_string(i) +
                  " + 1 end\n";
    }
    engine::AssetBundleWriter writer("lua/lua.assetpack");
    writer.AddText("Big.lua.bytes", script);
    std::string plain = writer.ToBytes();
    auto sealed = Tessel::EncryptUtils::DESEncrypt(
        {reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}, kKey, kKey);
    std::string path = Tessel::Util::DataPath() + "lua/lua.assetpack";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // AddBundle is called.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()),
               static_cast<std::streamsize>(sealed.size()));
    host.Manager().GetLoader()->AddBundle("lua/lua.assetpack");
    for (auto _ : state) {
        host.Manager().DoFile("Big");
    }
    // Counts the plain script's bytes, not those of the enciphered file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_DoFile200KBFromEncipheredBundle)->Unit(benchmark::kMillisecond);

}  // namespace
