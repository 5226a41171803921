/*
 * Derives lower-case pack, file and tag names from asset paths, and sends HTTP GET requests whose
 * outcome goes to the log. The pack and tag names share DirectoryPart and FolderName and differ in
 * the separator and in how much of the path they use. A request runs as a coroutine, with its data
 * URL-encoded and its timeout taken from the packaged build settings.
 */
#include "util/game_utils.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/ascii.h"
#include "engine/core/debug.h"
#include "engine/web/web_request.h"
#include "frame/build_settings.h"

namespace Tessel {
namespace {

// Tests single bytes, so each byte of a UTF-8 sequence is escaped by itself. A blank is not
// reported here; UrlEncode handles it first.
bool Escaped(unsigned char byte) {
    if (byte < 32 || byte > 126) {
        return true;
    }
    constexpr std::string_view kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    return kReserved.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Everything before the last separator; both kinds count, since paths may come from Windows.
std::string_view DirectoryPart(std::string_view path) {
    size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last);
}

void EraseAll(std::string& text, std::string_view part) {
    if (part.empty()) {
        return;
    }
    // Searches on from the place of the removal, so a match formed there by the joined halves is
    // removed too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

// The lower-cased folder with the data path removed and each separator replaced.
std::string FolderName(std::string_view folder, char separator) {
    std::string name = engine::LowerAscii(folder);
    // Both sides are lower-cased, so the match ignores ASCII case. It must precede the replacement
    // below, which would change the slashes it looks for.
    EraseAll(name, engine::LowerAscii(engine::Application::DataPath()) + "/");
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = separator;
        }
    }
    return engine::LowerAscii(name);
}

constexpr double kDefaultGetTimeoutSeconds = 30;
constexpr std::string_view kGetTimeoutSetting = "http_get_timeout_seconds";

}  // namespace

double SendGetTimeoutSeconds() {
    const std::optional<std::string> text = BuildSettings::Packaged().Find(kGetTimeoutSetting);
    if (!text) {
        return kDefaultGetTimeoutSeconds;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // The whole text must be a number, so "15s" is refused. from_chars also accepts "inf" and
    // "nan", hence the test for a finite value.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
        seconds <= 0) {
        // The value itself stays out of the log, as every setting's does.
        engine::Debug::LogError("the setting " + std::string(kGetTimeoutSetting) +
                                " is not a positive number of seconds; using " +
                                std::to_string(static_cast<int>(kDefaultGetTimeoutSeconds)));
        return kDefaultGetTimeoutSeconds;
    }
    return seconds;
}

// "UI/Icons/a.png" gives "ui_icons.assetpack", so all files directly in one folder share a name.
std::string GameUtils::GetAbName(std::string_view filePath) {
    return FolderName(DirectoryPart(filePath), '_') + ".assetpack";
}

std::string GameUtils::GetFileName(std::string_view filePath) {
    size_t slash = filePath.rfind('/');
    if (slash == std::string_view::npos) {
        return engine::LowerAscii(filePath);
    }
    std::string_view name = filePath.substr(slash + 1);
    // Cuts at the first dot, not the last: "UI/Icon.Big.png" gives "icon".
    return engine::LowerAscii(name.substr(0, name.find('.')));
}

// Leaves out the first path component: "Assets/UI/Icons/a.png" is reduced to "UI/Icons" and gives
// "uipicons".
std::string GameUtils::GetImagePackingTag(std::string_view filePath) {
    size_t slash = filePath.find('/');
    std::string_view rest = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
    return FolderName(DirectoryPart(rest), 'p');
}

std::string UrlEncode(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // A blank becomes '+', while a real '+' is escaped as "%2b", so the two stay distinct.
        if (byte == ' ') {
            encoded += '+';
        } else if (Escaped(byte)) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xf];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

void GameUtils::SendHttp(std::string_view Url, std::string_view datastr,
                         std::function<void(const std::string&)>, std::function<void(int)>) {
    StartCoroutine(SendGet(std::string(Url), std::string(datastr)));
}

// Takes its strings by value so that they live in the coroutine's frame across the wait; views
// could outlive the caller's text.
engine::Routine GameUtils::SendGet(std::string Url, std::string datastr) {
    auto request =
        engine::WebRequest::Get(Url + "a=" + UrlEncode(datastr), SendGetTimeoutSeconds());
    co_await request;
    if (!request->Error().empty()) {
        engine::Debug::Log(request->Error());
    } else {
        engine::Debug::Log(request->Text());
    }
}

}  // namespace Tessel
