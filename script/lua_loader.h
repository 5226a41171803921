#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class AssetBundle;
}
namespace lua {
class State;
class Value;
}  // namespace lua

namespace Tessel {

class ResourceManager;

// A script bundle that exists but cannot be deciphered or opened. Nothing of it is registered.
class ScriptBundleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The script-file reader the Lua state consults for every script it loads: `DoFile`, the entry
// file and every `require` of a module that is not loaded yet. One reader is installed per
// process; the newest one created wins.
class LuaFileUtils {
  public:
    LuaFileUtils();
    virtual ~LuaFileUtils();
    LuaFileUtils(const LuaFileUtils&) = delete;
    LuaFileUtils& operator=(const LuaFileUtils&) = delete;

    // The installed reader, or null.
    static LuaFileUtils* Instance();

    // true: scripts come from the registered script bundles; false: plain files on the search
    // paths.
    bool beZip = false;

    // A folder (full path) searched in plain-file mode, in the order added.
    void AddSearchPath(std::string path);
    const std::vector<std::string>& SearchPaths() const { return m_searchPaths; }

    // The script bundle registered under `key`, or null.
    std::shared_ptr<engine::AssetBundle> GetBundle(std::string_view key) const;
    const std::map<std::string, std::shared_ptr<engine::AssetBundle>, std::less<>>& Bundles()
        const {
        return zipMap;
    }

    // The script's bytes, or nothing when it cannot be found.
    virtual std::optional<std::vector<uint8_t>> ReadFile(const std::string& fileName);
    // Plain-file mode: the first search-path file for the name (".lua" appended unless present).
    std::optional<std::string> FindFile(const std::string& fileName) const;

    // Makes `require` read modules through the installed reader ("Logic.Game" is read as
    // "Logic/Game"). A module the reader cannot find raises the read error of RunFile.
    static void InstallSearcher(lua::State& state);
    // Reads `fileName` through the installed reader and runs it. An unreadable file throws
    // lua::Error "cannot open {fileName}: No such file or directory".
    static std::vector<lua::Value> RunFile(lua::State& state, const std::string& fileName);
    // The chunk name a script is shown under in messages: its base name with ".lua".
    static std::string ChunkName(std::string_view fileName);

  protected:
    std::map<std::string, std::shared_ptr<engine::AssetBundle>, std::less<>> zipMap;

  private:
    std::vector<std::string> m_searchPaths;
};

// The shell's reader: scripts come from the enciphered script bundle lua/lua.assetpack in the
// data folder, looked up by base name ("Logic/Game" is the text asset Game.lua.bytes).
class LuaLoader : public LuaFileUtils {
  public:
    // Installs itself as the process-wide reader and switches on bundle mode.
    LuaLoader();

    // Deciphers and registers the script bundle at data folder + `bundleName` (lower-cased),
    // under the name less "lua/" and ".assetpack". A missing file is skipped; one that does not
    // decipher or open throws ScriptBundleError and leaves the registered bundles as they were.
    void AddBundle(const std::string& bundleName);

    std::optional<std::vector<uint8_t>> ReadFile(const std::string& fileName) override;

    // The asset-bundle manager, looked up the first time and kept while it lives.
    ResourceManager* resMgr();

    // The asset name a script is read as: the part after the last "/", ".lua" added unless
    // present, then ".bytes".
    static std::string AssetName(std::string_view fileName);

  private:
    engine::Ref<engine::Object> m_resMgr;
};

}  // namespace Tessel
