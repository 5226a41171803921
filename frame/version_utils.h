#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/version_info.h"

namespace Tessel {

// Version helpers for the scripts: the hot-fix folder's versions, the stored resource version
// and comparisons of dotted versions.
class VersionUtils {
  public:
    VersionUtils() = default;

    // The newest version among the sub-folders of AppConst::HotFixPath() (of equal ones the
    // first by name); none when there is no sub-folder or no such folder. A sub-folder whose name
    // is not a version throws engine::FormatError.
    static std::optional<VersionInfo> GetLastVersion();
    // Kept for scripts that call it; it does nothing.
    static void CreateCurVersion() {}
    // The whole of DataPath + "version.txt", line terminator included; "" when it is missing.
    static std::string GetCurrentVersionStr();
    // Replaces "version.txt" of the data folder with `version` and a line terminator. The file
    // is replaced whole, so a failed write (engine::IoError) keeps the previous one.
    static void SetCurrentVersion(std::string_view version);
    // Every version of the list, in list order, newer than `curVersion` and not newer than
    // `toVersion`. A missing list is an empty one.
    static std::vector<VersionInfo> GetVersionList(std::span<const std::string> versionList,
                                                   std::string_view curVersion,
                                                   std::string_view toVersion);
    // VersionInfo(version1).Compare(VersionInfo(version2)).
    static int CompareVersion(std::string_view version1, std::string_view version2);
};

}  // namespace Tessel
