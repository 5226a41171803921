#pragma once

#include <string>

namespace Tessel {

// Unpacks the password-protected hot-update archives into the data folder.
class PatchZip {
  public:
    PatchZip() = delete;

    // Unpacks every entry of the archive, in archive order, into `targetPath` (files overwrite
    // older ones, parent folders are created), then deletes the archive. Entries that would land
    // outside `targetPath` (parent-folder steps, absolute names) and symbolic links are skipped
    // with a warning.
    //
    // Throws engine::FormatError when the archive is damaged or the password does not fit, and
    // engine::IoError when a file cannot be read, written or deleted. The archive file then stays;
    // the entries unpacked before stay too, and the file of the entry that failed keeps its older
    // content.
    static void decompress(const std::string& zipFilePath, const std::string& targetPath);

    // The archive password, the build setting "archive_password" shared with the packaging tool.
    // Throws engine::ArgumentError when the setting is missing.
    static std::string GetZipPassword();
};

}  // namespace Tessel
