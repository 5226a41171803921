/*
 * Prepares an empty scratch tree for one unpacking run and afterwards walks it to see where the
 * entries landed. The order is to construct the box, write the archive if it is to be read from a
 * file, unpack into the target, then check. Boxes share the host's one scratch folder, so
 * constructing another empties what the previous one left.
 */
#include "fuzz/support/archive_box.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

namespace tessel_fuzz {

namespace fs = std::filesystem;

ArchiveBox::ArchiveBox() {
    auto& host = FuzzHost::Get();
    m_scratch = host.Scratch();
    FuzzHost::EmptyFolder(m_scratch);
    m_target = m_scratch + "/a/b/c/target";
    m_archive = m_scratch + "/a/b/c/update.zip";
    fs::create_directories(m_target);
}

void ArchiveBox::WriteArchive(std::span<const uint8_t> bytes) const {
    FuzzHost::WriteFile(
        m_archive, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ArchiveBox::Check() const {
    const fs::path target = fs::path(m_target).lexically_normal();
    const fs::path archive = fs::path(m_archive).lexically_normal();
    for (auto it = fs::recursive_directory_iterator(m_scratch);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path().lexically_normal();
        // Compares whole path components, not characters, so a sibling named "target2" is not
        // taken for something inside "target". The target folder itself counts as inside.
        auto [end, rest] = std::mismatch(target.begin(), target.end(), path.begin(), path.end());
        const bool inside = end == target.end();
        if (inside) {
            if (it->is_symlink()) {
                Fail("an archive left a symbolic link in the target folder: " + path.string());
            }
            continue;
        }
        // The same comparison the other way round: a, a/b and a/b/c are beginnings of the target
        // path, made by the constructor, and must not be reported.
        const bool onTheWay =
            std::mismatch(path.begin(), path.end(), target.begin(), target.end()).first ==
            path.end();
        if (!onTheWay && path != archive) {
            Fail("an archive wrote outside the target folder: " + path.string());
        }
    }
}

}  // namespace tessel_fuzz
