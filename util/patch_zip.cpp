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

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

void CreateFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw engine::IoError("cannot create the folder " + folder.string() + ": " +
                              error.message());
    }
}

}  // namespace

void PatchZip::decompress(const std::string& zipFilePath, const std::string& targetPath) {
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(zipFilePath.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_entry::Throw(code, errno, "cannot open the archive " + zipFilePath);
    }
    std::string password = GetZipPassword();
    if (zip_set_default_password(archive.get(), password.c_str()) != 0) {
        throw engine::FormatError(zip_strerror(archive.get()));
    }
    fs::path root = zip_entry::NormalRoot(targetPath);
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, 0);
        if (!rawName) {
            throw engine::FormatError("archive " + zipFilePath + ": " +
                                      zip_strerror(archive.get()));
        }
        std::string name = rawName;
        bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (folder && name.front() == '\\') {
            name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
        }
        auto target = zip_entry::TargetInside(root, name);
        if (!target || zip_entry::IsSymlink(archive.get(), index)) {
            engine::Debug::LogWarning("PatchZip: skipped the archive entry '" + name +
                                      "': links and paths outside the target folder are not "
                                      "unpacked");
            continue;
        }
        CreateFolders(target->parent_path());
        if (folder) {
            CreateFolders(*target);
            continue;
        }
        zip_entry::Extract(archive.get(), index, *target, kChunk, password);
    }
    archive.reset();
    std::error_code error;
    fs::remove(zipFilePath, error);
    if (error) {
        throw engine::IoError("cannot delete the archive " + zipFilePath + ": " + error.message());
    }
}

std::string PatchZip::GetZipPassword() {
    return BuildSettings::Packaged().Require("archive_password");
}

}  // namespace Tessel
