/*
 * Turns a JSON release description into a checked Release and builds the JSON answer to a version
 * check from it. Loading reads, parses and checks in turn, and the first problem found ends it
 * with a ReleaseError. Version numbers and archive sizes stay decimal strings, so no integer type
 * bounds their length, and comparisons work on the digits. The answer relies on the checks made at
 * loading, such as decimal archive versions. Relative URLs become absolute only when the answer is
 * built, because the base comes in with that call.
 */
#include "tools/devserver/release_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace devserver {
namespace {

using Json = nlohmann::ordered_json;

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Decimal numbers of any length compared without converting them: leading zeros dropped, then
// the longer is the larger, then the digits decide.
int CompareDecimals(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view text) {
        // All zeros and an empty text both trim to an empty view, so "0", "000" and "" compare as
        // equal.
        size_t first = text.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : text.substr(first);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // With equal lengths the order of the characters is the order of the numbers. "013" against
    // "9" never gets here: trimmed to "13" and "9", the sizes 2 and 1 have already decided.
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string ReadText(const fs::path& path, const std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    // On some platforms a folder opens as a stream and fails only when read, so the file type is
    // checked as well as the stream.
    if (!file || !fs::is_regular_file(path, error)) {
        throw ReleaseError(problem);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Json ParseJson(const std::string& text, const std::string& where) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw ReleaseError(where + ": not JSON: " + error.what());
    }
}

std::string RequireString(const Json& object, const char* key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw ReleaseError(where + ": \"" + key + "\" must be a string");
    }
    return found->get<std::string>();
}

std::optional<std::string> OptionalString(const Json& object, const char* key,
                                          const std::string& where) {
    // Only an absent key counts as not given; a key present with null or a number goes on to
    // RequireString and throws.
    if (!object.contains(key)) {
        return std::nullopt;
    }
    return RequireString(object, key, where);
}

bool IsSha256Hex(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsHostAndPort(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return false;
    }
    std::string_view port = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return error == std::errc() && end == port.data() + port.size() && value > 0 &&
           value <= 65535 && text.substr(0, colon).find_first_of(" \t\r\n") == std::string::npos;
}

ReleaseArchive ReadArchive(const Json& entry, const std::string& where) {
    if (!entry.is_object()) {
        throw ReleaseError(where + ": an archive entry must be a JSON object");
    }
    ReleaseArchive archive;
    archive.size = RequireString(entry, "size", where);
    archive.url = RequireString(entry, "url", where);
    archive.ver = RequireString(entry, "ver", where);
    archive.sha256 = OptionalString(entry, "sha256", where);
    archive.sig = OptionalString(entry, "sig", where);
    if (!IsDecimal(archive.size)) {
        throw ReleaseError(where + ": \"size\" '" + archive.size + "' is not a decimal number");
    }
    if (!IsDecimal(archive.ver)) {
        throw ReleaseError(where + ": \"ver\" '" + archive.ver + "' is not a decimal number");
    }
    if (archive.url.empty()) {
        throw ReleaseError(where + ": \"url\" is empty");
    }
    if (archive.sha256 && !IsSha256Hex(*archive.sha256)) {
        throw ReleaseError(where + ": \"sha256\" is not 64 lower-case hexadecimal digits");
    }
    return archive;
}

// A URL without a scheme is taken relative to the server itself, so a release works on
// whatever port the server was given.
std::string Resolve(const std::string& url, std::string_view base) {
    if (url.find("://") != std::string::npos) {
        return url;
    }
    std::string_view path = url;
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return std::string(base) + std::string(path);
}

}  // namespace

