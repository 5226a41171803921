/*
 * Parses dotted versions into integers, compares and increments them, and checks files against a
 * digest list. The constructor rejects malformed text, so a new object has at least one component
 * and none is negative. The text is kept beside the numbers because it names the folder that
 * LoadMd5File reads. That call has to come before IsFileSame, which answers from memory alone.
 */
#include "frame/version_info.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "engine/core/errors.h"
#include "frame/app_const.h"
#include "util/util.h"

namespace Tessel {
namespace {

// Cuts one piece per dot: "1.2.10" gives 1, 2 and 10. Empty pieces are errors, so "", "1." and
// "1..2" all throw.
std::vector<int> ParseComponents(std::string_view version) {
    std::vector<int> components;
    while (true) {
        size_t dot = version.find('.');
        std::string_view piece = version.substr(0, dot);
        int value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Digits only: no sign, so a difference of two components always fits in an int.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos ||
            error != std::errc{} || end != piece.data() + piece.size()) {
            throw engine::FormatError("the version component \"" + std::string(piece) +
                                      "\" is not a decimal integer");
        }
        components.push_back(value);
        if (dot == std::string_view::npos) {
            return components;
        }
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

// `versions` is declared before `m_verStr` and is therefore initialised first, while the text is
// still there; swapping the members would parse a moved-from string.
VersionInfo::VersionInfo(std::string versionStr)
    : versions(ParseComponents(versionStr)), m_verStr(std::move(versionStr)) {}

// Components compare as numbers: 1.9 against 1.10 gives 10 - 9 = 1. This is no ordering for
// std::sort, since 1.2 equals both 1.2.5 and 1.2.7, which differ from each other.
int VersionInfo::Compare(const VersionInfo& v) const {
    // The shorter version decides where the walk ends, so nothing past either list is read.
    size_t common = std::min(versions.size(), v.versions.size());
    for (size_t i = 0; i < common; ++i) {
        if (versions[i] != v.versions[i]) {
            return v.versions[i] - versions[i];
        }
    }
    return 0;
}

void VersionInfo::LoadMd5File() {
    // The hot-fix folder exactly as AppConst names it: lower-casing it would point elsewhere on a
    // case-sensitive file system.
    const std::string path = AppConst::HotFixPath() + "/" + m_verStr + "/files.txt";
    const std::string text = Util::GetFileText(path);
    std::map<std::string, std::string, std::less<>> list;
    std::string_view rest = text;
    // Blank lines are counted too, so the number in an error matches the line in the file.
    for (int number = 1; !rest.empty(); ++number) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        auto where = [&] { return path + " line " + std::to_string(number); };
        size_t bar = line.find('|');
        if (bar == std::string_view::npos || bar == 0) {
            throw engine::FormatError(where() + " is not \"path|digest\": \"" + std::string(line) +
                                      "\"");
        }
        std::string_view digest = line.substr(bar + 1);
        // Further fields are dropped: "x.lua|ab|12" keeps the digest "ab".
        digest = digest.substr(0, digest.find('|'));
        auto [entry, added] = list.emplace(line.substr(0, bar), digest);
        if (!added) {
            throw engine::FormatError(where() + " lists \"" + entry->first + "\" again");
        }
    }
    fileMd5List = std::move(list);
}

bool VersionInfo::IsFileSame(std::string_view fileName, std::string_view md5) const {
    // A file that is not listed counts as different, and so does every file before the list is
    // loaded.
    auto found = fileMd5List.find(fileName);
    return found != fileMd5List.end() && found->second == md5;
}

VersionInfo VersionInfo::GetNextVersion() const {
    if (versions.back() == std::numeric_limits<int>::max()) {
        throw engine::ArgumentError("the version " + m_verStr + " has no next version");
    }
    std::string next;
    for (size_t i = 0; i < versions.size(); ++i) {
        if (i > 0) {
            next += '.';
        }
        // The last component never carries over: 1.2.9 becomes 1.2.10.
        next += std::to_string(i + 1 == versions.size() ? versions[i] + 1 : versions[i]);
    }
    return VersionInfo(std::move(next));
}

}  // namespace Tessel
