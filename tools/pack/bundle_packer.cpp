/*
 * Turns a tree of asset files into bundle files and a manifest, then writes them out. Each folder
 * that directly holds files becomes one bundle: the tree is first sorted into bundles of typed
 * assets, then the optional dependency description is checked against those bundle names, and last
 * each asset is validated and added to its bundle's writer. The map of bundles links these steps,
 * so the sources must be read before the description. Refusals are thrown as PackError, and
 * nothing is committed to the output folder until the whole plan stands.
 */
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/font.h"
#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/core/ascii.h"
#include "engine/core/errors.h"
#include "engine/model/character_model.h"
#include "engine/skeleton/skeleton_asset.h"
#include "tools/pack/plans.h"
#include "tools/pack/source_tree.h"
#include "util/game_utils.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

using engine::AssetType;
using engine::Json;

// AssetKindOf tries the rows in order and takes the first match. It lowers the file name but not
// the suffix, so a suffix written with a capital letter would match nothing.
struct KindRow {
    std::string_view suffix;
    AssetType type;
};

// Compound suffixes come first: they win over the plain ".json" of text assets.
constexpr std::array<KindRow, 19> kKinds{{
    {".skel.json", AssetType::SkeletonAsset},
    {".atlas.json", AssetType::SkeletonAsset},
    {".sprite.json", AssetType::Sprite},
    {".shader.json", AssetType::Shader},
    {".mat.json", AssetType::Material},
    {".prefab.json", AssetType::ObjectTemplate},
    {".scene.json", AssetType::Scene},
    {".controller.json", AssetType::AnimatorController},
    {".data.json", AssetType::Data},
    {".model.json", AssetType::CharacterModel},
    {".png", AssetType::Texture2D},
    {".ttf", AssetType::Font},
    {".otf", AssetType::Font},
    {".txt", AssetType::Text},
    {".bytes", AssetType::Text},
    {".json", AssetType::Text},
    {".csv", AssetType::Text},
    {".lua", AssetType::Text},
    {".xml", AssetType::Text},
}};

// The asset-bundle manager loads everything of these bundles as text, whatever the caller asks
// for, so anything stored under another type could never be found.
constexpr std::string_view kConfigBundlePrefix = "art_config_";

// The name stays as GetFileName returned it; comparisons lower both sides first. In a config
// bundle the type is Text whatever the suffix says.
struct SourceAsset {
    std::string path;  // the file, below the source folder
    std::string name;
    AssetType type;
};

// An empty folder marks an entry ReadSources has just created. Atlases stay out of the assets, so
// they are neither counted nor added on their own.
struct SourceBundle {
    std::string folder;
    std::vector<SourceAsset> assets;
    // Skeleton atlases by lower-case name: each goes into the skeleton of the same name.
    std::map<std::string, std::string> atlases;
};

// Must agree with the atlas row of kKinds; if the two differed, an atlas would be listed as a
// skeleton of its own.
constexpr std::string_view kSkeletonAtlasSuffix = ".atlas.json";

// Tells an atlas from a skeleton, since both have the type SkeletonAsset. "Hero.Atlas.JSON" is
// lowered first and so counts as an atlas.
bool IsSkeletonAtlas(std::string_view path) {
    return engine::LowerAscii(path).ends_with(kSkeletonAtlasSuffix);
}

