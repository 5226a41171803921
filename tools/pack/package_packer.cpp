/*
 * Builds a whole application package from one game source tree. The required resources are found
 * and checked first; then resource files, fallback fonts, bundles and the script bundle are
 * gathered in one in-memory OutputSet, which a single Commit at the end writes out. Each file
 * bound for StreamingAssets is hashed on its way into the set, and files.txt is made from those
 * hashes, so it has to be added last.
 */
#include <array>
#include <charconv>
#include <optional>

#include "engine/assets/font.h"
#include "frame/build_settings.h"
#include "tools/pack/plans.h"
#include "tools/pack/source_tree.h"
#include "util/util.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

// Where the client finds a packaged resource of this name: the name itself, or the name with one
// of the engine's text-asset extensions, in this order.
std::optional<fs::path> FindResource(const fs::path& resources, std::string_view name) {
    // The empty extension comes first, so when both config and config.txt exist the bare name is
    // taken.
    constexpr std::array<std::string_view, 7> kExtensions{"",     ".txt", ".bytes", ".json",
                                                          ".xml", ".csv", ".lua"};
    // With an error code is_regular_file does not throw: a candidate that cannot be examined
    // counts as absent and the next extension is tried.
    std::error_code error;
    for (std::string_view extension : kExtensions) {
        fs::path candidate = resources / (std::string(name) + std::string(extension));
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

fs::path RequireResource(const fs::path& resources, std::string_view name, std::string_view role) {
    auto file = FindResource(resources, name);
    if (!file) {
        throw PackError(resources.string() + " has no resource '" + std::string(name) + "' (" +
                        std::string(role) + ", for example " + std::string(name) + ".txt)");
    }
    return *file;
}

// The client splits "config" at CR LF pairs only, so a file saved with bare line feeds gives it
// just its first key: check it the way the client reads it.
void CheckConfig(const fs::path& file) {
    std::string text = ReadWhole(file);
    // An optional tells a missing key from an empty value: "CHANNEL_ID=" passes the check for
    // missing keys. A key given twice keeps its last value.
    std::optional<std::string> channel, apk, res;
    // The last line may lack its CR LF; start then becomes size + 1, which ends the loop. Text
    // that ends in CR LF gives one more empty line, which is skipped.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find("\r\n", start);
        std::string_view line = std::string_view(text).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() + 1 : end + 2;
        size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view rest = line.substr(equals + 1);
        // The value stops at a second equals sign. If CHANNEL_ID=5 and APK_VERSION=1 are joined by
        // a bare line feed, they form one line with the key CHANNEL_ID, and APK_VERSION stays
        // unset.
        std::string value(rest.substr(0, rest.find('=')));
        if (key == "CHANNEL_ID") {
            channel = value;
        } else if (key == "APK_VERSION") {
            apk = value;
        } else if (key == "RES_VERSION") {
            res = value;
        }
    }
    for (auto [key, value] : {std::pair{"CHANNEL_ID", &channel}, std::pair{"APK_VERSION", &apk},
                              std::pair{"RES_VERSION", &res}}) {
        if (!*value) {
            throw PackError(file.string() + ": " + key +
                            " is missing (the client reads lines ending in CR LF)");
        }
    }
    int version = 0;
    auto [end, error] = std::from_chars(res->data(), res->data() + res->size(), version);
    // The whole value has to be consumed and fit an int: "12" passes, while "1.2", "12 ", "-3" and
    // "3000000000" are refused.
    if (res->empty() || error != std::errc() || end != res->data() + res->size() || version < 0) {
        throw PackError(file.string() + ": RES_VERSION '" + *res + "' is not a decimal number");
    }
}

}  // namespace

