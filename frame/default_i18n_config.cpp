/*
 * Decodes a binary table of texts into a map and fills numbered placeholders in those texts.
 * LoadConfig and DecodeTable share ReadTable, and EncodeTable writes the same layout, so a change
 * of layout has to be made on both sides. GetText takes its text from Config, which LoadConfig
 * fills, and passes it through Format. The helpers report faults by throwing; LoadConfig and
 * GetText turn format errors into log entries, while the other public functions let them reach the
 * caller.
 */
#include "frame/default_i18n_config.h"

#include <limits>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/unicode.h"
#include "util/read_file_stream.h"

namespace Tessel {
namespace {

using Endian = ReadFileStream::ENUM_ENDIAN_MODE;

// Keeps a placeholder's index from overflowing while it is read; it must name an argument anyway.
constexpr size_t kMaxIndex = 1'000'000;

[[noreturn]] void FormatFault(std::string_view format, std::string_view why) {
    throw engine::FormatError("cannot format \"" + std::string(format) + "\": " + std::string(why));
}

[[noreturn]] void ResultTooLong(std::string_view format) {
    FormatFault(format, "the result would be longer than " +
                            std::to_string(DefaultI18nConfig::MaxFormattedSize) + " bytes");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void SkipBlanks(std::string_view format, size_t& i) {
    while (i < format.size() && format[i] == ' ') {
        ++i;
    }
}

// Reads the digits at i and leaves i on the first character after them. The limit is tested after
// each digit, so value cannot wrap around: with a limit of 4096, "40960" passes at 4096 and throws
// on its fifth digit.
size_t ParseNumber(std::string_view format, size_t& i, size_t limit) {
    if (i >= format.size() || !IsDigit(format[i])) {
        FormatFault(format, "a placeholder needs a number at offset " + std::to_string(i));
    }
    size_t value = 0;
    while (i < format.size() && IsDigit(format[i])) {
        value = value * 10 + static_cast<size_t>(format[i] - '0');
        if (value > limit) {
            FormatFault(format, "a number at offset " + std::to_string(i) + " is too large");
        }
        ++i;
    }
    return value;
}

// Expects a reader already set to big-endian. The bytes 00 01, 00 00 00 07, 00 00 00 02, 48 69
// give one entry, id 7 with the text "Hi". Entries collect in a local map, so a fault in a late
// entry leaves the caller with no partial table. Bytes after the last entry are not looked at.
std::map<int, std::string> ReadTable(ReadFileStream& reader) {
    if (reader.Remaining() < 2) {
        throw engine::FormatError("the text table has no entry count");
    }
    int count = reader.readShort();
    if (count < 0) {
        throw engine::FormatError("the text table has a negative entry count " +
                                  std::to_string(count));
    }
    std::map<int, std::string> texts;
    for (int entry = 0; entry < count; ++entry) {
        std::string where = "entry " + std::to_string(entry + 1) + " of " + std::to_string(count);
        // An entry's fixed part is 8 bytes: 4 for the id and 4 for the length.
        if (reader.Remaining() < 8) {
            throw engine::FormatError("the text table is truncated in " + where);
        }
        int id = reader.readInt();
        uint32_t length = reader.readUInt();
        // The length comes from the data, so it is compared with what is left before that many
        // bytes are requested.
        if (length > reader.Remaining()) {
            throw engine::FormatError("the text table is truncated in " + where);
        }
        // try_emplace keeps the first text of an id and reports the second through added, which
        // makes a repeat detectable.
        auto [slot, added] =
            texts.try_emplace(id, ReadFileStream::DecodeUtf8(reader.readBytes(length)));
        if (!added) {
            throw engine::FormatError("the text table repeats the id " + std::to_string(id) +
                                      " in " + where);
        }
    }
    return texts;
}

// Writes the highest byte first: value 258 with width 2 gives 01 02. Bits above the width are
// dropped silently, so callers check the range beforehand.
void AppendBigEndian(std::vector<uint8_t>& bytes, uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

}  // namespace

void DefaultI18nConfig::LoadConfig() {
    try {
        ReadFileStream reader;
        reader.LoadFile(ResourceName, Endian::ENUM_ENDIAN_MODE_BIG);
        // Config is assigned only after ReadTable has returned, so an exception leaves the
        // previous texts in place.
        Config = ReadTable(reader);
    } catch (const std::exception& error) {
        engine::Debug::LogError("the start-up texts are not loaded: " + std::string(error.what()));
    }
}

std::string DefaultI18nConfig::GetText(int id, std::span<const std::string> param) {
    auto found = Config.find(id);
    if (found == Config.end()) {
        return {};
    }
    try {
        return Format(found->second, param);
    } catch (const engine::FormatError& error) {
        engine::Debug::LogWarning("text " + std::to_string(id) + ": " + error.what());
        return found->second;
    }
}

// Scans once from left to right, with i on the next unread character. "{0,5}|{1,-4}|" with "ab"
// and "c" gives three spaces, "ab|c", three spaces and "|". Inserted arguments are not scanned
// again, so braces inside them stay as they are.
std::string DefaultI18nConfig::Format(std::string_view format, std::span<const std::string> param) {
    std::string out;
    out.reserve(format.size());
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        // The "}" that closes a placeholder is consumed further down, so one met here is either
        // half of "}}" or stray.
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            FormatFault(format, "a lone '}' at offset " + std::to_string(i));
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The doubled brace has to be recognised before a placeholder is parsed, or ParseNumber
        // would reject the second "{".
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        ++i;
        // The index must follow the brace directly: "{ 0}" is refused, while "{0 , 5}" is accepted
        // because blanks are skipped around the comma.
        size_t index = ParseNumber(format, i, kMaxIndex);
        SkipBlanks(format, i);
        bool leftAligned = false;
        size_t width = 0;
        if (i < format.size() && format[i] == ',') {
            ++i;
            SkipBlanks(format, i);
            if (i < format.size() && format[i] == '-') {
                leftAligned = true;
                ++i;
            }
            // No blank may stand between the minus sign and the digits, since ParseNumber needs a
            // digit at once.
            width = ParseNumber(format, i, MaxFormatWidth);
            SkipBlanks(format, i);
        }
        if (i < format.size() && format[i] == ':') {
            // The skipped part ends at the first "}", so it cannot contain an escaped brace.
            // "{0:N2}" inserts the same text as "{0}".
            while (i < format.size() && format[i] != '}') {
                if (format[i] == '{') {
                    FormatFault(format,
                                "a '{' inside a placeholder at offset " + std::to_string(i));
                }
                ++i;
            }
        }
        // Reached with i at the end of the text or on an unexpected character, as in "{0x}".
        if (i >= format.size() || format[i] != '}') {
            FormatFault(format, "an unclosed placeholder");
        }
        ++i;
        if (index >= param.size()) {
            FormatFault(format, "no argument for {" + std::to_string(index) + "} (" +
                                    std::to_string(param.size()) + " given)");
        }
        const std::string& argument = param[index];
        size_t length = engine::Utf16Length(argument);
        // Widths count UTF-16 units but sizes count bytes: "é" is one unit and two bytes, so a
        // width of 3 adds two spaces. The comparison keeps the unsigned subtraction from wrapping
        // when the argument is wider than the field.
        size_t padding = width > length ? width - length : 0;
        // Tested before anything is appended, so a text that repeats a long argument stops at the
        // bound instead of growing first.
        if (out.size() + padding + argument.size() > MaxFormattedSize) {
            ResultTooLong(format);
        }
        if (!leftAligned) {
            out.append(padding, ' ');
        }
        out += argument;
        if (leftAligned) {
            out.append(padding, ' ');
        }
    }
    // Literal text is never longer than the format, so checking here is soon enough for it.
    if (out.size() > MaxFormattedSize) {
        ResultTooLong(format);
    }
    return out;
}

// The map is walked in ascending id order, so equal maps give identical bytes.
std::vector<uint8_t> DefaultI18nConfig::EncodeTable(const std::map<int, std::string>& texts) {
    if (texts.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
        throw engine::ArgumentError("a text table holds at most 32767 entries, not " +
                                    std::to_string(texts.size()));
    }
    std::vector<uint8_t> bytes;
    AppendBigEndian(bytes, texts.size(), 2);
    for (const auto& [id, text] : texts) {
        if (text.size() > std::numeric_limits<uint32_t>::max()) {
            throw engine::ArgumentError("the text of id " + std::to_string(id) +
                                        " is too long for a text table");
        }
        // A negative id is stored as its 32-bit pattern: -1 becomes four FF bytes.
        AppendBigEndian(bytes, static_cast<uint32_t>(id), 4);
        AppendBigEndian(bytes, text.size(), 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// Leaves Config alone; the result belongs to the caller.
std::map<int, std::string> DefaultI18nConfig::DecodeTable(std::span<const uint8_t> bytes) {
    ReadFileStream reader;
    reader.SetByte(bytes, Endian::ENUM_ENDIAN_MODE_BIG);
    return ReadTable(reader);
}

}  // namespace Tessel
