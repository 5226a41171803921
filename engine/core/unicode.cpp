/*
 * Checks UTF-8 and measures its length in UTF-16 units. NextUtf8Sequence judges one sequence at
 * the front of the bytes, and IsValidUtf8 steps through the text with it, skipping ASCII runs in
 * blocks.
 */
#include "engine/core/unicode.h"

#include <cstring>

namespace engine {

// Needs at least one byte. On failure the length covers the bytes that did fit: E2 82 41 gives 2
// and invalid, so a caller can resume at 41.
Utf8Sequence NextUtf8Sequence(std::span<const uint8_t> bytes) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        return {1, true};
    }
    // The second byte's range is what excludes overlong forms, surrogates and code points beyond
    // U+10FFFF.
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Stray continuation bytes, C0, C1 and anything above F4 cannot start a sequence.
        return {1, false};
    }
    size_t matched = 1;
    while (matched < length && matched < bytes.size()) {
        const uint8_t next = bytes[matched];
        if (next < (matched == 1 ? low : 0x80) || next > (matched == 1 ? high : 0xBF)) {
            break;
        }
        ++matched;
    }
    return {matched, matched == length};
}

bool IsValidUtf8(std::span<const uint8_t> bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Nearly all text is ASCII: skip it eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // Tests the top bit of all eight bytes at once; it is set in non-ASCII bytes.
            if ((word & 0x8080808080808080u) != 0) {
                break;
            }
            i += 8;
        }
        if (i == bytes.size()) {
            break;
        }
        const Utf8Sequence sequence = NextUtf8Sequence(bytes.subspan(i));
        if (!sequence.valid) {
            return false;
        }
        i += sequence.length;
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    return IsValidUtf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) {
            // Leads from F0 up encode code points above U+FFFF, which take a surrogate pair;
            // continuation bytes add nothing.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

}  // namespace engine