AllReport PackAll(const std::string& sourceText, const std::string& outText,
                  const std::vector<std::string>& extraScripts) {
    fs::path source(sourceText);
    fs::path out(outText);
    RequireFolder(source, "the game's source folder");
    fs::path resources = source / "Resources";
    fs::path assets = source / "Assets";
    fs::path lua = source / "Lua";
    fs::path description = source / "bundles.json";
    RequireFolder(resources, "the resource folder");
    RequireFolder(lua, "the script folder");
    std::error_code error;
    // Assets is optional, unlike Resources and Lua; its absence is passed on to PlanBundles as an
    // empty path.
    bool hasAssets = fs::exists(assets, error);

    std::vector<fs::path> scriptFolders{lua};
    scriptFolders.insert(scriptFolders.end(), extraScripts.begin(), extraScripts.end());
    std::vector<fs::path> inputs = scriptFolders;
    inputs.push_back(resources);
    inputs.push_back(assets);
    // The package's two folders are replaced whole, so no input may lie in them or they in it.
    for (const char* owned : {"Resources", "StreamingAssets"}) {
        // The test runs both ways because either folder may hold the other. With the same folder
        // as source and output, for example, the package's Resources would be the input Resources,
        // and replacing it would destroy the source.
        for (const fs::path& input : inputs) {
            if (LiesIn(out / owned, input) || LiesIn(input, out / owned)) {
                throw PackError("the package's " + (out / owned).string() + " and the input " +
                                input.string() + " lie in one another");
            }
        }
    }

    // The settings are loaded only to prove that they can be; the result is dropped, and the file
    // itself is packed with the other resources below.
    fs::path settings = RequireResource(resources, "settings", "the build settings");
    try {
        BuildSettings::LoadFile(settings.string());
    } catch (const std::exception& error) {
        throw PackError(settings.string() + ": " + error.what());
    }
    CheckConfig(RequireResource(resources, "config", "channel and versions"));
    std::string key =
        ReadKeyText(RequireResource(resources, "econfig", "the script bundle's key text"));

    AllReport report;
    OutputSet files;
    for (const std::string& path : ListFiles(resources)) {
        files.Add("Resources/" + path, ReadWhole(resources / path));
        ++report.resources;
    }
    // The engine's fallback fonts, from the system's Debian packages, unless the game brings its
    // own copies.
    for (const engine::Font::FallbackFile& font : engine::Font::FallbackFiles()) {
        std::string packaged = "Resources/Fonts/" + std::string(font.fileName);
        // This relies on the game's resources being in the set already. A game file at
        // Resources/Fonts/ with the same name keeps its place, and the system copy is neither
        // needed nor counted.
        if (files.Files().contains(packaged)) {
            continue;
        }
        fs::path system(font.systemPath);
        if (!fs::is_regular_file(system, error)) {
            throw PackError("the fallback font " + system.string() +
                            " is missing (scripts/install-deps installs it)");
        }
        files.Add(packaged, ReadWhole(system));
        ++report.fonts;
    }

    BundlePlan bundles = PlanBundles(hasAssets ? assets : fs::path(),
                                     fs::exists(description, error) ? description : fs::path());
    ScriptPlan scripts = PlanScripts(scriptFolders, key);
    report.bundles = std::move(bundles.report);
    report.scripts = std::move(scripts.report);

    std::map<std::string, std::string> hashes;
    // The hash is keyed by the path below StreamingAssets, while the set takes the path below the
    // package: lua/lua.assetpack is stored as StreamingAssets/lua/lua.assetpack. The bytes are
    // hashed before they are moved away.
    auto addStreaming = [&](const std::string& path, std::string bytes) {
        hashes.emplace(path, Util::md5(bytes));
        files.Add(std::string(kManifestBundle) + "/" + path, std::move(bytes));
    };
    for (const auto& [name, bytes] : bundles.files.Files()) {
        addStreaming(name, bytes);
    }
    addStreaming(std::string(kScriptBundle), std::move(scripts.bytes));
    // The list text is computed before addStreaming runs, so it covers the bundles and the script
    // bundle added above. Anything added to StreamingAssets after this line would be missing from
    // the list.
    addStreaming(std::string(kFileList), FileListText(hashes));
    // The call above also put files.txt itself into hashes, hence the one taken off.
    report.listed = hashes.size() - 1;

    files.Commit(out, {"Resources", std::string(kManifestBundle)});
    return report;
}

}  // namespace Tessel::pack
