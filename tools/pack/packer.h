#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"

// tessel-pack: the game team's build step. Every operation checks its whole input and builds its
// output in memory before anything is written, so bad input leaves the output folder as it was.
// The formats are described in docs/packaging.md.
namespace Tessel::pack {

// A problem with the input or the output, in one line for the person running the build.
class PackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The asset kind a file of a bundle folder is stored as, by the suffix of its name (ASCII case
// ignored); nullopt for a name the tool does not know.
std::optional<engine::AssetType> AssetKindOf(std::string_view fileName);

// The name of the manifest bundle and of the script bundle's file below the resource folder.
inline constexpr std::string_view kManifestBundle = "StreamingAssets";
inline constexpr std::string_view kScriptBundle = "lua/lua.assetpack";
inline constexpr std::string_view kFileList = "files.txt";

struct BundleSummary {
    std::string name;
    size_t assetCount = 0;
    std::vector<std::string> dependencies;  // direct ones, as declared
};

struct BundlesReport {
    std::vector<BundleSummary> bundles;  // in manifest order (by name)
    size_t assetCount = 0;
};

// One bundle per folder of `source` that holds files, named and filled as the asset-bundle
// manager looks them up, plus the manifest bundle; written flat into `out`. `description` (may be
// empty) names the JSON file that declares dependencies between bundles.
BundlesReport PackBundles(const std::string& source, const std::string& out,
                          const std::string& description = {});

struct ScriptsReport {
    std::vector<std::string> assets;  // asset names, sorted
    uint64_t bytes = 0;               // size of the enciphered file
};

// The script bundle from every .lua file below the `sources`, enciphered with the key text held
// by `keyFile` (exactly 8 bytes: the key and the IV), written to `out`.
ScriptsReport PackScripts(const std::vector<std::string>& sources, const std::string& keyFile,
                          const std::string& out);

struct FileListReport {
    std::string path;  // the written files.txt
    size_t files = 0;
};

// files.txt over every file below `folder` (itself excluded).
FileListReport WriteFileList(const std::string& folder);

struct UpdateOptions {
    std::string oldBuild;  // a resource folder, a package folder or a files.txt
    std::string newBuild;  // a resource folder or a package folder
    std::string settingsFile;
    std::string url;      // the archive's address; one ending in "/" gets the archive's name
    std::string version;  // the resource version reached by installing the archive
    std::string out;      // the archive; its entry is written to out + ".json"
    // A PEM Ed25519 private key; when given, the entry carries the archive's signature ("sig").
    std::string signKeyFile = {};
};

struct UpdateReport {
    std::string archive;
    std::string entry;
    std::vector<std::string> added;    // relative paths
    std::vector<std::string> changed;  // relative paths, files.txt included when it is packed
    size_t removed = 0;                // files of the old build that the new one lacks
    uint64_t size = 0;                 // archive bytes
    std::string url;
    std::string sha256;     // of the archive's bytes, lower-case hex
    std::string signature;  // base64 Ed25519 signature, empty when not signed
};

// A password-protected archive of what the new build adds or changes, and the JSON entry that the
// web-configuration server lists for it.
UpdateReport PackUpdate(const UpdateOptions& options);

// The base64 raw public key of the PEM Ed25519 private key in `signKeyFile`: the value of the
// build setting "update_signing_key".
std::string SigningPublicKey(const std::string& signKeyFile);

struct TextsReport {
    std::string path;
    size_t texts = 0;
    uint64_t bytes = 0;
};

// The packaged text table (Default/Config/languageDefault) from a JSON file holding one object
// that maps decimal ids to texts: {"1": "...", "16": "..."}.
TextsReport PackTexts(const std::string& jsonFile, const std::string& out);

struct AllReport {
    BundlesReport bundles;
    ScriptsReport scripts;
    size_t resources = 0;  // files copied into Resources/
    size_t fonts = 0;      // fallback fonts added to Resources/Fonts/
    size_t listed = 0;     // files listed in StreamingAssets/files.txt
};

// The whole application package from a game's source tree. `extraScripts` are further script
// folders packed with the game's own (the binding layer's base scripts).
AllReport PackAll(const std::string& source, const std::string& out,
                  const std::vector<std::string>& extraScripts = {});

}  // namespace Tessel::pack
