/*
 * Gathers the channel, versions and server addresses from several sources and answers each query
 * from the source that ranks highest. The constructor reads the packaged "config" resource, the
 * stored version file and the override file, each into fields of its own. The getters choose among
 * those fields at call time, with AppConst as the last resort for addresses. The object is built
 * at the first getIns, so changes to the files show only after ResetInstance and another getIns.
 */
#include "frame/default_pack_config.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "frame/app_const.h"
#include "frame/version_utils.h"
#include "util/util.h"

namespace Tessel {
namespace {

constexpr std::string_view kVersionFile = "version.txt";
constexpr std::string_view kOverrideFile = "diyInfo.txt";

// Returns nullopt for a path that is missing, not a regular file or not readable, but an empty
// string for an empty file. The error_code overload keeps the check itself from throwing.
std::optional<std::string> ReadFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines ended by "\r\n", "\n" or "\r"; a final terminator does not start another line.
std::vector<std::string_view> SplitAnyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        // "\r\n" is stepped over as one terminator; taken singly, it would add an empty line after
        // each real one. "a\r\nb\n" gives "a" and "b".
        size_t next =
            end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        text.remove_prefix(next);
    }
    return lines;
}

// Lines separated by "\r\n" only, empty ones dropped: a file with bare line feeds is one line.
std::vector<std::string_view> SplitCrLfLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        if (end != 0) {
            lines.push_back(text.substr(0, end));
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 2);
    }
    return lines;
}

// Both views point into the line that was split, so its text must outlive the entry.
struct Entry {
    std::string_view key;
    std::string_view value;
};

// The first two pieces of the line split at every "="; none without a "=".
std::optional<Entry> SplitEntry(std::string_view line) {
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(equals + 1);
    // A value ends at a second "=": "K=a=b" gives key "K" and value "a". Nothing is trimmed, so "K
    // =a" has the key "K " and matches no known name.
    return Entry{line.substr(0, equals), rest.substr(0, rest.find('='))};
}

// Blanks and tabs around the number are allowed, so " 42 " gives 42. "42x" fails because parsing
// stops before the end, "+5" because from_chars takes no plus sign, and a number too large for int
// through the error code.
int ParseInteger(std::string_view text, std::string_view what) {
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        throw engine::FormatError(std::string(what) + " \"" + std::string(text) +
                                  "\" is not a decimal integer");
    }
    return value;
}

}  // namespace

DefaultPackConfig& DefaultPackConfig::getIns() {
    if (!Ins) {
        Ins.reset(new DefaultPackConfig());
    }
    return *Ins;
}

// References obtained from getIns are invalid after this call.
void DefaultPackConfig::ResetInstance() {
    Ins.reset();
}

DefaultPackConfig::DefaultPackConfig() {
    ReadPackagedConfig();
    ReadStoredVersion();
    InitOutInfo();
}

void DefaultPackConfig::ReadPackagedConfig() {
    auto config = engine::Resources::LoadText("config");
    if (!config) {
        engine::Debug::LogError("the application package has no \"config\" resource");
        return;
    }
    // The packaged text needs "\r\n" line ends. With bare line feeds, "A=1\nB=2" is a single line
    // whose key is "A" and whose value is "1\nB".
    for (std::string_view line : SplitCrLfLines(config->Text())) {
        auto entry = SplitEntry(line);
        if (!entry) {
            continue;
        }
        if (entry->key == "CHANNEL_ID") {
            m_channelId = entry->value;
        } else if (entry->key == "APK_VERSION") {
            m_apkVer = entry->value;
        } else if (entry->key == "RES_VERSION") {
            m_resVer = entry->value;
        }
    }
}

// Only the first line counts. Without the file m_sdResVer stays empty, which GetCurResVersion
// reads as no stored version.
void DefaultPackConfig::ReadStoredVersion() {
    if (auto text = ReadFile(Util::DataPath() + std::string(kVersionFile))) {
        auto lines = SplitAnyLines(*text);
        if (!lines.empty()) {
            m_sdResVer = lines.front();
        }
    }
}

// The override file is optional, so its absence is not logged. A key it lacks leaves its field
// unchanged, and the last of several equal keys wins.
void DefaultPackConfig::InitOutInfo() {
    auto text = ReadFile(Util::DataPath() + std::string(kOverrideFile));
    if (!text) {
        return;
    }
    for (std::string_view line : SplitAnyLines(*text)) {
        auto entry = SplitEntry(line);
        if (!entry) {
            continue;
        }
        if (entry->key == "CHANNEL_ID") {
            m_outChannelId = entry->value;
        } else if (entry->key == "TCP_IP") {
            m_outTcpIp = entry->value;
        } else if (entry->key == "TCP_PORT") {
            m_outTcpPort = entry->value;
        } else if (entry->key == "RES_URL") {
            m_outResURL = entry->value;
        } else if (entry->key == "IP_SERVER") {
            // Only the exact text "TRUE" switches this on; "true" or "1" gives false.
            m_ipServer = entry->value == "TRUE";
        }
    }
}

const std::string& DefaultPackConfig::ChannelId() const {
    // An empty override counts as none, so a line "CHANNEL_ID=" has no effect.
    return m_outChannelId.empty() ? m_channelId : m_outChannelId;
}

std::string DefaultPackConfig::TCPIP() const {
    if (!m_outTcpIp.empty()) {
        return m_outTcpIp;
    }
    if (!m_getTcpIp.empty()) {
        return m_getTcpIp;
    }
    return AppConst::TCPSocketAddress();
}

int DefaultPackConfig::TCPPORT() const {
    // Tests the override address, not the port, so that both come from the same source as in
    // TCPIP. An override with TCP_IP therefore needs a numeric TCP_PORT, or this throws
    // engine::FormatError; TCP_PORT alone is ignored.
    if (!m_outTcpIp.empty()) {
        return ParseInteger(m_outTcpPort, "the override port");
    }
    // TCPIP tests m_getTcpIp and this tests m_getTcpPort, so the two have to be set together to
    // yield a matching pair.
    if (m_getTcpPort != 0) {
        return m_getTcpPort;
    }
    return AppConst::TCPSocketPort();
}

std::string DefaultPackConfig::RESURL() const {
    return m_outResURL.empty() ? AppConst::ConfigUrl() : m_outResURL;
}

std::string DefaultPackConfig::HTTPURL() const {
    return m_outHttpURL.empty() ? AppConst::HttpURL() : m_outHttpURL;
}

std::string DefaultPackConfig::GetCurResVersion() const {
    if (m_sdResVer.empty()) {
        return m_resVer;
    }
    // Compared as numbers, because as text "10" sorts before "9". Packaged "9" with stored "10"
    // gives "10"; packaged "12" with stored "9" gives "12". Once a stored version exists, a
    // version that is empty or not a number makes this throw engine::FormatError.
    if (ParseInteger(m_resVer, "the packaged resource version") <
        ParseInteger(m_sdResVer, "the stored resource version")) {
        return m_sdResVer;
    }
    return m_resVer;
}

void DefaultPackConfig::SaveCurVersion(std::string_view resver) {
    VersionUtils::SetCurrentVersion(resver);
    // Updates the cached copy too, so GetCurResVersion sees the new version without reading the
    // file again. A version below the packaged one is kept here, but GetCurResVersion still
    // returns the packaged one.
    m_sdResVer = resver;
}

}  // namespace Tessel
