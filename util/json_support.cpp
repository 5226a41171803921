/*
 * Turns JSON text into a JsonValue tree and a tree back into text. Decoding keeps a copy of the
 * text, widens it to 16-bit units in Utf16Text and lets Reader descend recursively, filling the
 * caller's JsonValue in place; on failure the position where Reader stopped becomes the error
 * index. Encoding walks the tree in WriteValue, which appends to one string, and a false result
 * travels up through every level. The error snippet depends on the copy and the index that the
 * latest decode left on the same thread, so it has to be asked for there and before the next
 * decode.
 */
#include "util/json_support.h"

#include <locale.h>
#include <clocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/errors.h"

namespace Tessel {
namespace {

using namespace std::string_view_literals;
using Array = JsonValue::Array;
using Object = JsonValue::Object;
using StringMap = JsonValue::StringMap;

// Stands in for whatever cannot be represented: malformed UTF-8 on the way in and lone surrogates
// on the way out. It lies below 0x10000, so it takes a single UTF-16 unit.
constexpr char32_t kReplacement = 0xFFFD;

// Words for the mismatch message in Expect. The articles are part of the text, so that it reads
// "JSON value is a number, not an array".
std::string_view TypeName(JsonValue::Type type) {
    switch (type) {
        case JsonValue::Type::Null:
            return "null";
        case JsonValue::Type::Bool:
            return "a boolean";
        case JsonValue::Type::Number:
            return "a number";
        case JsonValue::Type::String:
            return "a text";
        case JsonValue::Type::Array:
            return "an array";
        case JsonValue::Type::Object:
            return "an object";
        case JsonValue::Type::StringMap:
            return "a text map";
    }
    return "unknown";
}

// Shared check behind the As... accessors. The variant's index is cast straight to Type to name
// what is held, so the alternatives of Variant and the enumerators of Type must stay in the same
// order. The result refers into the variant and lasts only until that value is reassigned or
// destroyed.
template <class T>
const T& Expect(const JsonValue::Variant& value, JsonValue::Type wanted) {
    if (const T* held = std::get_if<T>(&value)) {
        return *held;
    }
    throw engine::ArgumentError("JSON value is " +
                                std::string(TypeName(static_cast<JsonValue::Type>(value.index()))) +
                                ", not " + std::string(TypeName(wanted)));
}

// One code point from UTF-8 at `p` (before `end`); a malformed sequence reads as U+FFFD and
// advances over its longest valid beginning (at least one byte).
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
    // Reads a byte without a check, so callers must make sure that `p` is before `end`.
    unsigned char lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    // C0 and C1 could only begin overlong forms and F5 to FF lie beyond U+10FFFF, so these fall to
    // the last branch together with stray continuation bytes, and each costs one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (p == end) {
            return kReplacement;
        }
        unsigned char c = *p;
        // Only the first continuation byte has the narrowed range. The offending byte is not
        // consumed: E2 82 41 gives U+FFFD for the first two bytes, and 41 is then read as "A" by
        // the next call.
        if (i == 0 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
            return kReplacement;
        }
        // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, then 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        ++p;
    }
    return cp;
}

