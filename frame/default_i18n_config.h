#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// The localized start-up texts by numeric id, read from the packaged binary resource
// "Default/Config/languageDefault". The table, all integers big-endian: count (int16), then per
// entry id (int32), byte length (uint32) and that many bytes of UTF-8. Ids are unique.
// Main thread only.
class DefaultI18nConfig {
  public:
    DefaultI18nConfig() = delete;

    static constexpr std::string_view ResourceName = "Default/Config/languageDefault";

    // Text id to composite format string ("{0}", "{1}", ...).
    static inline std::map<int, std::string> Config;

    // Replaces Config with the packaged table. A missing, truncated or otherwise unreadable table
    // logs an error and leaves Config as it was (empty before the first load): it is taken whole
    // or not at all.
    static void LoadConfig();

    // The text of `id` formatted with `param`, or "" for an unknown id. A text that does not
    // format (a placeholder without an argument, a stray brace) is returned unformatted, with a
    // warning in the log.
    static std::string GetText(int id, std::span<const std::string> param = {});

    // Bounds of Format, so that a text cannot ask for more than a screen could ever show.
    static constexpr size_t MaxFormatWidth = 4096;           // UTF-16 code units
    static constexpr size_t MaxFormattedSize = 1024 * 1024;  // bytes of the result

    // Composite formatting: "{n}" and "{n,width}" (right-aligned, or left-aligned for a negative
    // width; widths count UTF-16 code units, at most MaxFormatWidth) insert param[n]; a ":format"
    // part is accepted and ignored, as arguments are text; "{{" and "}}" stand for literal braces.
    // Throws engine::FormatError for a placeholder without an argument, malformed braces, a wider
    // width or a result longer than MaxFormattedSize.
    static std::string Format(std::string_view format, std::span<const std::string> param);

    // The table in its packaged form. Throws engine::ArgumentError for more entries than the
    // count can hold (32767) or a text longer than 4 GiB.
    static std::vector<uint8_t> EncodeTable(const std::map<int, std::string>& texts);
    // The entries of a table. Throws engine::FormatError for a truncated table, a negative count
    // or a repeated id.
    static std::map<int, std::string> DecodeTable(std::span<const uint8_t> bytes);
};

}  // namespace Tessel
