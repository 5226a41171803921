#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

// One UTF-8 sequence at the front of a byte run.
struct Utf8Sequence {
    // Bytes the sequence spans. A malformed one spans its lead byte and the bytes after it that
    // could still continue it (at least one), so that a decoder replaces exactly those.
    size_t length = 0;
    bool valid = false;
};

// The sequence that `bytes` (not empty) starts with. Overlong forms, surrogates and code points
// beyond U+10FFFF are malformed.
Utf8Sequence NextUtf8Sequence(std::span<const uint8_t> bytes);

// Whether every sequence of the bytes is well formed.
bool IsValidUtf8(std::span<const uint8_t> bytes);
bool IsValidUtf8(std::string_view text);

// The length a UTF-16 string of the same text has: one unit per character, two for those beyond
// the basic plane (four-byte sequences). Continuation bytes count nothing.
size_t Utf16Length(std::string_view text);

}  // namespace engine
