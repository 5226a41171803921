#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// One dotted version ("1.2.10") and, once loaded, the file list kept for it in the hot-fix
// folder.
class VersionInfo {
  public:
    // Throws engine::FormatError when a component is not a decimal integer (digits only).
    explicit VersionInfo(std::string versionStr);

    // `v`'s component minus this one's at the first index where they differ; 0 when they agree
    // as far as both go (1.2 and 1.2.5 compare equal, either way round). Positive: `v` is newer.
    int Compare(const VersionInfo& v) const;
    const std::string& GetFolderName() const { return m_verStr; }
    // Reads HotFixPath/<version>/files.txt ("path|digest" lines) into fileMd5List. A missing
    // file throws engine::IoError; a line without "|", an empty path or a path listed twice
    // throws engine::FormatError. On an error the previous list stays.
    void LoadMd5File();
    // Whether the list has the file with exactly this digest (case-sensitive).
    bool IsFileSame(std::string_view fileName, std::string_view md5) const;
    // The same components with the last one increased by one. Throws engine::ArgumentError when
    // that component is already the largest integer.
    VersionInfo GetNextVersion() const;

    std::vector<int> versions;
    std::string m_verStr;
    std::map<std::string, std::string, std::less<>> fileMd5List;
};

}  // namespace Tessel
