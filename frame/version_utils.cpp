/*
 * Keeps track of which resource version is installed and which ones lie ahead. The installed
 * version is a line of text in the data folder, replaced through a temporary file, while the
 * newest hot-fix version is found from the folder names on disk. Order is decided by
 * VersionInfo::Compare throughout, whose result is positive when its argument is the newer one.
 * Any text that is compared must therefore parse as a version, or the constructor's exception
 * reaches the caller.
 */
#include "frame/version_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

// Returns true only once the data is synced and the descriptor closed without error. Truncation on
// opening discards what an interrupted attempt left behind.
bool WriteDurably(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text, so the loop goes on from `written`; an
        // interrupted call is repeated.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    // close comes first in the expression so that it also runs when fsync failed.
    return ::close(fd) == 0 && synced;
}

// Makes a rename in the folder durable. Failures are not reported: the new file is already in
// place by then.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<VersionInfo> VersionUtils::GetLastVersion() {
    std::vector<std::string> names;
    std::error_code error;
    // A missing or unreadable folder sets `error`, so the loop does not run and the result is
    // empty.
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
        // Replaced only by a strictly newer version, so of equal ones the first by name stays:
        // "1.2" wins over "1.2.5". With 1.10, 1.2 and 1.9 the result is 1.10.
        if (!last || last->Compare(version) > 0) {
            last = std::move(version);
        }
    }
    return last;
}

std::string VersionUtils::GetCurrentVersionStr() {
    const std::string path = VersionFilePath();
    std::error_code error;
    // An error during the check also reads as "no file" and gives the empty string.
    if (!fs::exists(path, error)) {
        return "";
    }
    return Util::GetFileText(path);
}

void VersionUtils::SetCurrentVersion(std::string_view version) {
    const std::string path = VersionFilePath();
    // Sits beside the target, so the rename stays within one folder and can replace the file in a
    // single step.
    const std::string temporary = path + ".tmp";
    const std::string text = std::string(version) + "\n";
    // The new version reaches the disk before it replaces the old one, and the rename is made
    // durable too: a power cut leaves the old file or the new one, never an empty one.
    if (!WriteDurably(temporary, text)) {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw engine::IoError("cannot write " + temporary + ": " + reason);
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw engine::IoError("cannot replace " + path + ": " + error.message());
    }
    SyncFolder(fs::path(path).parent_path().string());
}

std::vector<VersionInfo> VersionUtils::GetVersionList(std::span<const std::string> versionList,
                                                      std::string_view curVersion,
                                                      std::string_view toVersion) {
    const VersionInfo current{std::string(curVersion)};
    const VersionInfo target{std::string(toVersion)};
    std::vector<VersionInfo> list;
    for (const std::string& text : versionList) {
        VersionInfo version(text);
        // Keeps versions after the current one up to and including the target, in the order given:
        // from 1.2 to 1.4, the list 1.2, 1.3, 1.4, 1.5 yields 1.3 and 1.4.
        if (current.Compare(version) > 0 && version.Compare(target) >= 0) {
            list.push_back(std::move(version));
        }
    }
    return list;
}

// Positive when `version2` is newer: "1.2" and "1.3" give 1.
int VersionUtils::CompareVersion(std::string_view version1, std::string_view version2) {
    return VersionInfo(std::string(version1)).Compare(VersionInfo(std::string(version2)));
}

}  // namespace Tessel