// A skeleton and its atlas become one asset; the atlas pages are textures of the folder, read
// here so that a region outside its page fails the build rather than the game.
void AddSkeleton(engine::AssetBundleWriter& writer, const SourceAsset& asset,
                 const SourceBundle& bundle, std::string bytes) {
    const std::string& path = asset.path;
    auto atlasFile = bundle.atlases.find(engine::LowerAscii(asset.name));
    if (atlasFile == bundle.atlases.end()) {
        throw PackError(path + ": a skeleton needs its atlas " + asset.name +
                        std::string(kSkeletonAtlasSuffix) + " in the same folder");
    }
    Json json = Json::object();
    try {
        json["skeleton"] = engine::ParseJson(bytes, path);
        json["atlas"] = engine::ParseJson(ReadWhole(atlasFile->second), atlasFile->second);
    } catch (const engine::FormatError& error) {
        // Either of the two files may be the bad one, so this asset's path is not put in front;
        // ParseJson was given the path of the file it read.
        throw PackError(error.what());
    }
    // Finds a page among the textures of this folder, ignoring case, and decodes the real PNG
    // because checking regions needs its true size. A name that matches nothing gives null.
    auto pages = [&](std::string_view name, AssetType type) -> std::shared_ptr<engine::Object> {
        if (type != AssetType::Texture2D) {
            return nullptr;
        }
        for (const SourceAsset& other : bundle.assets) {
            if (other.type == AssetType::Texture2D &&
                engine::LowerAscii(other.name) == engine::LowerAscii(name)) {
                try {
                    return engine::Texture2D::DecodePng(other.name, ReadWhole(other.path));
                } catch (const std::exception& error) {
                    throw PackError(other.path + ": not a readable PNG (" + error.what() + ")");
                }
            }
        }
        return nullptr;
    };
    try {
        // Called for its exceptions only: the skeleton it builds is dropped, and the joined JSON
        // is what gets stored.
        engine::SkeletonAsset::FromBundleJson(asset.name, json, pages);
    } catch (const engine::FormatError& error) {
        throw PackError(path + ": " + error.what());
    }
    writer.AddJson(asset.name, AssetType::SkeletonAsset, json);
}

// ReadSources also puts this name into its duplicate key, so two types with the same name would be
// taken for one.
std::string Describe(AssetType type) {
    return std::string(engine::AssetTypeName(type));
}

// Names inside asset descriptions refer to assets of the same bundle; a reference to one that
// lies in another folder fails only when the game loads it, so it is caught here.
class References {
  public:
    // Filled from the whole folder before any of its assets is added, so a reference may point to
    // an asset that comes later in the list.
    explicit References(const SourceBundle& bundle) {
        for (const SourceAsset& asset : bundle.assets) {
            m_names.insert({engine::LowerAscii(asset.name), asset.type});
        }
    }

    void Require(const Json& name, AssetType type, const std::string& path,
                 std::string_view key) const {
        // Has to come first: get<std::string> on a number or null would throw the JSON library's
        // own error, without the file's path.
        if (!name.is_string()) {
            throw PackError(path + ": '" + std::string(key) + "' must name a " + Describe(type));
        }
        // The type is part of the key: an "icon" that exists only as a Sprite does not satisfy a
        // reference to the Texture2D "icon".
        if (!m_names.contains({engine::LowerAscii(name.get<std::string>()), type})) {
            throw PackError(path + ": the " + Describe(type) + " '" + name.get<std::string>() +
                            "' it refers to is not in its folder");
        }
    }

  private:
    std::set<std::pair<std::string, AssetType>> m_names;
};

// Tests presence only, so a null value passes. A caller that needs more checks the value itself,
// as the sprite case does through Require.
void RequireKey(const Json& json, std::string_view key, const std::string& path,
                std::string_view what) {
    if (!json.contains(key)) {
        throw PackError(path + ": " + std::string(what) + " needs '" + std::string(key) + "'");
    }
}

// The counterpart of the check in AddSkeleton, which catches a skeleton without an atlas. An atlas
// without a skeleton would otherwise drop out unnoticed, as atlases are not in the asset list.
void RefuseLoneAtlases(const SourceBundle& bundle) {
    for (const auto& [atlasName, file] : bundle.atlases) {
        const std::string& name = atlasName;
        bool used = std::any_of(bundle.assets.begin(), bundle.assets.end(), [&](const auto& asset) {
            return asset.type == AssetType::SkeletonAsset && engine::LowerAscii(asset.name) == name;
        });
        if (!used) {
            throw PackError(file + ": a skeleton atlas needs its skeleton " + name +
                            ".skel.json in the same folder");
        }
    }
}

