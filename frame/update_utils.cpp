/*
 * Turns the text of a version-check answer into the held archive list, its total size and the
 * update flag, and may hand a game-server address to the pack configuration. SetJsonData clears
 * the held answer, parses into a second instance and moves that over at the end. The helpers each
 * check one piece of the answer and leave through Fail, which throws. GameManager::m_downObb has
 * to be set before the call, because it picks the keys that are read; unknown keys are skipped in
 * both modes.
 */
#include "frame/update_utils.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "engine/core/errors.h"
#include "frame/default_pack_config.h"
#include "frame/game_manager.h"

namespace Tessel {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void Fail(const std::string& what) {
    throw engine::FormatError("version check answer: " + what);
}

const char* TypeName(const Json& value) {
    return value.type_name();
}

const std::string& RequireString(const Json& value, const std::string& key) {
    if (!value.is_string()) {
        Fail("\"" + key + "\" must be a string, not " + TypeName(value));
    }
    // The reference points into the JSON document, so it is valid only while that document lives
    // unchanged.
    return value.get_ref<const std::string&>();
}

// Only digits: no sign, no blanks, no exponent.
template <class T>
T ParseDigits(const std::string& text, const std::string& key) {
    // from_chars accepts a minus sign for signed types, so it is turned away first, with its own
    // message.
    if (!text.empty() && text.front() == '-') {
        Fail("\"" + key + "\" must not be negative: \"" + text + "\"");
    }
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches an empty text, a value beyond the range of T and leftover characters: "12a" parses
    // as 12 but stops at the "a", short of the end.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        Fail("\"" + key + "\" is not a decimal integer: \"" + text + "\"");
    }
    return value;
}

// A url without a slash is its own file name, and one that ends in a slash gives an empty name. A
// query stays in: "a/b.zip?t=1" gives "b.zip?t=1".
std::string FileNameOf(const std::string& url) {
    auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

verSt ParseVersion(const Json& element, size_t index) {
    std::string where = "vers[" + std::to_string(index) + "]";
    if (!element.is_object()) {
        Fail(where + " must be an object, not " + TypeName(element));
    }
    // Optional, so that a missing size can be told from a stated size of 0, which is accepted.
    std::optional<std::int64_t> bytes;
    verSt entry;
    bool hasUrl = false;
    bool hasVer = false;
    for (const auto& [key, value] : element.items()) {
        if (key == "size") {
            bytes =
                ParseDigits<std::int64_t>(RequireString(value, where + ".size"), where + ".size");
        } else if (key == "url") {
            entry.url = RequireString(value, where + ".url");
            hasUrl = true;
        } else if (key == "ver") {
            entry.ver = RequireString(value, where + ".ver");
            // The stored version is compared as a 32-bit integer later on.
            ParseDigits<std::int32_t>(entry.ver, where + ".ver");
            hasVer = true;
        } else if (key == "sha256") {
            entry.sha256 = RequireString(value, where + ".sha256");
        } else if (key == "sig") {
            entry.sig = RequireString(value, where + ".sig");
        }
    }
    if (!bytes || !hasUrl || !hasVer) {
        Fail(where + " needs \"size\", \"url\" and \"ver\"");
    }
    entry.fileSize = UpdateUtils::MegabytesOf(static_cast<double>(*bytes));
    entry.fileName = FileNameOf(entry.url);
    return entry;
}

// Splits at the first colon: "host:9000" gives "host" and 9000. A second colon lands in the port
// text and fails there as a non-digit.
std::pair<std::string, int> ParseGameIp(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) {
        Fail("\"gameIp\" must be address:port, not \"" + text + "\"");
    }
    int port = ParseDigits<int>(text.substr(colon + 1), "gameIp port");
    if (port > 65535) {
        Fail("\"gameIp\" port out of range: \"" + text + "\"");
    }
    return {text.substr(0, colon), port};
}

}  // namespace

UpdateUtils& UpdateUtils::getIns() {
    if (!Ins) {
        Ins.reset(new UpdateUtils());
    }
    return *Ins;
}

// References obtained from getIns(), Vers() or AppUrl() dangle after this; the next getIns()
// builds an empty instance.
void UpdateUtils::ResetInstance() {
    Ins.reset();
}

void UpdateUtils::Clear() {
    m_appUrl.clear();
    m_isUpdate = false;
    m_vers.clear();
    tolFileSize = 0;
}

