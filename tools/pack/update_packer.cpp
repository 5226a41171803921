/*
 * Compares two builds by the MD5 of their files and packs what was added or changed into a
 * password-protected archive with a JSON entry. A build is reduced to a map from relative path to
 * hash, either by hashing its folder or by reading a files.txt, and PackUpdate compares the two
 * maps. The archive is made in a temporary folder, read back into memory, hashed and optionally
 * signed, and only then committed together with its entry. The functions that write files.txt are
 * here too, beside the parser that must accept their format.
 */
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include <openssl/evp.h>

#include "engine/assets/json_values.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/build_settings.h"
#include "tools/pack/plans.h"
#include "tools/pack/signing_key.h"
#include "tools/pack/source_tree.h"
#include "util/archive_check.h"
#include "util/util.h"
#include "util/zip_utils.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

using Hashes = std::map<std::string, std::string>;  // relative path → MD5

// Keys are the paths ListFiles gives, so hidden files are left out and links are refused. A
// hashing failure is rethrown as PackError with the file's path.
Hashes HashFolder(const fs::path& root) {
    Hashes hashes;
    for (const std::string& path : ListFiles(root)) {
        try {
            hashes.emplace(path, Util::md5file((root / path).string()));
        } catch (const std::exception& error) {
            throw PackError((root / path).string() + ": " + error.what());
        }
    }
    return hashes;
}

// Upper-case digits are refused, because hashes are later compared as plain text.
bool IsMd5(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads one path|md5 pair per line. Empty lines, CR LF endings and a last line without a line
// break are accepted; an empty path, a malformed hash or a repeated path is refused with its line
// number.
Hashes ParseFileList(const fs::path& file) {
    std::string text = ReadWhole(file);
    Hashes hashes;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // The path ends at the first bar. A second bar would fall into the hash part and fail
        // IsMd5, which is why FileListText refuses names holding one.
        size_t bar = line.find('|');
        std::string_view md5 = bar == std::string_view::npos ? "" : line.substr(bar + 1);
        if (bar == 0 || !IsMd5(md5)) {
            throw PackError(file.string() + " line " + std::to_string(lineNumber) +
                            ": not of the form path|md5");
        }
        if (!hashes.emplace(std::string(line.substr(0, bar)), std::string(md5)).second) {
            throw PackError(file.string() + " line " + std::to_string(lineNumber) + ": " +
                            std::string(line.substr(0, bar)) + " is listed twice");
        }
    }
    return hashes;
}

// A package folder stands for its StreamingAssets folder: that is what reaches the data folder.
fs::path ResourceFolder(const fs::path& build) {
    std::error_code error;
    fs::path streaming = build / kManifestBundle;
    return fs::is_directory(streaming, error) ? streaming : build;
}

// Owns a fresh folder for as long as the object lives and removes it with all its contents, also
// when an exception passes through. It cannot be copied, since two owners would remove the same
// folder.
class TempFolder {
  public:
    TempFolder() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "tessel-pack-XXXXXX").string();
        // mkdtemp creates the folder and replaces the six X characters in the buffer, so pattern
        // holds the real name afterwards.
        if (!mkdtemp(pattern.data())) {
            throw PackError(std::string("cannot make a temporary folder: ") + std::strerror(errno));
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // Errors are ignored because a destructor must not throw, least of all while another
        // exception is under way.
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

// Copies the chosen files into a staging folder with their relative paths, zips that folder's
// top-level items and returns the archive's bytes. The list must not be empty, or the staging
// folder would never be created; PackUpdate sees to that.
std::string Zip(const fs::path& root, const std::vector<std::string>& files,
                const std::string& password) {
    TempFolder temp;
    fs::path staged = temp.Path() / "files";
    for (const std::string& file : files) {
        std::error_code error;
        fs::create_directories((staged / file).parent_path(), error);
        // copy_file sets the error code anew, and it fails if the parent folder could not be made,
        // so one check afterwards covers both steps.
        fs::copy_file(root / file, staged / file, error);
        if (error) {
            throw PackError("cannot copy " + (root / file).string() + ": " + error.message());
        }
    }
    // Folders go in as a whole so that the entries keep their relative paths.
    std::vector<std::string> top;
    // For lua/a.txt, lua/b.txt and files.txt the top-level items are files.txt and the folder lua.
    for (const auto& item : fs::directory_iterator(staged)) {
        top.push_back(item.path().string());
    }
    std::sort(top.begin(), top.end());
    fs::path archive = temp.Path() / "update.zip";
    // Must exist before the zip call, so that the last line logged during it can serve as the
    // reason for a failure.
    engine::LogCapture log;
    if (!ZipUtils::Zip(top, archive.string(), password)) {
        std::vector<engine::LogEntry> lines = log.Entries();
        throw PackError("cannot write the update archive" +
                        (lines.empty() ? std::string() : ": " + lines.back().message));
    }
    // The bytes are read before temp is destroyed, which removes the archive from disk.
    return ReadWhole(archive);
}

void RequireVersion(const std::string& version) {
    int value = 0;
    auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), value);
    // "12" passes; an empty text, "1.2", "-1" and "3000000000" do not. The entry later carries the
    // text as given, not the parsed number.
    if (version.empty() || error != std::errc() || end != version.data() + version.size() ||
        value < 0 || version.front() == '+') {
        throw PackError("the version '" + version +
                        "' is not a resource version (a decimal number)");
    }
}

}  // namespace

