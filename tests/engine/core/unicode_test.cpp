/*
 * Checks how UTF-8 is split into sequences, validated as a whole and measured in UTF-16 units.
 * Each byte case goes through NextUtf8Sequence and then IsValidUtf8, alone and between ASCII
 * padding, so the two functions must agree.
 */
#include "engine/core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A view of the same bytes without a copy, so the text must outlive it.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(UnicodeTest, SequencesAreMeasuredAndMalformedOnesSpanWhatCouldContinueThem) {
    struct Case {
        std::string_view bytes;
        size_t length;  // of the first sequence
        bool valid;
    };
    // A malformed sequence is as long as its bytes could still begin a valid one. E4 B8 cut short
    // spans 2, but E0 9F spans 1, because 9F cannot follow E0.
    const Case cases[] = {
        {"a", 1, true},
        {"\x7F", 1, true},
        {"\xC3\xA9", 2, true},
        {"\xE4\xB8\xAD", 3, true},
        {"\xED\x9F\xBF", 3, true},  // U+D7FF, just below the surrogates
        {"\xEF\xBF\xBD", 3, true},
        {"\xF0\x9F\x98\x80", 4, true},
        {"\xF4\x8F\xBF\xBF", 4, true},  // U+10FFFF
        {"\x80", 1, false},             // a continuation byte alone
        {"\xC0\xAF", 1, false},         // overlong forms
        {"\xC1\xBF", 1, false},
        {"\xE0\x9F\xBF", 1, false},
        {"\xF0\x8F\xBF\xBF", 1, false},
        {"\xED\xA0\x80", 1, false},      // a surrogate
        {"\xF4\x90\x80\x80", 1, false},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 1, false},
        {"\xFF", 1, false},
        {"\xE4\xB8", 2, false},  // cut short
        {"\xE4\xB8x", 2, false},
        {"\xF0\x9F\x98", 3, false},
        {"\xF0\x9F\x98\x20", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const engine::Utf8Sequence sequence = engine::NextUtf8Sequence(Bytes(c.bytes));
        EXPECT_EQ(sequence.length, c.length);
        EXPECT_EQ(sequence.valid, c.valid);
        const bool whole = c.valid && c.length == c.bytes.size();
        EXPECT_EQ(engine::IsValidUtf8(c.bytes), whole);
        // Behind a run of ASCII long enough for the eight-byte steps, and in front of one.
        const std::string padding(19, 'p');
        // Nineteen bytes are two steps of eight and three left over, so the sequence does not
        // start on an eight-byte boundary.
        EXPECT_EQ(engine::IsValidUtf8(padding + std::string(c.bytes) + padding), whole);
    }
    EXPECT_TRUE(engine::IsValidUtf8(std::string_view()));
}

TEST(UnicodeTest, Utf16LengthCountsSurrogatePairsTwice) {
    const std::pair<std::string_view, size_t> cases[] = {
        {"", 0},
        {"ab", 2},
        {"\xC3\xA9", 1},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2},
        {"\xF0\x9F\x98\x80", 2},
        {"a\xF0\x9F\x98\x80z", 4},
    };
    // Characters of up to three bytes take one unit and those of four take two, so a, the emoji
    // and z make 1 + 2 + 1 = 4.
    for (const auto& [text, units] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(engine::Utf16Length(text), units);
    }
}

}  // namespace
