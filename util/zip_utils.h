#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// libzip's archive handle (zip_t); the header stays free of zip.h.
struct zip;

namespace Tessel {

// Packs files and folders into zip archives and unpacks archives from a file, a byte array or a
// stream, with an optional password (traditional PKWARE encryption) and progress callbacks.
//
// Failures are answered with false (and OnFinished(false) when a callback is given) and, unless
// an argument was simply missing, written to the engine error log; nothing throws. Only Zip and the
// UnzipFile forms report to OnFinished: ZipFile and ZipDirectory are its steps and leave that to
// the caller.
class ZipUtils {
  public:
    ZipUtils() = delete;

    // What the callbacks are told about an entry.
    struct ZipEntry {
        std::string name;  // path inside the archive, "/"-separated; folder names end with "/"
        bool isDirectory = false;
        uint64_t size = 0;  // uncompressed bytes
        std::time_t time = 0;
    };

    class ZipCallback {
      public:
        virtual ~ZipCallback() = default;
        // False skips the entry (a skipped folder is skipped with everything in it).
        virtual bool OnPreZip(const ZipEntry& /*entry*/) { return true; }
        virtual void OnPostZip(const ZipEntry& /*entry*/) {}
        virtual void OnFinished(bool /*result*/) {}
    };

    class UnzipCallback {
      public:
        virtual ~UnzipCallback() = default;
        // False skips the entry.
        virtual bool OnPreUnzip(const ZipEntry& /*entry*/) { return true; }
        virtual void OnPostUnzip(const ZipEntry& /*entry*/) {}
        virtual void OnFinished(bool /*result*/) {}
    };

    // The archive being written: libzip's archive (which writes everything when it is closed) and
    // the settings every added entry takes.
    struct ZipOutputStream {
        ::zip* archive = nullptr;
        std::string password;  // empty: entries are not encrypted
        int level = 6;
    };

    // Packs each path of the list in order (folders with everything below them) into
    // `_outputPathName`. An empty list or output path, a path that does not exist or a failed add
    // fails, and then no archive is written (an older file at the output path stays as it was).
    static bool Zip(const std::vector<std::string>& _fileOrDirectoryArray,
                    const std::string& _outputPathName, const std::string& _password = "",
                    ZipCallback* _zipCallback = nullptr);
    // Adds one file as the entry "<_parentRelPath>/<file name>" (or "<file name>"), its data read
    // whole at once and held until the archive is closed.
    static bool ZipFile(const std::string& _filePathName, const std::string& _parentRelPath,
                        ZipOutputStream& _zipOutputStream, ZipCallback* _zipCallback = nullptr);
    // Adds the folder entry "<_parentRelPath>/<folder name>/", then its files and its subfolders
    // below it, in name order.
    static bool ZipDirectory(const std::string& _path, const std::string& _parentRelPath,
                             ZipOutputStream& _zipOutputStream,
                             ZipCallback* _zipCallback = nullptr);

    // Unpack into `_outputPath` (created when missing). Entries that would land outside it
    // (parent-folder steps, absolute names) and symbolic links are skipped. A file entry that
    // fails half way leaves an older file of that name as it was.
    static bool UnzipFile(const std::string& _filePathName, const std::string& _outputPath,
                          const std::string& _password = "",
                          UnzipCallback* _unzipCallback = nullptr);
    static bool UnzipFile(std::span<const uint8_t> _fileBytes, const std::string& _outputPath,
                          const std::string& _password = "",
                          UnzipCallback* _unzipCallback = nullptr);
    // The stream is read where it stands; a seekable stream is read in place, any other is read
    // into memory first.
    static bool UnzipFile(std::istream& _inputStream, const std::string& _outputPath,
                          const std::string& _password = "",
                          UnzipCallback* _unzipCallback = nullptr);
};

// The entry extraction that ZipUtils and PatchZip share.
namespace zip_entry {

// `root` made absolute and normalised, without a trailing separator.
std::filesystem::path NormalRoot(const std::filesystem::path& root);
// Where the entry `name` lands below `normalRoot` (from NormalRoot), or nullopt when it would
// not lie strictly inside it: empty names, absolute names, names climbing out through "..".
std::optional<std::filesystem::path> TargetInside(const std::filesystem::path& normalRoot,
                                                  std::string_view name);
bool IsSymlink(::zip* archive, uint64_t index);
// Copies the entry's data into `target`, `chunkSize` bytes at a time, through a temporary file
// beside it that replaces `target` only once the whole entry has been read and checked.
// `password` deciphers entries under the traditional PKWARE cipher; other encrypted entries use
// the archive's default password. Throws engine::FormatError for archive faults (wrong or
// missing password, damaged data) and engine::IoError for file-system faults.
void Extract(::zip* archive, uint64_t index, const std::filesystem::path& target, size_t chunkSize,
             std::string_view password);
// Throws the error family's member that fits the libzip error code (see Extract).
[[noreturn]] void Throw(int zipErrorCode, int systemError, const std::string& context);

// Closes an archive opened for reading (or one whose writing is given up) without writing it.
struct ArchiveCloser {
    void operator()(::zip* archive) const;
};
using Archive = std::unique_ptr<::zip, ArchiveCloser>;

// An archive entry as UnpackAll hands it to its caller.
struct Entry {
    uint64_t index = 0;
    std::string name;
    bool isDirectory = false;  // the name ends with "/"
    uint64_t size = 0;         // uncompressed bytes, when the archive tells
    std::time_t time = 0;
};

struct UnpackSteps {
    size_t chunkSize = 0;
    std::string_view password;  // see Extract
    // Starts the warning logged for an entry that is skipped for where it would land.
    std::string_view logPrefix;
    // Before each entry: may rename it or mark it a folder; false skips it without a word.
    std::function<bool(Entry&)> before;
    // After each file entry has been written.
    std::function<void(const Entry&)> after;
};

// Unpacks the entries in archive order below `normalRoot` (from NormalRoot), creating the
// folders on the way: folder entries make their folder, file entries go through Extract.
// Entries outside the root and symbolic links are skipped with a warning. Throws as Extract,
// and engine::IoError for a folder that cannot be created.
void UnpackAll(::zip* archive, const std::filesystem::path& normalRoot, const UnpackSteps& steps);

}  // namespace zip_entry

}  // namespace Tessel