std::string FileListText(const Hashes& md5ByPath) {
    std::string text;
    // The map is ordered by path, so equal contents give the same text each time.
    for (const auto& [path, md5] : md5ByPath) {
        if (path == kFileList) {
            continue;
        }
        if (path.find_first_of("|\r\n") != std::string::npos) {
            throw PackError(path + ": a name holding '|' or a line break cannot be listed in " +
                            std::string(kFileList));
        }
        text += path + "|" + md5 + "\n";
    }
    return text;
}

FileListReport WriteFileList(const std::string& folder) {
    RequireFolder(folder, "the folder");
    Hashes hashes = HashFolder(folder);
    // An existing list is dropped here so that the reported count covers only the listed files.
    hashes.erase(std::string(kFileList));
    OutputSet files;
    files.Add(std::string(kFileList), FileListText(hashes));
    files.Commit(folder);
    return {(fs::path(folder) / kFileList).string(), hashes.size()};
}

UpdateReport PackUpdate(const UpdateOptions& options) {
    // The cheap checks of version, address, path, password and key come first, so that a mistake
    // in the options shows before any file is hashed.
    RequireVersion(options.version);
    if (options.url.empty() || options.url.find_first_of(" \t\r\n") != std::string::npos) {
        throw PackError("the archive's URL '" + options.url + "' is empty or holds blanks");
    }
    fs::path archive(options.out);
    if (archive.filename().empty()) {
        throw PackError("the archive's path " + options.out + " names no file");
    }
    std::string password;
    try {
        password = BuildSettings::LoadFile(options.settingsFile).Require("archive_password");
    } catch (const std::exception& error) {
        // The settings' own errors name files, lines and keys, never values.
        throw PackError(options.settingsFile + ": " + error.what());
    }
    // Read before anything is compared, so that a bad key costs no packing.
    std::optional<SigningKey> signer;
    if (!options.signKeyFile.empty()) {
        signer = SigningKey::LoadPem(options.signKeyFile);
    }

    RequireFolder(options.newBuild, "the new build");
    fs::path newRoot = ResourceFolder(options.newBuild);
    std::error_code error;
    // An old build may be just its files.txt; then there is no old folder to hash or to keep the
    // archive out of.
    bool oldIsList = fs::is_regular_file(options.oldBuild, error);
    if (!oldIsList) {
        RequireFolder(options.oldBuild, "the old build");
    }
    fs::path oldRoot = oldIsList ? fs::path() : ResourceFolder(options.oldBuild);
    // An archive inside a build would turn up as one of its files in the next comparison.
    if (LiesIn(archive, newRoot) || (!oldIsList && LiesIn(archive, oldRoot))) {
        throw PackError("the archive " + options.out + " must not lie inside a build it compares");
    }

    Hashes current = HashFolder(newRoot);
    auto list = current.find(std::string(kFileList));
    // Noted before the erase, which makes the iterator invalid.
    bool hasList = list != current.end();
    if (hasList) {
        current.erase(list);
        // The archive carries the new list; a stale one would make later checks of the data
        // folder fail.
        if (ParseFileList(newRoot / kFileList) != current) {
            throw PackError((newRoot / kFileList).string() +
                            " does not match the files beside it; run 'tessel-pack filelist' on " +
                            newRoot.string() + " first");
        }
    }
    Hashes previous = oldIsList ? ParseFileList(options.oldBuild) : HashFolder(oldRoot);
    // The list is left out on both sides, so a difference in files.txt alone never counts as a
    // change.
    previous.erase(std::string(kFileList));

    UpdateReport report;
    std::vector<std::string> packed;
    // With old a=1, b=2, c=3 and new a=1, b=9, d=4, b is changed, d is added and both are packed;
    // a is passed over, and c is counted as removed below.
    for (const auto& [path, md5] : current) {
        auto before = previous.find(path);
        if (before == previous.end()) {
            report.added.push_back(path);
        } else if (before->second != md5) {
            report.changed.push_back(path);
        } else {
            continue;
        }
        packed.push_back(path);
    }
    for (const auto& [path, md5] : previous) {
        report.removed += current.contains(path) ? 0 : 1;
    }
    // Removed files are only counted, never packed, so a build that merely drops files ends here
    // as well.
    if (packed.empty()) {
        throw PackError("nothing changed between " + options.oldBuild + " and " + options.newBuild +
                        "; no archive written");
    }
    // Added after the test for emptiness, so the list alone cannot cause an archive. It is
    // reported as changed without being compared.
    if (hasList) {
        packed.push_back(std::string(kFileList));
        report.changed.push_back(std::string(kFileList));
    }

    std::string bytes = Zip(newRoot, packed, password);
    report.size = bytes.size();
    report.url =
        options.url.ends_with('/') ? options.url + archive.filename().string() : options.url;
    // The hash and the signature are taken over the very bytes that are written, and before those
    // bytes are moved into the output set.
    report.sha256 = ArchiveCheck::Sha256HexOf(bytes);
    // The size is stored as a JSON string, not a number.
    engine::Json entry = {{"size", std::to_string(report.size)},
                          {"url", report.url},
                          {"ver", options.version},
                          {"sha256", report.sha256}};
    if (signer) {
        report.signature = signer->SignBase64(bytes);
        entry["sig"] = report.signature;
    }

    // Both files go into one set and one commit, so the entry is not written by a run that failed
    // to build its archive.
    OutputSet files;
    files.Add(archive.filename().string(), std::move(bytes));
    files.Add(archive.filename().string() + ".json", entry.dump(2) + "\n");
    fs::path folder = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
    files.Commit(folder);
    report.archive = (folder / archive.filename()).string();
    report.entry = report.archive + ".json";
    return report;
}

}  // namespace Tessel::pack
