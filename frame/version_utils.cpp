#include "frame/version_utils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/errors.h"
#include "frame/app_const.h"
#include "util/util.h"

namespace Tessel {
namespace {

namespace fs = std::filesystem;

std::string VersionFilePath() {
    return Util::DataPath() + "version.txt";
}

}  // namespace

std::optional<VersionInfo> VersionUtils::GetLastVersion() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(AppConst::HotFixPath(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            names.push_back(it->path().filename().string());
        }
    }
    // The file system lists folders in no particular order; by name, "the first found" is stable.
    std::sort(names.begin(), names.end());
    std::optional<VersionInfo> last;
    for (std::string& name : names) {
        VersionInfo version(std::move(name));
        if (!last || last->Compare(version) > 0) {
            last = std::move(version);
        }
    }
    return last;
}

std::string VersionUtils::GetCurrentVersionStr() {
    const std::string path = VersionFilePath();
    std::error_code error;
    if (!fs::exists(path, error)) {
        return "";
    }
    return Util::GetFileText(path);
}

void VersionUtils::SetCurrentVersion(std::string_view version) {
    const std::string path = VersionFilePath();
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << version << '\n';
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw engine::IoError("cannot write " + temporary);
        }
    }
    // A rename replaces the old file in one step: a failure never leaves the folder without it.
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw engine::IoError("cannot replace " + path + ": " + error.message());
    }
}

std::vector<VersionInfo> VersionUtils::GetVersionList(std::span<const std::string> versionList,
                                                      std::string_view curVersion,
                                                      std::string_view toVersion) {
    const VersionInfo current{std::string(curVersion)};
    const VersionInfo target{std::string(toVersion)};
    std::vector<VersionInfo> list;
    for (const std::string& text : versionList) {
        VersionInfo version(text);
        if (current.Compare(version) > 0 && version.Compare(target) >= 0) {
            list.push_back(std::move(version));
        }
    }
    return list;
}

int VersionUtils::CompareVersion(std::string_view version1, std::string_view version2) {
    return VersionInfo(std::string(version1)).Compare(VersionInfo(std::string(version2)));
}

}  // namespace Tessel