// UTF-16 code units of UTF-8 text, in a buffer each thread keeps for its next decode (moderate
// sizes only), so a decode allocates nothing for it.
class Utf16Text {
  public:
    explicit Utf16Text(std::string_view text) {
        // Never more units than bytes.
        Buffer& buffer = ThreadBuffer();
        // A second Utf16Text alive on the same thread finds the buffer taken and gets memory of
        // its own, as does a text above the size limit. Without the flag the inner conversion
        // would overwrite the units the outer one still points at.
        if (!buffer.inUse && text.size() <= kKeptUnits) {
            if (buffer.capacity < text.size()) {
                // The old contents need not be copied, since Convert fills the buffer afresh. The
                // array is deliberately left uninitialised by this form of new, which
                // std::make_unique would clear first.
                buffer.units.reset(new char16_t[text.size() + 1]);
                buffer.capacity = text.size();
            }
            // Set only after the allocation has succeeded: if new throws, the destructor does not
            // run for the half-built object and nothing would clear the flag again.
            buffer.inUse = true;
            m_borrowed = true;
            m_units = buffer.units.get();
        } else {
            m_owned.reset(new char16_t[text.size() + 1]);
            m_units = m_owned.get();
        }
        // An empty text on a thread that has no buffer yet leaves m_units null with length 0, so
        // the units may be read only below Length().
        m_length = Convert(text, m_units);
    }
    // Gives the buffer back but keeps its memory for the next decode. The thread's buffer is
    // looked up again here, so the object has to be destroyed on the thread that built it.
    ~Utf16Text() {
        if (m_borrowed) {
            ThreadBuffer().inUse = false;
        }
    }
    // A copy would share the borrowed units and clear inUse twice, the first time while the other
    // object still used them.
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;

    const char16_t* Units() const { return m_units; }
    size_t Length() const { return m_length; }

  private:
    // Counted in units of two bytes, so a thread keeps at most about 2 MiB between decodes.
    static constexpr size_t kKeptUnits = size_t{1} << 20;

    struct Buffer {
        std::unique_ptr<char16_t[]> units;
        size_t capacity = 0;
        bool inUse = false;
    };

    static Buffer& ThreadBuffer() {
        static thread_local Buffer buffer;
        return buffer;
    }

    // Writes without a bounds check, relying on room for one unit per input byte. That holds
    // because a four-byte sequence yields two units, shorter ones yield one, and a malformed
    // sequence consumes at least one byte for its single U+FFFD.
    static size_t Convert(std::string_view text, char16_t* units) {
        char16_t* out = units;
        auto p = reinterpret_cast<const unsigned char*>(text.data());
        auto end = p + text.size();
        while (p != end) {
            // Eight ASCII bytes at a time, the common case.
            while (end - p >= 8) {
                uint64_t word;
                // Copying avoids an unaligned read through a cast pointer. The mask tests the top
                // bit of all eight bytes at once, so byte order does not matter.
                std::memcpy(&word, p, sizeof word);
                if (word & 0x8080808080808080ull) {
                    break;
                }
                for (int i = 0; i < 8; ++i) {
                    out[i] = p[i];
                }
                out += 8;
                p += 8;
            }
            if (p == end) {
                break;
            }
            if (*p < 0x80) {
                *out++ = *p++;
                continue;
            }
            // Reached only for a byte of 0x80 or more. After the character the outer loop tries
            // the eight-byte path again, so one accent does not slow down the rest of the text.
            char32_t cp = DecodeUtf8(p, end);
            if (cp >= 0x10000) {
                // Splits the 20 bits that remain into two halves of ten. U+1F600 leaves 0xF600,
                // whose upper part 0x3D gives D83D and whose lower part 0x200 gives DE00.
                cp -= 0x10000;
                *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
                *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                *out++ = static_cast<char16_t>(cp);
            }
        }
        return static_cast<size_t>(out - units);
    }

    std::unique_ptr<char16_t[]> m_owned;
    char16_t* m_units = nullptr;
    size_t m_length = 0;
    bool m_borrowed = false;
};

