/*
 * Turns key=value text into a map and keeps one parsed copy for the package in use. LoadFile reads
 * a whole file and hands it to Parse, which cuts it line by line and stores through Set; the
 * look-ups all end in Find. A reference from Packaged is valid until a later call finds another
 * resource root, because that call replaces the object.
 */
#include "frame/build_settings.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"

namespace Tessel {
namespace {

// Returns a view into the argument, so the source text must outlive it. All-blank text needs its
// own exit, since substr from npos would throw.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

BuildSettings BuildSettings::Parse(std::string_view text) {
    BuildSettings settings;
    int lineNumber = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a further line feed the rest is emptied explicitly: npos + 1 wraps to 0 and the
        // loop would never end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Only the first "=" separates: "a = b=c" gives key "a" and value "b=c". A line without
        // "=" gets an empty key and so shares the error below.
        auto equals = line.find('=');
        std::string_view key =
            equals == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, equals));
        if (key.empty()) {
            // The message gives the line's number but not its text, because Packaged logs it and
            // the line may hold a password.
            throw engine::FormatError("settings line " + std::to_string(lineNumber) +
                                      " is not of the form key=value");
        }
        settings.Set(std::string(key), std::string(Trim(line.substr(equals + 1))));
    }
    return settings;
}

BuildSettings BuildSettings::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw engine::IoError("cannot read the settings file " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

const BuildSettings& BuildSettings::Packaged() {
    static std::string loadedRoot;
    static std::unique_ptr<BuildSettings> loaded;
    std::string root = engine::Resources::Root();
    if (!loaded || loadedRoot != root) {
        // Empty settings and the root are stored before loading, so a failed load is neither
        // repeated nor logged again until the root changes. Parse throws before the assignment, so
        // no partial settings remain.
        loaded = std::make_unique<BuildSettings>();
        loadedRoot = root;
        if (auto file = engine::Resources::FindFile("settings")) {
            try {
                *loaded = LoadFile(*file);
            } catch (const std::exception& error) {
                engine::Debug::LogError(error.what());
            }
        } else {
            engine::Debug::LogError("the application package has no settings resource (" + root +
                                    "/settings.txt)");
        }
    }
    return *loaded;
}

std::optional<std::string> BuildSettings::Find(std::string_view key) const {
    if (auto found = m_values.find(key); found != m_values.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::string BuildSettings::Get(std::string_view key) const {
    return Find(key).value_or("");
}

std::string BuildSettings::Require(std::string_view key) const {
    if (auto value = Find(key)) {
        return *value;
    }
    throw engine::ArgumentError("the build setting '" + std::string(key) + "' is missing");
}

void BuildSettings::Set(std::string key, std::string value) {
    m_values.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace Tessel