// Works in two stages. The first switch checks, adds and returns for the types that do not go in
// as plain JSON descriptions. The rest are parsed, checked by type in the second switch and stored
// at the end, so a type named in neither is stored after the object check alone.
void AddAsset(engine::AssetBundleWriter& writer, const SourceAsset& asset, std::string bytes,
              const References& references, const SourceBundle& bundle) {
    const std::string& path = asset.path;
    switch (asset.type) {
        case AssetType::SkeletonAsset:
            AddSkeleton(writer, asset, bundle, std::move(bytes));
            return;
        case AssetType::Text:
            writer.AddText(asset.name, std::move(bytes));
            return;
        case AssetType::Texture2D:
            try {
                // Only a test, and it must run before the move below gives the bytes away. The
                // writer gets the file's own bytes, not a new encoding.
                engine::Texture2D::DecodePng(asset.name, bytes);
            } catch (const std::exception& error) {
                throw PackError(path + ": not a readable PNG (" + error.what() + ")");
            }
            writer.AddPng(asset.name, std::move(bytes));
            return;
        case AssetType::Font:
            try {
                engine::Font readable(asset.name, bytes);
            } catch (const std::exception& error) {
                throw PackError(path + ": not a readable font (" + error.what() + ")");
            }
            writer.Add(asset.name, AssetType::Font, std::move(bytes));
            return;
        case AssetType::Data:
            try {
                // Unlike images and fonts, data goes to the writer as the object read from the
                // file, not as the file's bytes.
                writer.AddData(*engine::DataAsset::Deserialize(asset.name, bytes));
            } catch (const engine::FormatError& error) {
                throw PackError(path + ": " + error.what());
            }
            return;
        default:
            break;
    }
    Json json;
    try {
        json = engine::ParseJson(bytes, path);
    } catch (const engine::FormatError& error) {
        throw PackError(error.what());
    }
    // The lookups by key below need an object; on an array they would throw the JSON library's
    // type error instead.
    if (!json.is_object()) {
        throw PackError(path + ": the description must be a JSON object");
    }
    switch (asset.type) {
        case AssetType::Sprite:
            // Comes before the lookup because json["texture"] would insert a null for a missing
            // key, and the error would then complain of its type, not its absence.
            RequireKey(json, "texture", path, "a sprite");
            references.Require(json["texture"], AssetType::Texture2D, path, "texture");
            break;
        case AssetType::Material:
            // A material may leave its shader out or set it to null. Asking contains first also
            // keeps operator[] from adding a null "shader" to the JSON that is stored below.
            if (json.contains("shader") && !json["shader"].is_null()) {
                references.Require(json["shader"], AssetType::Shader, path, "shader");
            }
            if (json.contains("textures") && json["textures"].is_object()) {
                for (const auto& [key, value] : json["textures"].items()) {
                    // A null slot is allowed; any other value must name a texture, and the slot's
                    // key appears in the error.
                    if (!value.is_null()) {
                        references.Require(value, AssetType::Texture2D, path, key);
                    }
                }
            }
            break;
        case AssetType::AnimatorController:
            try {
                engine::AnimatorController::FromJson(asset.name, json);
            } catch (const std::exception& error) {
                throw PackError(path + ": " + error.what());
            }
            break;
        case AssetType::ObjectTemplate:
            RequireKey(json, "root", path, "a template");
            break;
        case AssetType::Scene:
            RequireKey(json, "roots", path, "a scene");
            break;
        case AssetType::CharacterModel:
            // The whole description is checked here; its pages must be PNGs of the folder.
            if (json.contains("pages") && json["pages"].is_array()) {
                for (const Json& page : json["pages"]) {
                    references.Require(page, AssetType::Texture2D, path, "pages");
                }
            }
            try {
                // Every page asked for is answered with a 1x1 texture, so no PNG is decoded here.
                // The loop above has settled that the listed pages exist, and they are decoded
                // when added as assets themselves.
                engine::CharacterModel::FromJson(
                    asset.name, json, [](std::string_view name, AssetType) {
                        return std::make_shared<engine::Texture2D>(std::string(name), 1, 1);
                    });
            } catch (const std::exception& error) {
                throw PackError(path + ": " + error.what());
            }
            break;
        default:
            break;
    }
    writer.AddJson(asset.name, asset.type, json);
}

