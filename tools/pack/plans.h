#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/output_set.h"
#include "tools/pack/packer.h"

// The steps of the subcommands that build their output in memory, so that `all` can put them
// together before anything is written.
namespace Tessel::pack {

struct BundlePlan {
    OutputSet files;  // bundle files by bundle name, and the manifest bundle
    BundlesReport report;
};
// An empty `source` stands for a game without assets: only the manifest bundle is made.
BundlePlan PlanBundles(const std::filesystem::path& source,
                       const std::filesystem::path& description);

struct ScriptPlan {
    std::string bytes;  // the enciphered script bundle
    ScriptsReport report;
};
ScriptPlan PlanScripts(const std::vector<std::filesystem::path>& sources, std::string_view keyText);

// The key text as the script host reads it: the file's bytes, which must be exactly 8.
std::string ReadKeyText(const std::filesystem::path& keyFile);

// files.txt for the files given as relative path → MD5; the list's own entry is left out.
std::string FileListText(const std::map<std::string, std::string>& md5ByPath);

}  // namespace Tessel::pack