// Appends UTF-16 code units as UTF-8; a surrogate without its partner becomes U+FFFD.
void AppendUtf8(std::string& out, const char16_t* p, const char16_t* end) {
    const char16_t* ascii = p;
    // Looks ahead for the first unit outside ASCII, because pure ASCII needs exactly one byte per
    // unit and can be sized once.
    while (ascii != end && *ascii < 0x80) {
        ++ascii;
    }
    size_t old = out.size();
    if (ascii == end) {
        out.resize(old + static_cast<size_t>(end - p));
        char* w = out.data() + old;
        while (p != end) {
            *w++ = static_cast<char>(*p++);
        }
        return;
    }
    // Reserves the worst case of three bytes per unit, then cuts the string to what was written at
    // the end. The write pointer is taken after the resize, which may move the string's memory.
    out.resize(old + 3 * static_cast<size_t>(end - p));
    char* w = out.data() + old;
    while (p != end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
                // The reverse of the split in Convert: D83D and DE00 give 0x10000 + 0xF400 +
                // 0x200, which is U+1F600. Both units are consumed here, so the low half is not
                // met again as a lone surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            } else {
                c = kReplacement;
            }
        }
        if (c < 0x800) {
            *w++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *w++ = static_cast<char>(0xE0 | (c >> 12));
            *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            // Four bytes from two units: still within the three bytes reserved per unit.
            *w++ = static_cast<char>(0xF0 | (c >> 18));
            *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

// Decides only how far a number run extends, not whether it is well formed. A run such as 1-2 is
// collected whole and then refused by ParseNumber.
bool IsNumberChar(char16_t c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Created once on first use and kept for the life of the process. It makes strtod_l take "." as
// the decimal point whatever locale the program has set.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// The reader over 16-bit characters. Each parse routine leaves `m_index` where it stopped, which
// is the error index when it fails.
class Reader {
  public:
    // Borrows the text, so the Utf16Text behind it must outlive the reader.
    Reader(const char16_t* text, size_t length) : m_text(text), m_length(length) {}

    size_t Index() const { return m_index; }

    // Reads one value into `out`, replacing what it held. On false `out` may be partly filled and
    // is meant to be discarded. `depth` is the number of arrays and objects already open around
    // this value.
    bool ParseValue(JsonValue& out, int depth) {
        Token token = Peek();
        switch (token.kind) {
            case JsonSupport::TOKEN_STRING:
                m_index = token.end;
                return ParseStringBody(out.Value().emplace<std::string>());
            case JsonSupport::TOKEN_NUMBER:
                // Goes back to the token's first character, which is a digit or the minus sign and
                // so belongs to the number; Scan does not measure the rest of the run.
                m_index = token.start;
                out.Value() = ParseNumber();
                return true;
            case JsonSupport::TOKEN_CURLY_OPEN:
            case JsonSupport::TOKEN_SQUARED_OPEN:
                // Set before the depth test so that a refusal reports the bracket itself. The
                // outermost bracket arrives with depth 0, so 512 levels are accepted and the 513th
                // fails.
                m_index = token.start;
                if (depth >= JsonSupport::MAX_DEPTH) {
                    return false;
                }
                m_index = token.end;
                return token.kind == JsonSupport::TOKEN_CURLY_OPEN
                           ? ParseObject(out.Value().emplace<Object>(), depth + 1)
                           : ParseArray(out.Value().emplace<Array>(), depth + 1);
            case JsonSupport::TOKEN_TRUE:
            case JsonSupport::TOKEN_FALSE:
                m_index = token.end;
                out.Value() = token.kind == JsonSupport::TOKEN_TRUE;
                return true;
            case JsonSupport::TOKEN_NULL:
                m_index = token.end;
                out.Value() = nullptr;
                return true;
            // A closing bracket, comma, colon or unknown character cannot begin a value. The index
            // has not moved, so it still stands before any whitespace in front of that token.
            default:
                return false;
        }
    }

  private:
    struct Token {
        int kind;
        size_t start;  // after the whitespace before the token
        size_t end;    // after what the token consumes
    };

    void EatWhitespace(size_t& i) const {
        while (i < m_length) {
            char16_t c = m_text[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            ++i;
        }
    }

    bool Matches(size_t i, std::string_view word) const {
        // The subtraction cannot wrap, because Scan calls this only with `i` below the length.
        if (m_length - i < word.size()) {
            return false;
        }
        for (size_t k = 0; k < word.size(); ++k) {
            if (m_text[i + k] != static_cast<char16_t>(word[k])) {
                return false;
            }
        }
        return true;
    }

    // Skips whitespace and reads one token; a TOKEN_NONE consumes nothing but the whitespace.
    Token Scan(size_t i) const {
        EatWhitespace(i);
        Token token{JsonSupport::TOKEN_NONE, i, i};
        // Checked before the first read, which also covers an empty text whose units pointer is
        // null.
        if (i == m_length) {
            return token;
        }
        token.end = i + 1;
        switch (m_text[i]) {
            case '{':
                token.kind = JsonSupport::TOKEN_CURLY_OPEN;
                return token;
            case '}':
                token.kind = JsonSupport::TOKEN_CURLY_CLOSE;
                return token;
            case '[':
                token.kind = JsonSupport::TOKEN_SQUARED_OPEN;
                return token;
            case ']':
                token.kind = JsonSupport::TOKEN_SQUARED_CLOSE;
                return token;
            case ',':
                token.kind = JsonSupport::TOKEN_COMMA;
                return token;
            case '"':
                token.kind = JsonSupport::TOKEN_STRING;
                return token;
            case ':':
                token.kind = JsonSupport::TOKEN_COLON;
                return token;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                token.kind = JsonSupport::TOKEN_NUMBER;
                return token;
            default:
                break;
        }
        // Only the letters themselves are compared, with no look at what follows. [truefalse]
        // therefore gives two items, just as [true,false] does.
        if (Matches(i, "false")) {
            token = {JsonSupport::TOKEN_FALSE, i, i + 5};
        } else if (Matches(i, "true")) {
            token = {JsonSupport::TOKEN_TRUE, i, i + 4};
        } else if (Matches(i, "null")) {
            token = {JsonSupport::TOKEN_NULL, i, i + 4};
        } else {
            // Takes back the one-character step made above, so that an unknown character is left
            // unread.
            token.end = i;
        }
        return token;
    }

    // The look-ahead: the index does not move.
    Token Peek() const { return Scan(m_index); }

    // Reads a token, moving the index past it (and past the whitespace even when there is none).
    int NextToken() {
        Token token = Scan(m_index);
        m_index = token.end;
        return token.kind;
    }

    // Called after the opening brace. Commas are skipped wherever a member could begin, so {,"a":1
    // "b":2,} gives the two members a and b. An object still open at the end of the text fails.
    bool ParseObject(Object& object, int depth) {
        std::string key;
        for (;;) {
            Token token = Peek();
            switch (token.kind) {
                case JsonSupport::TOKEN_NONE:
                    return false;
                case JsonSupport::TOKEN_COMMA:
                    m_index = token.end;
                    continue;
                case JsonSupport::TOKEN_CURLY_CLOSE:
                    m_index = token.end;
                    return true;
                default:
                    break;
            }
            // A member: its first character stands for the opening quote, whatever it is.
            m_index = token.start + 1;
            // ParseStringBody appends, so without this a key would begin with the one before it.
            key.clear();
            if (!ParseStringBody(key)) {
                return false;
            }
            // NextToken moves on even when the token is the wrong one. For {"a" 1} the error index
            // is 6, just after the 1.
            if (NextToken() != JsonSupport::TOKEN_COLON) {
                return false;
            }
            // References into a std::map stay valid, so the nested parse can write straight into
            // the slot.
            JsonValue& slot = object[key];
            slot = JsonValue();  // a repeated key keeps the last value
            if (!ParseValue(slot, depth)) {
                return false;
            }
        }
    }

    // Called after the opening bracket. Items need no comma between them: [1 2] gives two items,
    // and [,,1,] gives one.
    bool ParseArray(Array& array, int depth) {
        for (;;) {
            Token token = Peek();
            switch (token.kind) {
                case JsonSupport::TOKEN_NONE:
                    return false;
                case JsonSupport::TOKEN_COMMA:
                    m_index = token.end;
                    continue;
                case JsonSupport::TOKEN_SQUARED_CLOSE:
                    m_index = token.end;
                    return true;
                default:
                    break;
            }
            // The item is added first and filled in place. The reference stays good because the
            // nested call adds only to containers inside the item, never to this array.
            if (!ParseValue(array.emplace_back(), depth)) {
                return false;
            }
        }
    }

    // The string after its opening quote, up to and including the closing quote.
    bool ParseStringBody(std::string& out) {
        for (;;) {
            // Copies whole runs between escapes at once instead of single characters. Raw line
            // breaks and other control characters are accepted as part of the text.
            size_t start = m_index;
            while (m_index < m_length && m_text[m_index] != '"' && m_text[m_index] != '\\') {
                ++m_index;
            }
            AppendUtf8(out, m_text + start, m_text + m_index);
            // The text ended before a closing quote. The index then equals the length, one past
            // the last unit.
            if (m_index == m_length) {
                return false;
            }
            // The run stopped at a quote or a backslash, and either way that character is consumed
            // here. If it was not the quote, an escape follows.
            if (m_text[m_index++] == '"') {
                return true;
            }
            if (m_index == m_length) {
                return false;
            }
            switch (m_text[m_index++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    // Kept as an HTML character reference, the four characters as written.
                    if (m_length - m_index < 4) {
                        return false;
                    }
                    out += "&#x";
                    AppendUtf8(out, m_text + m_index, m_text + m_index + 4);
                    out += ';';
                    m_index += 4;
                    break;
                default:
                    break;  // an unknown escape is dropped with its backslash
            }
        }
    }

    double ParseNumber() {
        EatWhitespace(m_index);
        size_t start = m_index;
        while (m_index < m_length && IsNumberChar(m_text[m_index])) {
            ++m_index;
        }
        size_t length = m_index - start;
        // Holds runs of up to 63 characters plus the terminator without allocating; longer ones go
        // to the string.
        char small[64];
        std::string large;
        char* run = small;
        if (length >= sizeof small) {
            large.resize(length);
            run = large.data();
        }
        for (size_t i = 0; i < length; ++i) {
            run[i] = static_cast<char>(m_text[start + i]);
        }
        // For the string this writes at data() + size(), where a null character is allowed.
        run[length] = '\0';  // strtod_l below reads to a terminator
        double value = 0;
        auto [end, error] = std::from_chars(run, run + length, value);
        // The whole run must have been used. For 1-2 parsing stops at the second minus sign, so
        // the run is refused instead of being read as 1.
        if (end == run + length) {
            if (error == std::errc()) {
                return value;
            }
            if (error == std::errc::result_out_of_range) {
                // Tiny values become zero or subnormal; too large ones are refused.
                value = strtod_l(run, nullptr, CLocale());
                if (std::isfinite(value)) {
                    return value;
                }
                throw engine::FormatError("JSON number out of range: " + std::string(run, length));
            }
        }
        throw engine::FormatError("JSON number is not a number: " + std::string(run, length));
    }

    const char16_t* m_text;
    size_t m_length;
    size_t m_index = 0;
};

// Bytes written as they are: printable ASCII but the quotation mark and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 32; c <= 126; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

// Appends the text in quotes, so `out` may already hold earlier output. Runs of plain bytes are
// copied whole. The slash counts as plain and is not escaped.
void WriteString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto unit = [&](uint32_t code) {
        char escape[6] = {'\\',
                          'u',
                          kHex[(code >> 12) & 0xF],
                          kHex[(code >> 8) & 0xF],
                          kHex[(code >> 4) & 0xF],
                          kHex[code & 0xF]};
        out.append(escape, sizeof escape);
    };
    out += '"';
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    auto end = p + text.size();
    while (p != end) {
        auto plain = p;
        while (p != end && kPlain[*p]) {
            ++p;
        }
        out.append(reinterpret_cast<const char*>(plain), static_cast<size_t>(p - plain));
        if (p == end) {
            break;
        }
        switch (*p) {
            case '"':
                out += "\\\"";
                ++p;
                continue;
            case '\\':
                out += "\\\\";
                ++p;
                continue;
            case '\b':
                out += "\\b";
                ++p;
                continue;
            case '\t':
                out += "\\t";
                ++p;
                continue;
            case '\n':
                out += "\\n";
                ++p;
                continue;
            case '\f':
                out += "\\f";
                ++p;
                continue;
            case '\r':
                out += "\\r";
                ++p;
                continue;
            default:
                break;
        }
        char32_t cp = DecodeUtf8(p, end);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    out += '"';
}

// Returns false without writing anything for NaN and infinities, which JSON has no form for; that
// makes the whole encode fail.
bool WriteNumber(double value, std::string& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    // The longest result here is about 22 characters, as in -1.23456789012345E-308, so to_chars
    // cannot run out of room.
    char text[32];
    char* end;
    // The limit keeps integers to 15 digits: 999999999999999 is printed in full, while 1e15 takes
    // the general format and becomes 1E+15. Negative zero is kept out because the integer cast
    // would lose its sign.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 &&
        !(value == 0 && std::signbit(value))) {
        // Whole numbers of up to 15 digits print the same, and much faster, as integers.
        end = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value)).ptr;
        out.append(text, end);
        return true;
    }
    // The general format with 15 significant digits, exponent in upper case (as %.15G).
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    // Fifteen digits do not identify every double: 0.1 + 0.2 is written as 0.3, so a number read
    // back can differ in its last bits.
    for (char* c = text; c != end; ++c) {
        if (*c == 'e') {
            *c = 'E';
        }
    }
    out.append(text, end);
    return true;
}

// Appends one value. On false `out` keeps the part already written, which jsonEncode throws away.
// `depth` counts as in Reader::ParseValue, so reading and writing stop at the same nesting.
bool WriteValue(const JsonValue& value, std::string& out, int depth) {
    switch (value.GetType()) {
        case JsonValue::Type::Null:
            out += "null"sv;
            return true;
        case JsonValue::Type::Bool:
            out += *std::get_if<bool>(&value.Value()) ? "true"sv : "false"sv;
            return true;
        case JsonValue::Type::Number:
            return WriteNumber(*std::get_if<double>(&value.Value()), out);
        case JsonValue::Type::String:
            WriteString(*std::get_if<std::string>(&value.Value()), out);
            return true;
        case JsonValue::Type::Array: {
            if (depth >= JsonSupport::MAX_DEPTH) {
                return false;
            }
            out += '[';
            bool first = true;
            for (const auto& item : value.AsArray()) {
                if (!first) {
                    out += ", "sv;
                }
                first = false;
                if (!WriteValue(item, out, depth + 1)) {
                    return false;
                }
            }
            out += ']';
            return true;
        }
        case JsonValue::Type::Object: {
            if (depth >= JsonSupport::MAX_DEPTH) {
                return false;
            }
            // The line breaks and the tab are fixed and do not grow with nesting. An object
            // without members still gets both line breaks, whereas an empty array is just [].
            out += "{\n\t"sv;
            bool first = true;
            for (const auto& [key, item] : value.AsObject()) {
                if (!first) {
                    out += ",\n\t "sv;
                }
                first = false;
                WriteString(key, out);
                out += ':';
                if (!WriteValue(item, out, depth + 1)) {
                    return false;
                }
            }
            out += "\n}"sv;
            return true;
        }
        // Needs no depth test, since its values are plain texts and nothing recurses.
        case JsonValue::Type::StringMap: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.AsStringMap()) {
                if (!first) {
                    out += ", "sv;
                }
                first = false;
                WriteString(key, out);
                out += ':';
                WriteString(item, out);
            }
            out += '}';
            return true;
        }
    }
    return false;
}

}  // namespace

