#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel::pack {

// Throws PackError "<role> <folder> does not exist" (or "is not a folder").
void RequireFolder(const std::filesystem::path& folder, std::string_view role);

// Every file below `root` as a "/"-separated relative path, sorted bytewise. Names starting with
// "." (editor and system files) are left out with everything below them. Symbolic links and
// special files are refused with a PackError: what a build packs must lie in its own tree.
std::vector<std::string> ListFiles(const std::filesystem::path& root);

// The whole file; PackError when it cannot be read.
std::string ReadWhole(const std::filesystem::path& file);

// Whether `inner` is `outer` or lies inside it, after making both absolute and resolving what
// exists of them.
bool LiesIn(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace Tessel::pack
