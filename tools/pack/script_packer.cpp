/*
 * Turns folders of Lua scripts into one enciphered asset bundle. PlanScripts does the work in
 * memory: it gathers the scripts, checks names and syntax, adds the built-in scripts a game does
 * not replace, then serialises the bundle and enciphers it with DES. PackScripts wraps it for a
 * single output file: it checks the target path, reads the key, and commits the result only after
 * the plan has succeeded.
 */
#include <lua.hpp>

#include <map>
#include <memory>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/ascii.h"
#include "script/base_scripts.h"
#include "tools/pack/plans.h"
#include "tools/pack/source_tree.h"
#include "util/encrypt_utils.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

constexpr size_t kKeySize = 8;  // DES: the key text is the key and the IV

// A script that does not compile would only fail on the phone, when it is first required.
void CheckSyntax(const std::string& bytes, const std::string& shownPath) {
    // The state is closed on each way out. The error message below belongs to the state, but
    // PackError copies it before the state goes.
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    if (!state) {
        throw PackError("cannot start Lua to check the scripts");
    }
    // In Lua a chunk name starting with "@" is a file name, so syntax errors are reported with the
    // path and line.
    std::string chunk = "@" + shownPath;
    // Loading compiles the chunk without running it, so no script code is executed during the
    // build.
    if (luaL_loadbuffer(state.get(), bytes.data(), bytes.size(), chunk.c_str()) != 0) {
        const char* message = lua_tostring(state.get(), -1);
        throw PackError(message ? message : shownPath + ": does not compile");
    }
}

}  // namespace

std::string ReadKeyText(const fs::path& keyFile) {
    std::string key = ReadWhole(keyFile);
    if (key.size() != kKeySize) {
        // The size only: the text itself is a secret of the build.
        throw PackError(keyFile.string() + ": the key text must be exactly 8 bytes, not " +
                        std::to_string(key.size()) + " (a line break at the end counts)");
    }
    return key;
}

ScriptPlan PlanScripts(const std::vector<fs::path>& sources, std::string_view keyText) {
    if (sources.empty()) {
        throw PackError("no script folder given");
    }
    // The script host finds a script by its base name alone, ASCII case ignored.
    std::map<std::string, std::pair<std::string, std::string>> scripts;  // key → name, path
    // Keyed by the name as spelled, unlike the lower-case keys above; the order of this map is the
    // order of the assets in the bundle and the report.
    std::map<std::string, std::string> bytesByName;
    for (const fs::path& source : sources) {
        RequireFolder(source, "the script folder");
        for (const std::string& path : ListFiles(source)) {
            std::string shown = (source / path).string();
            // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole
            // path is the file name.
            std::string fileName = path.substr(path.rfind('/') + 1);
            if (!engine::LowerAscii(fileName).ends_with(".lua")) {
                throw PackError(shown + ": not a Lua script (script folders hold only .lua files)");
            }
            // The last four characters are the extension in whatever case: ui/Main.LUA becomes
            // Main.lua.bytes, with the key main.lua.bytes.
            std::string name = fileName.substr(0, fileName.size() - 4) + ".lua.bytes";
            // A failed emplace leaves the earlier entry in place, so taken still holds the path of
            // the first script for the message. Thus a/Main.lua and b/main.lua collide, even
            // across source folders.
            auto [taken, fresh] = scripts.emplace(engine::LowerAscii(name), std::pair{name, shown});
            if (!fresh) {
                throw PackError(taken->second.second + " and " + shown + " share the base name '" +
                                fileName + "', and scripts are found by base name alone");
            }
            std::string bytes = ReadWhole(source / path);
            CheckSyntax(bytes, shown);
            bytesByName.emplace(name, std::move(bytes));
        }
    }
    // This has to come before the built-in scripts are added, or the map would not show that the
    // folders were empty.
    if (bytesByName.empty()) {
        throw PackError("no Lua scripts in the script folders");
    }
    // Every bundle carries the script host's own scripts; a game's copy of one wins.
    for (const BaseScript& base : BaseScripts()) {
        std::string name = std::string(base.name) + ".lua.bytes";
        // The emplace fails when the game has a script of that name in any ASCII case, and the
        // built-in text is then left out.
        if (scripts.emplace(engine::LowerAscii(name), std::pair{name, std::string("(built in)")})
                .second) {
            bytesByName.emplace(name, std::string(base.text));
        }
    }

    engine::AssetBundleWriter writer{std::string(kScriptBundle)};
    ScriptPlan plan;
    // The texts are moved into the writer, so bytesByName holds only usable names after this loop.
    for (auto& [name, bytes] : bytesByName) {
        writer.AddText(name, std::move(bytes));
        plan.report.assets.push_back(name);
    }
    std::string plain = writer.ToBytes();
    std::vector<uint8_t> sealed;
    try {
        sealed = EncryptUtils::DESEncrypt(
            {reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}, keyText, keyText);
    } catch (const CryptoError& error) {
        throw PackError(std::string("cannot encipher the script bundle: ") + error.what());
    }
    plan.bytes.assign(sealed.begin(), sealed.end());
    plan.report.bytes = plan.bytes.size();
    return plan;
}

ScriptsReport PackScripts(const std::vector<std::string>& sources, const std::string& keyFile,
                          const std::string& out) {
    fs::path target(out);
    if (target.filename().empty()) {
        throw PackError("the script bundle's path " + out + " names no file");
    }
    std::vector<fs::path> folders(sources.begin(), sources.end());
    for (const fs::path& folder : folders) {
        // A bundle written into a script folder would be picked up as input by the next run, and
        // PlanScripts refuses files that are not .lua.
        if (LiesIn(target, folder)) {
            throw PackError("the script bundle " + out + " must not lie inside the script folder " +
                            folder.string());
        }
    }
    std::string key = ReadKeyText(keyFile);
    ScriptPlan plan = PlanScripts(folders, key);
    OutputSet files;
    files.Add(target.filename().string(), std::move(plan.bytes));
    // A bare file name has an empty parent path, which stands for the current folder.
    files.Commit(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    return plan.report;
}

}  // namespace Tessel::pack
