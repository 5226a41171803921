/*
 * Gives the pack steps their view of the file system: listing a tree, reading files and comparing
 * folder positions. ListFiles collects paths through the recursive Walk and sorts them; LiesIn
 * resolves both paths and compares them part by part. Failures to open a folder or file become
 * PackError.
 */
#include "tools/pack/source_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/pack/packer.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

// Recurses with the same root throughout, so each path is recorded relative to the top: the file
// root/ui/a.png becomes ui/a.png. Empty folders leave no trace.
void Walk(const fs::path& root, const fs::path& folder, std::vector<std::string>& files) {
    std::error_code error;
    fs::directory_iterator items(folder, error);
    if (error) {
        throw PackError("cannot read the folder " + folder.string() + ": " + error.message());
    }
    for (const fs::directory_entry& item : items) {
        std::string name = item.path().filename().string();
        // Tested before the file type, so a hidden symbolic link is skipped rather than refused.
        if (name.starts_with(".")) {
            continue;
        }
        // symlink_status looks at the link itself; status would follow it, and the test below
        // would never see a link.
        fs::file_status status = item.symlink_status(error);
        if (fs::is_symlink(status)) {
            throw PackError(item.path().string() +
                            " is a symbolic link; builds pack only plain "
                            "files of their own tree");
        }
        if (fs::is_directory(status)) {
            Walk(root, item.path(), files);
        } else if (fs::is_regular_file(status)) {
            files.push_back(item.path().lexically_relative(root).generic_string());
        } else {
            throw PackError(item.path().string() + " is not a plain file");
        }
    }
}

// weakly_canonical resolves links in the part that exists and only normalises the rest, so an
// output path not yet created can be compared too. If resolving fails, the path is normalised as
// text alone.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal() : resolved;
}

bool Inside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    // Comparing whole parts keeps /a/bc from counting as inside /a/b. A trailing slash yields an
    // empty last part, where the loop stops, so /a/b/ acts like /a/b.
    for (; o != outer.end() && !o->empty(); ++o, ++i) {
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RequireFolder(const fs::path& folder, std::string_view role) {
    std::error_code error;
    if (!fs::exists(folder, error)) {
        throw PackError(std::string(role) + " " + folder.string() + " does not exist");
    }
    if (!fs::is_directory(folder, error)) {
        throw PackError(std::string(role) + " " + folder.string() + " is not a folder");
    }
}

std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    Walk(root, root, files);
    // Directory order is unspecified; sorting keeps results the same from one machine to another.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw PackError("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw PackError("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    return bytes;
}

bool LiesIn(const fs::path& inner, const fs::path& outer) {
    return Inside(Resolved(inner), Resolved(outer));
}

}  // namespace Tessel::pack