// Goes through UTF-16 so that AppendUtf8 does the encoding. A code point above U+10FFFF is
// replaced here, and a surrogate value becomes U+FFFD in AppendUtf8.
JsonValue::JsonValue(char32_t value) {
    char16_t units[2];
    size_t count = 1;
    if (value >= 0x10000 && value <= 0x10FFFF) {
        units[0] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = value > 0x10FFFF ? char16_t{0xFFFD} : static_cast<char16_t>(value);
    }
    std::string text;
    AppendUtf8(text, units, units + count);
    m_value = std::move(text);
}

bool JsonValue::AsBool() const {
    return Expect<bool>(m_value, Type::Bool);
}
double JsonValue::AsNumber() const {
    return Expect<double>(m_value, Type::Number);
}
const std::string& JsonValue::AsString() const {
    return Expect<std::string>(m_value, Type::String);
}
const JsonValue::Array& JsonValue::AsArray() const {
    return Expect<Array>(m_value, Type::Array);
}
JsonValue::Array& JsonValue::AsArray() {
    // Shares the const check. Casting const away is sound because this overload runs only on a
    // non-const object, whose variant is not const either.
    return const_cast<Array&>(Expect<Array>(m_value, Type::Array));
}
const JsonValue::Object& JsonValue::AsObject() const {
    return Expect<Object>(m_value, Type::Object);
}
JsonValue::Object& JsonValue::AsObject() {
    return const_cast<Object&>(Expect<Object>(m_value, Type::Object));
}
const JsonValue::StringMap& JsonValue::AsStringMap() const {
    return Expect<StringMap>(m_value, Type::StringMap);
}