// Sorts the files by path and name in one pass, without reading the assets' contents. An empty
// source gives no bundles.
std::map<std::string, SourceBundle> ReadSources(const fs::path& source,
                                                const fs::path& description) {
    std::map<std::string, SourceBundle> bundles;
    if (source.empty()) {
        return bundles;
    }
    RequireFolder(source, "the asset folder");
    std::map<std::pair<std::string, std::string>, std::string> namesTaken;  // bundle, name+type
    std::error_code error;
    for (const std::string& path : ListFiles(source)) {
        std::string file = (source / path).string();
        // For "ui/icons/a.png" the last slash is at 8, so the folder is "ui/icons" and the file
        // name "a.png".
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            // The description may lie directly in the asset folder without being an asset. With an
            // error code, equivalent returns false instead of throwing, and the file is then
            // refused like any other at this level.
            if (!description.empty() && fs::equivalent(file, description, error)) {
                continue;
            }
            throw PackError(file + ": files must lie in a folder below " + source.string() +
                            " (a bundle is named after its folder)");
        }
        std::string folder = path.substr(0, slash);
        std::string shownFolder = (source / folder).string();
        // The bundle name is the folder's path with its separators replaced; the shell cuts its
        // data path followed by "/" out of it, which a part ending in "." could imitate.
        for (size_t end = folder.find('/'); end != std::string::npos;
             end = folder.find('/', end + 1)) {
            // For "ui./icons" the slash is at 3 and folder[2] is '.', so the folder is refused.
            if (folder[end - 1] == '.') {
                throw PackError(shownFolder + ": a folder name may not end with '.'");
            }
        }
        std::string bundleName = GameUtils::GetAbName(path);
        SourceBundle& bundle = bundles[bundleName];
        // The lookup above creates the bundle at its first file. Later files must come from the
        // same folder: two folders whose paths give one name are refused, not merged.
        if (bundle.folder.empty()) {
            bundle.folder = shownFolder;
        } else if (bundle.folder != shownFolder) {
            throw PackError("the folders " + bundle.folder + " and " + shownFolder +
                            " both make the bundle " + bundleName);
        }
        auto kind = AssetKindOf(path.substr(slash + 1));
        if (!kind) {
            throw PackError(file + ": unknown asset kind (see the table in docs/packaging.md)");
        }
        // The suffix was checked first, so a config bundle also accepts only known kinds. There
        // even an ".atlas.json" becomes Text and is not joined to a skeleton.
        AssetType type = bundleName.starts_with(kConfigBundlePrefix) ? AssetType::Text : *kind;
        std::string name = GameUtils::GetFileName(path);
        if (type == AssetType::SkeletonAsset && IsSkeletonAtlas(path)) {
            // A failed emplace leaves the earlier entry in place, which lets the message name both
            // files.
            if (!bundle.atlases.emplace(engine::LowerAscii(name), file).second) {
                throw PackError(bundle.atlases[engine::LowerAscii(name)] + " and " + file +
                                " are both the skeleton atlas '" + name + "' of " + bundleName);
            }
            continue;
        }
        // In one bundle "icon" may be both a Texture2D and a Sprite, but "Icon" and "icon" cannot
        // both be textures.
        auto [taken, fresh] = namesTaken.emplace(
            std::pair{bundleName, engine::LowerAscii(name) + "|" + Describe(type)}, file);
        if (!fresh) {
            throw PackError(taken->second + " and " + file + " are both the " + Describe(type) +
                            " '" + name + "' of " + bundleName);
        }
        bundle.assets.push_back({file, std::move(name), type});
    }
    return bundles;
}

using Dependencies = std::map<std::string, std::vector<std::string>>;

// Walks depth first from each listed bundle. Meeting one that is still on the current path closes
// a cycle; one that is done led to none and is skipped, so shared dependencies are walked once.
void RefuseCycles(const Dependencies& dependencies, const std::string& file) {
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    auto visit = [&](auto& self, const std::string& bundle) -> void {
        state[bundle] = 1;
        path.push_back(bundle);
        if (auto found = dependencies.find(bundle); found != dependencies.end()) {
            for (const std::string& next : found->second) {
                // The lookup creates a missing entry as 0, which stands for not yet visited.
                if (state[next] == 1) {
                    std::string cycle;
                    // If a needs b, b needs c and c needs b, the path is a, b, c when b turns up
                    // again. The text starts at b and reads "b -> c -> b", leaving out a.
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end();
                         ++at) {
                        cycle += *at + " -> ";
                    }
                    throw PackError(file + ": the dependencies form a cycle: " + cycle + next);
                }
                if (state[next] == 0) {
                    self(self, next);
                }
            }
        }
        path.pop_back();
        state[bundle] = 2;
    };
    for (const auto& [bundle, list] : dependencies) {
        if (state[bundle] == 0) {
            visit(visit, bundle);
        }
    }
}

