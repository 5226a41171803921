/*
 * Collects a run's files in memory and puts them into an output folder in two phases. Add checks
 * and stores each path; Commit writes everything into a staging folder inside the target and then
 * renames it into place. Replaced folders are first moved to a second temporary folder, from which
 * they are put back if a later move fails.
 */
#include "tools/pack/output_set.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/pack/packer.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

// The "/" check keeps mere name prefixes apart: "Lib/a" lies in "Lib", "Lib2/a" does not.
bool InFolder(const std::string& relative, const std::string& folder) {
    return relative == folder ||
           (relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
            relative[folder.size()] == '/');
}

// The folders that had to be made for `root`, outermost first.
std::vector<fs::path> CreateFolders(const fs::path& root) {
    // Climbs from `root` to the first existing ancestor before anything is created: if only /a
    // exists, /a/b/c yields /a/b, /a/b/c.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = fs::absolute(root, error); !at.empty() && !fs::exists(at, error);
         at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        // A filesystem root is its own parent, so the climb would never end there.
        if (at == at.parent_path()) {
            break;
        }
    }
    fs::create_directories(root, error);
    if (error || !fs::is_directory(root)) {
        throw PackError("cannot create the output folder " + root.string() +
                        (error ? ": " + error.message() : ""));
    }
    return missing;
}

// Goes innermost first, since a parent can only be removed once its child is gone.
void RemoveCreated(const std::vector<fs::path>& created) {
    for (auto at = created.rbegin(); at != created.rend(); ++at) {
        std::error_code ignored;
        fs::remove(*at, ignored);  // only while empty
    }
}

// Lies inside `root` so that the later renames normally stay on one filesystem. mkdtemp overwrites
// the X's in `pattern`, which then holds the real name.
fs::path MakeStaging(const fs::path& root) {
    std::string pattern = (root / ".tessel-pack-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw PackError("cannot write into the output folder " + root.string() + ": " +
                        std::strerror(errno));
    }
    return pattern;
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Flushing here brings out errors, such as a full disk, that the stream's destructor would
    // swallow.
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush()) {
        throw PackError("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

// An error in creating the parent is not checked separately, as the rename then fails and reports
// it.
void Move(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    fs::rename(from, to, error);
    if (error) {
        throw PackError("cannot put " + to.string() + " in place: " + error.message());
    }
}

}  // namespace

void OutputSet::Add(const std::string& relative, std::string bytes) {
    bool safe = !relative.empty() && relative.front() != '/';
    // The "<=" allows one more round after a trailing slash: "a/" has size 2, start becomes 2, and
    // the empty part is refused.
    for (size_t start = 0; safe && start <= relative.size();) {
        size_t end = relative.find('/', start);
        std::string_view part = std::string_view(relative).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        safe = !part.empty() && part != "." && part != "..";
        start = end == std::string::npos ? relative.size() + 1 : end + 1;
    }
    if (!safe) {
        throw PackError("refusing to write '" + relative + "': it would not lie inside the output");
    }
    // emplace keeps an existing entry, so a duplicate is reported instead of overwriting the
    // first.
    if (!m_files.emplace(relative, std::move(bytes)).second) {
        throw PackError("two outputs of this run are both named '" + relative + "'");
    }
}

void OutputSet::Commit(const fs::path& root, const std::vector<std::string>& replaceFolders) const {
    std::vector<fs::path> created = CreateFolders(root);
    fs::path staging;
    try {
        staging = MakeStaging(root);
        for (const auto& [relative, bytes] : m_files) {
            WriteWhole(staging / relative, bytes);
        }
    } catch (const PackError&) {
        std::error_code ignored;
        // An empty path means that MakeStaging itself failed and there is nothing to delete.
        if (!staging.empty()) {
            fs::remove_all(staging, ignored);
        }
        RemoveCreated(created);
        throw;
    }

    fs::path retired;
    std::vector<std::string> replaced;
    try {
        retired = MakeStaging(root);
        for (const std::string& folder : replaceFolders) {
            std::error_code error;
            if (fs::exists(root / folder, error)) {
                Move(root / folder, retired / folder);
            }
            // Recorded between the two moves, so a folder already retired is restored even if
            // moving in its successor fails.
            replaced.push_back(folder);
            if (fs::exists(staging / folder, error)) {
                Move(staging / folder, root / folder);
            }
        }
        for (const auto& [relative, bytes] : m_files) {
            // Files in replaced folders have already moved along with the folder; a second move
            // would not find them in staging.
            bool inReplaced = false;
            for (const std::string& folder : replaceFolders) {
                inReplaced = inReplaced || InFolder(relative, folder);
            }
            if (!inReplaced) {
                Move(staging / relative, root / relative);
            }
        }
    } catch (const PackError&) {
        // Put back what an earlier run had written, as far as it goes.
        std::error_code ignored;
        for (const std::string& folder : replaced) {
            // Only folders that existed before have a retired copy to put back; the new content is
            // removed first to make room for it.
            if (fs::exists(retired / folder, ignored)) {
                fs::remove_all(root / folder, ignored);
                fs::rename(retired / folder, root / folder, ignored);
            }
        }
        fs::remove_all(staging, ignored);
        if (!retired.empty()) {
            fs::remove_all(retired, ignored);
        }
        throw;
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::remove_all(retired, ignored);
}

}  // namespace Tessel::pack
