/*
 * Finds Lua scripts, as plain files or as text assets in enciphered bundles, and feeds them to a
 * Lua state. After InstallSearcher, a require goes from Searcher through LoadModule to the
 * installed reader's virtual ReadFile; RunFile makes the same read and runs the result at once.
 * Both reach the reader through g_reader, so a LuaLoader must exist first. Plain-file mode also
 * needs its search paths added, and bundle mode needs AddBundle to have registered the bundle with
 * the key "lua".
 */
#include "script/lua_loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/assets/asset_bundle.h"
#include "engine/core/ascii.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "engine/core/text_asset.h"
#include "frame/app_const.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/state.h"
#include "resources/resource_manager.h"
#include "util/encrypt_utils.h"
#include "util/util.h"

namespace Tessel {
namespace {

// Not owned. LuaLoader's constructor sets it, and the base destructor clears it only if it still
// points at the dying reader, so destroying an older reader leaves a newer one installed.
LuaFileUtils* g_reader = nullptr;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The part must not be empty, or find would match it at the same position forever. The search
// resumes at the cut, so later occurrences go too.
void EraseAll(std::string& text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

std::string ReadError(std::string_view fileName) {
    return "cannot open " + std::string(fileName) + ": No such file or directory";
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Loads the module chunk for `require`; pushes the loader or an error message. Kept apart from
// the Lua entry point so no C++ object is alive when lua_error unwinds.
bool LoadModule(lua_State* L, const std::string& name, std::string& error) {
    std::string path = name;
    // Every dot is replaced, so a module is named without its extension: "Game.lua" would be read
    // as "Game/lua".
    std::replace(path.begin(), path.end(), '.', '/');
    std::optional<std::vector<uint8_t>> bytes;
    // A C++ exception must not travel through the Lua frames that called the searcher, so a failed
    // read becomes a message instead.
    try {
        if (LuaFileUtils* reader = LuaFileUtils::Instance()) {
            bytes = reader->ReadFile(path);
        }
    } catch (const std::exception& e) {
        error = "cannot read " + path + ": " + e.what();
        return false;
    }
    if (!bytes) {
        error = ReadError(path);
        return false;
    }
    // The leading "@" marks the chunk name as a file name, so Lua's messages start with
    // Game.lua:3: instead of quoting the source text.
    const std::string chunk = "@" + LuaFileUtils::ChunkName(path);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                        chunk.c_str()) != 0) {
        // Lua leaves the compile message on the stack. It is copied before the pop, after which
        // Lua may free it, and the stack returns to its former height.
        error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// On success the compiled chunk stays on the stack and is returned as the loader that require
// calls. On failure this raises an error, which ends the require without trying the searchers
// after it.
int Searcher(lua_State* L) {
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    bool loaded = false;
    {
        std::string error;
        loaded = LoadModule(L, std::string(name, length), error);
        if (!loaded) {
            lua_pushlstring(L, error.data(), error.size());
        }
    }
    if (!loaded) {
        return lua_error(L);
    }
    return 1;
}

}  // namespace

LuaFileUtils::LuaFileUtils() = default;

LuaFileUtils::~LuaFileUtils() {
    if (g_reader == this) {
        g_reader = nullptr;
    }
}

LuaFileUtils* LuaFileUtils::Instance() {
    return g_reader;
}

void LuaFileUtils::AddSearchPath(std::string path) {
    // Trailing separators are dropped so that "scripts/" and "scripts" count as one folder below.
    // A lone "/" is kept.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    if (std::find(m_searchPaths.begin(), m_searchPaths.end(), path) == m_searchPaths.end()) {
        m_searchPaths.push_back(std::move(path));
    }
}

std::shared_ptr<engine::AssetBundle> LuaFileUtils::GetBundle(std::string_view key) const {
    auto found = zipMap.find(key);
    return found == zipMap.end() ? nullptr : found->second;
}

std::optional<std::string> LuaFileUtils::FindFile(const std::string& fileName) const {
    std::string name = fileName;
    if (!EndsWith(name, ".lua")) {
        name += ".lua";
    }
    std::error_code ec;
    for (const std::string& folder : m_searchPaths) {
        std::string path = folder + "/" + name;
        if (std::filesystem::is_regular_file(path, ec)) {
            return path;
        }
    }
    if (std::filesystem::path(name).is_absolute() && std::filesystem::is_regular_file(name, ec)) {
        return name;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> LuaFileUtils::ReadFile(const std::string& fileName) {
    if (std::optional<std::string> path = FindFile(fileName)) {
        return ReadWholeFile(*path);
    }
    return std::nullopt;
}

void LuaFileUtils::InstallSearcher(lua::State& state) {
    lua_State* L = state.Raw();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    // Right after the preload searcher: scripts never reach the file-system searchers, which
    // would run files from the working folder.
    const int count = static_cast<int>(lua_objlen(L, -1));
    // Moves entries from the end so none is overwritten before it is copied: with four loaders, 4
    // goes to 5, 3 to 4 and 2 to 3, which frees slot 2.
    for (int i = count; i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, &Searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}

std::vector<lua::Value> LuaFileUtils::RunFile(lua::State& state, const std::string& fileName) {
    LuaFileUtils* reader = Instance();
    std::optional<std::vector<uint8_t>> bytes = reader ? reader->ReadFile(fileName) : std::nullopt;
    if (!bytes) {
        throw lua::Error(ReadError(fileName));
    }
    return state.Run(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     ChunkName(fileName));
}

std::string LuaFileUtils::ChunkName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    std::string name(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    if (!EndsWith(name, ".lua")) {
        name += ".lua";
    }
    return name;
}

LuaLoader::LuaLoader() {
    g_reader = this;
    beZip = AppConst::LuaBundleMode;
}

std::string LuaLoader::AssetName(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    std::string name(slash != std::string_view::npos && slash > 0 ? fileName.substr(slash + 1)
                                                                  : fileName);
    if (!EndsWith(name, ".lua")) {
        name += ".lua";
    }
    return name + ".bytes";
}

std::optional<std::vector<uint8_t>> LuaLoader::ReadFile(const std::string& fileName) {
    if (!beZip) {
        return LuaFileUtils::ReadFile(fileName);
    }
    std::shared_ptr<engine::AssetBundle> bundle = GetBundle("lua");
    if (!bundle) {
        return std::nullopt;
    }
    // Only the base name counts, so "Logic/Game" and "UI/Game" reach the same asset; script names
    // must be unique across folders.
    std::shared_ptr<engine::TextAsset> text =
        bundle->LoadAsset<engine::TextAsset>(AssetName(fileName));
    if (!text) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(text->Bytes().begin(), text->Bytes().end());
}

void LuaLoader::AddBundle(const std::string& bundleName) {
    const std::string path = Util::DataPath() + engine::LowerAscii(bundleName);
    std::error_code ec;
    // Checked before the key is loaded, so a bundle that is not there needs no key resource.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return;
    }
    std::shared_ptr<engine::TextAsset> keyText = engine::Resources::LoadText(AppConst::KeyFile);
    if (!keyText) {
        throw ScriptBundleError("script bundle " + bundleName + ": the key resource \"" +
                                std::string(AppConst::KeyFile) + "\" is missing");
    }
    std::optional<std::vector<uint8_t>> enciphered = ReadWholeFile(path);
    if (!enciphered) {
        throw ScriptBundleError("script bundle " + bundleName + " cannot be read");
    }
    std::vector<uint8_t> plain;
    try {
        plain = EncryptUtils::DESDecrypt(*enciphered, keyText->Text(), keyText->Text());
    } catch (const CryptoError& error) {
        throw ScriptBundleError("script bundle " + bundleName +
                                " cannot be deciphered with the key: " + error.what());
    }
    // For example, "lua/lua_Game.assetpack" becomes "lua_Game" and then "lua_game". The parts are
    // erased before lower-casing, so they match only in this exact case.
    std::string key = bundleName;
    EraseAll(key, "lua/");
    EraseAll(key, ".assetpack");
    key = engine::LowerAscii(key);

    // May run twice, so it copies the deciphered bytes instead of moving them.
    auto open = [&] {
        try {
            return engine::AssetBundle::LoadFromMemory(std::string(plain.begin(), plain.end()));
        } catch (const engine::ArgumentError&) {
            // Passed on unwrapped so the handler below can tell a refused open, which may be
            // retried, from other failures.
            throw;
        } catch (const std::exception& error) {
            throw ScriptBundleError("script bundle " + bundleName +
                                    " is not an asset bundle after deciphering: " + error.what());
        }
    };
    std::shared_ptr<engine::AssetBundle> bundle;
    try {
        bundle = open();
    } catch (const engine::ArgumentError& error) {
        // The same bundle registered again: it can open only once the earlier one is closed.
        auto earlier = zipMap.find(key);
        if (earlier == zipMap.end()) {
            throw ScriptBundleError("script bundle " + bundleName + ": " + error.what());
        }
        earlier->second->Unload(false);
        zipMap.erase(earlier);
        bundle = open();
    }
    if (!bundle) {
        throw ScriptBundleError("script bundle " + bundleName + " did not open");
    }
    // An entry is still here when the first open succeeded although the key was taken. The old
    // bundle is unloaded before its pointer is replaced.
    auto earlier = zipMap.find(key);
    if (earlier != zipMap.end()) {
        earlier->second->Unload(false);
    }
    zipMap.insert_or_assign(key, std::move(bundle));
}

ResourceManager* LuaLoader::resMgr() {
    if (!m_resMgr) {
        m_resMgr = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    }
    // Yields null when the stored object is not a ResourceManager.
    return dynamic_cast<ResourceManager*>(m_resMgr.Get());
}

}  // namespace Tessel