void UpdateUtils::SetJsonData(std::string_view jsonData) {
    Clear();
    Json document;
    try {
        document = Json::parse(jsonData);
    } catch (const Json::parse_error& error) {
        Fail(std::string("not JSON: ") + error.what());
    }
    if (!document.is_object()) {
        Fail(std::string("must be a JSON object, not ") + TypeName(document));
    }

    // Built aside and taken over only when the whole answer parsed, so a failure holds nothing
    // and the game-server address is not half-applied.
    UpdateUtils parsed;
    std::optional<std::pair<std::string, int>> gameServer;
    if (GameManager::m_downObb) {
        float size = 0;  // an answer without "obbSize" announces no size
        // Points into `document`, which lives until the function returns; still null after the
        // loop means the key was absent.
        const std::string* path = nullptr;
        for (const auto& [key, value] : document.items()) {
            if (key == "obbSize") {
                if (!value.is_number_integer()) {
                    Fail(std::string("\"obbSize\" must be an integer, not ") + TypeName(value));
                }
                // The parser stores non-negative integers as unsigned and negative ones as signed.
                // Reading each in its own type keeps a value above the int64 maximum from turning
                // negative.
                if (value.is_number_unsigned()) {
                    size = MegabytesOf(static_cast<double>(value.get<std::uint64_t>()));
                } else {
                    auto bytes = value.get<std::int64_t>();
                    if (bytes < 0) {
                        Fail("\"obbSize\" must not be negative");
                    }
                    size = MegabytesOf(static_cast<double>(bytes));
                }
            } else if (key == "obbPath") {
                path = &RequireString(value, "obbPath");
            }
        }
        if (!path) {
            Fail("expansion-file mode needs \"obbPath\"");
        }
        // The expansion file becomes a list of one entry, so the summing below serves both modes.
        // Its `ver` is the word "obb" and not a number, and the update flag and app url keep their
        // defaults, false and empty.
        parsed.m_vers.push_back({size, *path, "obb", FileNameOf(*path), {}, {}});
    } else {
        for (const auto& [key, value] : document.items()) {
            if (key == "isUpdate") {
                if (!value.is_boolean()) {
                    Fail(std::string("\"isUpdate\" must be a boolean, not ") + TypeName(value));
                }
                parsed.m_isUpdate = value.get<bool>();
            } else if (key == "appUrl") {
                parsed.m_appUrl = RequireString(value, "appUrl");
            } else if (key == "vers") {
                if (!value.is_array()) {
                    Fail(std::string("\"vers\" must be an array, not ") + TypeName(value));
                }
                for (size_t i = 0; i < value.size(); ++i) {
                    parsed.m_vers.push_back(ParseVersion(value[i], i));
                }
            } else if (key == "gameIp") {
                const std::string& text = RequireString(value, "gameIp");
                // When this is false the address is not parsed at all, so a malformed one does not
                // fail the answer.
                if (DefaultPackConfig::getIns().IPSERVER()) {
                    gameServer = ParseGameIp(text);
                }
            }
        }
    }

    for (const verSt& entry : parsed.m_vers) {
        // Adds sizes that are already rounded: two archives of 262144 bytes count 0.2 each and
        // total 0.4, although together they hold half a megabyte.
        parsed.tolFileSize += entry.fileSize;
    }
    m_appUrl = std::move(parsed.m_appUrl);
    m_isUpdate = parsed.m_isUpdate;
    m_vers = std::move(parsed.m_vers);
    tolFileSize = parsed.tolFileSize;
    if (gameServer) {
        auto& config = DefaultPackConfig::getIns();
        config.SetGetTcpIp(std::move(gameServer->first));
        config.SetGetTcpPort(gameServer->second);
    }
}

float UpdateUtils::MegabytesOf(double bytes) {
    // Powers of two: both products are exact in single precision.
    float megabytes = static_cast<float>(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
    // Infinity would make `rest` below a NaN, so a non-finite value is returned as it is.
    if (!std::isfinite(megabytes)) {
        return megabytes;
    }
    // The float times ten is exact in double, so a tie is decided on the float's own value:
    // 0.25 (exact) is a tie and gives 0.2, while the float nearest 0.35 lies below it and gives
    // 0.3.
    double tenths = static_cast<double>(megabytes) * 10.0;
    double whole = std::floor(tenths);
    double rest = tenths - whole;
    // At an exact half only an odd digit moves up: 786432 bytes are 0.75, so tenths is 7.5 and
    // whole 7, which becomes 8 and gives 0.8.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return static_cast<float>(whole / 10.0);
}

}  // namespace Tessel
