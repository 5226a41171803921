#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// The relative paths named by a file list ("files.txt": "path|md5" lines, LF or CR LF).
struct FileListPaths {
    std::vector<std::string> paths;
    // Lines whose path could reach outside the folder it is copied into: absolute, with a
    // drive or a backslash, or with an empty, "." or ".." segment. They are not in `paths`.
    std::vector<std::string> refused;
};

// Empty lines are skipped; a line without "|" is a path of its own.
FileListPaths ReadFileListPaths(std::string_view text);

}  // namespace Tessel
