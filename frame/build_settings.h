#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Tessel {

// The build's settings file: server hosts, the default game-server address, the archive
// password, the reporting salt, the key-derivation constants. It ships in the application package
// as the text resource "settings" (Resources/settings.txt) and is read by the packaging tool from
// the game's source folder, so clients and archives always agree. No value of it is ever logged.
//
// Format: one "key=value" a line; blanks around key and value are trimmed; empty lines and lines
// starting with "#" are ignored. A repeated key overwrites.
class BuildSettings {
  public:
    // Throws engine::FormatError naming the line for a line without "=" or with an empty key.
    static BuildSettings Parse(std::string_view text);
    // Throws engine::IoError when the file cannot be read, FormatError as Parse.
    static BuildSettings LoadFile(const std::string& path);
    // The packaged settings of the current application package, read once per package folder.
    // A missing or malformed file logs an error and yields empty settings.
    static const BuildSettings& Packaged();

    std::optional<std::string> Find(std::string_view key) const;
    // The value, or "" when the key is missing.
    std::string Get(std::string_view key) const;
    // The value; throws engine::ArgumentError naming the key (never the value) when missing.
    std::string Require(std::string_view key) const;
    void Set(std::string key, std::string value);
    bool Empty() const { return m_values.empty(); }

  private:
    std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace Tessel