// Both the keys and the listed names must be bundles that ReadSources found. A bundle the file
// leaves out gets no entry, which PlanBundles treats like an empty list.
Dependencies ReadDescription(const fs::path& description,
                             const std::map<std::string, SourceBundle>& bundles) {
    Dependencies dependencies;
    if (description.empty()) {
        return dependencies;
    }
    std::string file = description.string();
    Json json;
    try {
        json = engine::ParseJson(ReadWhole(description), file);
    } catch (const engine::FormatError& error) {
        throw PackError(std::string(error.what()));
    }
    if (!json.is_object()) {
        throw PackError(file +
                        ": must be a JSON object mapping bundle names to lists of the "
                        "bundle names they depend on");
    }
    for (const auto& [bundle, list] : json.items()) {
        if (!bundles.contains(bundle)) {
            throw PackError(file + ": '" + bundle + "' is not a bundle of the asset folder");
        }
        if (!list.is_array()) {
            throw PackError(file + ": the dependencies of '" + bundle +
                            "' must be a list of bundle names");
        }
        std::vector<std::string>& names = dependencies[bundle];
        for (const Json& entry : list) {
            if (!entry.is_string()) {
                throw PackError(file + ": the dependencies of '" + bundle +
                                "' must be a list of bundle names");
            }
            std::string name = entry.get<std::string>();
            if (!bundles.contains(name)) {
                throw PackError(file + ": '" + bundle + "' depends on '" + name +
                                "', which is not a bundle of the asset folder");
            }
            // RefuseCycles would catch this too, as "a -> a"; the check here gives the plainer
            // message.
            if (name == bundle) {
                throw PackError(file + ": '" + bundle + "' depends on itself");
            }
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                throw PackError(file + ": '" + bundle + "' lists '" + name + "' twice");
            }
            names.push_back(std::move(name));
        }
    }
    // Waits until all lists are read, since a cycle can run through entries further down the file.
    RefuseCycles(dependencies, file);
    return dependencies;
}

}  // namespace

std::optional<AssetType> AssetKindOf(std::string_view fileName) {
    std::string lower = engine::LowerAscii(fileName);
    for (const KindRow& row : kKinds) {
        // The name must be longer than the suffix, so a file called just ".json" has no kind.
        if (lower.size() > row.suffix.size() && lower.ends_with(row.suffix)) {
            return row.type;
        }
    }
    return std::nullopt;
}

// Builds all files in memory, with bundles in name order because the map is sorted. With both
// paths empty, the plan holds only the manifest bundle.
BundlePlan PlanBundles(const fs::path& source, const fs::path& description) {
    std::map<std::string, SourceBundle> bundles = ReadSources(source, description);
    Dependencies dependencies = ReadDescription(description, bundles);

    BundlePlan plan;
    std::vector<engine::AssetBundleManifest::Bundle> listed;
    for (const auto& [name, bundle] : bundles) {
        engine::AssetBundleWriter writer(name);
        std::vector<std::string> direct;
        if (auto found = dependencies.find(name); found != dependencies.end()) {
            direct = found->second;
        }
        // Only direct dependencies are recorded, in the order the description lists them.
        for (const std::string& dependency : direct) {
            writer.AddDependency(dependency);
        }
        References references(bundle);
        RefuseLoneAtlases(bundle);
        for (const SourceAsset& asset : bundle.assets) {
            AddAsset(writer, asset, ReadWhole(asset.path), references, bundle);
        }
        plan.files.Add(name, writer.ToBytes());
        plan.report.bundles.push_back({name, bundle.assets.size(), direct});
        // Atlases do not count: a folder with hero.skel.json, hero.atlas.json and hero.png adds 2.
        plan.report.assetCount += bundle.assets.size();
        // The list is moved only here, after the writer and the report have used it.
        listed.push_back({name, std::move(direct)});
    }
    // The braces matter: with parentheses this line would declare a function.
    engine::AssetBundleWriter manifest{std::string(kManifestBundle)};
    try {
        manifest.AddManifest(engine::AssetBundleManifest("AssetBundleManifest", std::move(listed)));
    } catch (const engine::ArgumentError& error) {
        throw PackError(std::string("the manifest cannot be made: ") + error.what());
    }
    plan.files.Add(std::string(kManifestBundle), manifest.ToBytes());
    return plan;
}

BundlesReport PackBundles(const std::string& source, const std::string& out,
                          const std::string& description) {
    RequireFolder(source, "the asset folder");
    // Output inside the asset folder would be read as source files by the next run.
    if (LiesIn(out, source)) {
        throw PackError("the output folder " + out + " must not lie inside the asset folder " +
                        source);
    }
    BundlePlan plan = PlanBundles(source, description);
    plan.files.Commit(out);
    return plan.report;
}

}  // namespace Tessel::pack
