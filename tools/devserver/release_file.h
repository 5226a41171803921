#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The release the development server's version check answers from (docs/hot-update.md).
namespace devserver {

// A release file that cannot be used; the text names the file and what is wrong with it.
class ReleaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One archive of the "vers" list, as tessel-pack update writes its entry.
struct ReleaseArchive {
    std::string size;  // bytes, decimal
    std::string url;   // absolute, or relative to the server ("res/res_13.zip")
    std::string ver;   // the resource version reached, decimal
    std::optional<std::string> sha256;
    std::optional<std::string> sig;
};

struct ReleaseExpansion {
    std::string url;
    uint64_t size = 0;
};

struct Release {
    std::string appVersion;  // dotted numbers, "1.2.0"
    std::string appUrl;
    std::optional<std::string> gameIp;  // "host:port"
    std::optional<ReleaseExpansion> expansion;
    std::vector<ReleaseArchive> archives;  // oldest first, "ver" rising

    // Throws ReleaseError. Entry files named in "archives" are read relative to the release
    // file's folder.
    static Release LoadFile(const std::string& path);
};

// Whether `text` is one or more decimal numbers joined by ".".
bool IsDottedVersion(std::string_view text);
// Compares dotted versions number by number, missing numbers counting as 0: <0, 0 or >0.
int CompareDottedVersions(std::string_view a, std::string_view b);

struct VersionQuery {
    std::string version;  // the client's application version
    std::string res;      // its resource version
    std::string unionid;  // its channel
};

// The answer to a version check: "isUpdate", "appUrl", "vers" (the archives newer than the
// query's resource version), "gameIp", "obbSize" and "obbPath" as the release has them. Relative
// URLs are resolved against `base` ("http://host:port/").
std::string AnswerVersionCheck(const Release& release, const VersionQuery& query,
                               std::string_view base);

}  // namespace devserver
