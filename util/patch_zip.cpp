/*
 * Unpacks a password-protected zip into a folder and then deletes the zip. It opens the archive
 * with libzip, sets the password from the build settings and leaves the loop over the entries to
 * zip_entry::UnpackAll, with a hook that adjusts each entry first. Failures leave as exceptions,
 * and because deletion comes last, a failed unpack keeps the archive.
 */
#include "util/patch_zip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/build_settings.h"
#include "util/zip_utils.h"

namespace fs = std::filesystem;

namespace Tessel {
namespace {

constexpr size_t kChunk = 2048;

}  // namespace

void PatchZip::decompress(const std::string& zipFilePath, const std::string& targetPath) {
    int code = 0;
    zip_entry::Archive archive(zip_open(zipFilePath.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_entry::Throw(code, errno, "cannot open the archive " + zipFilePath);
    }
    std::string password = GetZipPassword();
    if (zip_set_default_password(archive.get(), password.c_str()) != 0) {
        throw engine::FormatError(zip_strerror(archive.get()));
    }
    zip_entry::UnpackSteps steps;
    steps.chunkSize = kChunk;
    steps.password = password;
    steps.logPrefix = "PatchZip: ";
    steps.before = [](zip_entry::Entry& entry) {
        // Some packers write folder names with backslashes.
        std::string& name = entry.name;
        // A name ending in a backslash, such as "res\", counts as a folder even when isDirectory
        // arrives as false.
        entry.isDirectory = entry.isDirectory || (!name.empty() && name.back() == '\\');
        if (entry.isDirectory && name.front() == '\\') {
            name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
        }
        return true;
    };
    zip_entry::UnpackAll(archive.get(), zip_entry::NormalRoot(targetPath), steps);
    // The archive is closed before the delete, since Windows can refuse to remove a file that is
    // still open.
    archive.reset();
    std::error_code error;
    // fs::remove does not report an error for a file that is already gone.
    fs::remove(zipFilePath, error);
    if (error) {
        throw engine::IoError("cannot delete the archive " + zipFilePath + ": " + error.message());
    }
}

std::string PatchZip::GetZipPassword() {
    return BuildSettings::Packaged().Require("archive_password");
}

}  // namespace Tessel