bool IsDottedVersion(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        // An empty part is not decimal, which rejects "1..2", ".1" and "1."; in the last case
        // start equals the length, which substr accepts and answers with an empty view.
        if (!IsDecimal(text.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

int CompareDottedVersions(std::string_view a, std::string_view b) {
    // Each round takes one number off both sides until both are used up. "1.2" against "1.2.0"
    // compares 1 with 1, 2 with 2, then a supplied 0 with 0 and ends equal; "1.10" beats "1.9"
    // because 10 and 9 are compared as numbers.
    while (!a.empty() || !b.empty()) {
        auto take = [](std::string_view& text) {
            size_t dot = text.find('.');
            std::string_view part = text.substr(0, dot);
            text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
            return part.empty() ? std::string_view("0") : part;
        };
        std::string_view left = take(a);
        std::string_view right = take(b);
        if (int order = CompareDecimals(left, right); order != 0) {
            return order;
        }
    }
    return 0;
}

Release Release::LoadFile(const std::string& path) {
    const std::string where = "release file " + path;
    Json document = ParseJson(ReadText(path, "cannot read the release file " + path), where);
    if (!document.is_object()) {
        throw ReleaseError(where + ": must hold one JSON object");
    }
    Release release;
    release.appVersion = RequireString(document, "appVersion", where);
    if (!IsDottedVersion(release.appVersion)) {
        throw ReleaseError(where + ": \"appVersion\" '" + release.appVersion +
                           "' is not a dotted version (1.2.0)");
    }
    release.appUrl = RequireString(document, "appUrl", where);
    release.gameIp = OptionalString(document, "gameIp", where);
    if (release.gameIp && !IsHostAndPort(*release.gameIp)) {
        throw ReleaseError(where + ": \"gameIp\" '" + *release.gameIp + "' is not host:port");
    }
    if (document.contains("expansion")) {
        const Json& expansion = document["expansion"];
        // The order of the conditions matters: looking up a missing key in a const JSON object is
        // undefined, so contains comes before the type check. A negative number, a fraction or a
        // quoted size is refused.
        if (!expansion.is_object() || !expansion.contains("size") ||
            !expansion["size"].is_number_unsigned()) {
            throw ReleaseError(where +
                               ": \"expansion\" must be an object with \"url\" and \"size\" "
                               "(bytes, a whole number)");
        }
        release.expansion = ReleaseExpansion{RequireString(expansion, "url", where + " expansion"),
                                             expansion["size"].get<uint64_t>()};
    }
    auto archives = document.find("archives");
    if (archives == document.end() || !archives->is_array()) {
        throw ReleaseError(where + ": \"archives\" must be an array");
    }
    fs::path folder = fs::path(path).parent_path();
    for (const Json& item : *archives) {
        if (item.is_string()) {
            // An absolute name replaces the folder in this join, as the filesystem library defines
            // it; a relative one is found from the release file's folder whatever the working
            // directory is.
            fs::path entryFile = folder / item.get<std::string>();
            std::string entryWhere = where + ": entry " + entryFile.string();
            release.archives.push_back(ReadArchive(
                ParseJson(
                    ReadText(entryFile, where + ": cannot read the entry " + entryFile.string()),
                    entryWhere),
                entryWhere));
        } else {
            release.archives.push_back(ReadArchive(item, where));
        }
        // Checking each archive against the one before it is enough to prove the whole list
        // strictly rising. Equal versions are refused too: 12, 13, 13 stops at the third entry.
        if (release.archives.size() > 1 &&
            CompareDecimals(release.archives[release.archives.size() - 2].ver,
                            release.archives.back().ver) >= 0) {
            throw ReleaseError(where +
                               ": the archives must be listed oldest first, \"ver\" "
                               "rising (" +
                               release.archives[release.archives.size() - 2].ver + " before " +
                               release.archives.back().ver + ")");
        }
    }
    return release;
}

std::string AnswerVersionCheck(const Release& release, const VersionQuery& query,
                               std::string_view base) {
    Json answer;
    // True only for a client older than the release: "1.1.9" against "1.2.0" gives true, while
    // "1.2" or a newer "1.3" gives false.
    answer["isUpdate"] = CompareDottedVersions(query.version, release.appVersion) < 0;
    answer["appUrl"] = release.appUrl;
    answer["vers"] = Json::array();
    for (const ReleaseArchive& archive : release.archives) {
        // Both sides must be decimal here, which loading ensures for the archive and the caller
        // must ensure for the query. With archives 11, 12 and 13 and a client at 12, only 13 is
        // sent, and the rising order of the list carries over.
        if (CompareDecimals(archive.ver, query.res) <= 0) {
            continue;
        }
        Json entry;
        entry["size"] = archive.size;
        entry["url"] = Resolve(archive.url, base);
        entry["ver"] = archive.ver;
        if (archive.sha256) {
            entry["sha256"] = *archive.sha256;
        }
        if (archive.sig) {
            entry["sig"] = *archive.sig;
        }
        answer["vers"].push_back(std::move(entry));
    }
    if (release.gameIp) {
        answer["gameIp"] = *release.gameIp;
    }
    if (release.expansion) {
        answer["obbSize"] = release.expansion->size;
        answer["obbPath"] = Resolve(release.expansion->url, base);
    }
    return answer.dump();
}

}  // namespace devserver