// The types must match before the contents are compared, so an Object and a StringMap with the
// same texts differ. Numbers compare as doubles: 0 equals -0, and a tree holding NaN is not equal
// to itself.
bool operator==(const JsonValue& a, const JsonValue& b) {
    return a.m_value == b.m_value;
}

std::optional<JsonValue> JsonSupport::jsonDecode(std::string_view json) {
    // Stored before parsing, so that the text is at hand if reading fails.
    lastDecode.assign(json);
    Utf16Text units(json);
    // If a number throws, unwinding destroys `units`, which returns the thread's buffer for the
    // next decode.
    Reader reader(units.Units(), units.Length());
    JsonValue value;
    if (!reader.ParseValue(value, 0)) {
        lastErrorIndex = static_cast<int32_t>(reader.Index());
        return std::nullopt;
    }
    lastErrorIndex = -1;
    return value;
}

std::optional<std::string> JsonSupport::jsonEncode(const JsonValue& json) {
    std::string out;
    out.reserve(BUILDER_CAPACITY);
    if (!WriteValue(json, out, 0)) {
        return std::nullopt;
    }
    return out;
}

std::string JsonSupport::getLastErrorSnippet() {
    if (lastErrorIndex == -1) {
        return "";
    }
    // Converts the stored text again, the same way as the decode did, so the recorded index points
    // at the same unit.
    Utf16Text units(lastDecode);
    auto length = static_cast<int64_t>(units.Length());
    // Signed arithmetic keeps the window from wrapping near the start or with an empty text. Index
    // 100 in 200 units gives units 95 to 115; the text [1 fails at index 2 and gives 0 to 1, so
    // the whole text is shown.
    int64_t start = std::max<int64_t>(0, int64_t{lastErrorIndex} - 5);
    int64_t last = std::min<int64_t>(int64_t{lastErrorIndex} + 15, length - 1);
    std::string snippet;
    // False for an empty text, where `last` is -1. If an edge of the window cuts a surrogate pair,
    // the remaining half appears as U+FFFD.
    if (last >= start) {
        AppendUtf8(snippet, units.Units() + start, units.Units() + last + 1);
    }
    return snippet;
}

}  // namespace Tessel
