/*
 * Pins down how JsonSupport reads and writes JSON: which loose input the decoder accepts, where it
 * reports a failure, and the exact text the encoder produces. Decoding either returns a value,
 * returns nothing and records an index and snippet, or throws for a malformed number. That record
 * is kept per thread and replaced by the next decode that returns, so each test reads it right
 * after the call it concerns. Tables hold the single cases, and separate tests cover round trips,
 * the depth limit and the value accessors.
 */
#include "util/json_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "engine/core/errors.h"

namespace Tessel {
// Failure messages show values in the writer's form.
void PrintTo(const JsonValue& value, std::ostream* out) {
    *out << JsonSupport::jsonEncode(value).value_or("<not writable>");
}
}  // namespace Tessel

namespace {

using Tessel::JsonSupport;
using Tessel::JsonValue;
using Array = JsonValue::Array;
using Object = JsonValue::Object;

// A row that expects a value can leave errorIndex alone: the loop then compares with -1, whatever
// the field holds.
struct DecodeCase {
    std::string_view name;
    std::string_view json;
    std::optional<JsonValue> expected;  // nullopt: the decode fails at errorIndex
    int errorIndex = -1;
};

TEST(JsonSupportTest, DecodesWithTheReadersTolerancesAndFailsAtTheStoppingIndex) {
    // Indices show how far the reader got. In {"a" 1} the number is a valid token and is consumed
    // before the missing colon is noticed, so the index is 6; in {"a" x} nothing can be consumed
    // and it stays at 5. A failed look-ahead also stays in front of blanks, hence 0 for "  tru".
    const DecodeCase cases[] = {
        {"doubled and trailing commas", R"({"a":1,,"b":[true,null,],})",
         Object{{"a", 1.0}, {"b", Array{true, nullptr}}}},
        {"unicode escape kept as a reference", R"("\u4e2d")", JsonValue("&#x4e2d;")},
        {"unicode escape takes any four characters", R"("\u12"x")", JsonValue("&#x12\"x;")},
        {"unknown escape dropped", R"("a\qb")", JsonValue("ab")},
        {"known escapes", R"("q\"b\\s\/n\n\t\b\f\r")", JsonValue("q\"b\\s/n\n\t\b\f\r")},
        {"items separated by a blank", "[1 2]", Array{1.0, 2.0}},
        {"text after the value ignored", "12abc", JsonValue(12.0)},
        {"keyword not checked for what follows", "[falsetrue,nullx]", std::nullopt, 15},
        {"keywords back to back", "[falsetrue null]", Array{false, true, nullptr}},
        {"repeated key keeps the last value", R"({"a":1,"a":[2]})", Object{{"a", Array{2.0}}}},
        {"member whose first character is taken as its quote", R"({truea":1})",
         Object{{"ruea", 1.0}}},
        {"nested document", R"( {"a" : {"b":[1, {"c":"d"}], "e":-1.5e3}, "f":""} )",
         Object{{"a", Object{{"b", Array{1.0, Object{{"c", "d"}}}}, {"e", -1500.0}}}, {"f", ""}}},
        {"numbers", "[007, -0.5, 2E-2, 1e+2, 1.e1, -.5]",
         Array{7.0, -0.5, 0.02, 100.0, 10.0, -0.5}},
        {"tiny number becomes zero", "1e-400", JsonValue(0.0)},
        {"non-ASCII text", "[\"\xC3\xA9\xF0\x9F\x98\x80\"]", Array{"\xC3\xA9\xF0\x9F\x98\x80"}},
        {"malformed UTF-8 reads as replacement",
         "\"a\xFF"
         "b\"",
         JsonValue("a\xEF\xBF\xBD"
                   "b")},
        {"incomplete keyword", "tru", std::nullopt, 0},
        {"look-ahead does not move past blanks", "  tru", std::nullopt, 0},
        {"keywords are case-sensitive", "True", std::nullopt, 0},
        {"empty text", "", std::nullopt, 0},
        {"closing bracket is no value", "]", std::nullopt, 0},
        {"key followed by a number without colon", R"({"a" 1})", std::nullopt, 6},
        {"key followed by a non-token", R"({"a" x})", std::nullopt, 5},
        {"nested failure is not hidden", R"([1, {"a"}])", std::nullopt, 9},
        {"missing member value", R"({"a":})", std::nullopt, 5},
        {"unterminated array", "[1,2", std::nullopt, 4},
        {"unterminated string", R"("abc)", std::nullopt, 4},
        {"short unicode escape", R"("\u12)", std::nullopt, 3},
        {"index counts 16-bit characters", "[\"\xC3\xA9\", x", std::nullopt, 5},
        {"a pair of 16-bit characters for U+1F600", "[\"\xF0\x9F\x98\x80\",x", std::nullopt, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index and success flag below describe this call only, so no other decode may come
        // between.
        auto value = JsonSupport::jsonDecode(c.json);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(JsonSupport::getLastErrorIndex(), c.expected ? -1 : c.errorIndex);
        EXPECT_EQ(JsonSupport::lastDecodeSuccessful(), c.expected.has_value());
    }
}

TEST(JsonSupportTest, MalformedNumberRunThrowsAndRecordsNoIndex) {
    // These runs consist of number characters but do not form a number. Overflow belongs here too:
    // 1e999 throws, while 1e-400 in the table above quietly becomes zero.
    for (std::string_view json : {"-", "1-2", "1.2.3", "1e", "[1, 2e+]", "{\"a\":--1}", "1e999"}) {
        SCOPED_TRACE(json);
        // Leaves a known failure behind, index 2 at the end of "[1". Without it, the check after
        // the throw could not tell an untouched record from a freshly written one.
        ASSERT_FALSE(JsonSupport::jsonDecode("[1"));
        EXPECT_THROW(JsonSupport::jsonDecode(json), engine::FormatError);
        EXPECT_EQ(JsonSupport::getLastErrorIndex(), 2);  // left from the decode before
    }
}

TEST(JsonSupportTest, ErrorSnippetSpansFiveBeforeToFifteenAfter) {
    // 26 characters, failing at index 10: the snippet is indices 5 to 25.
    ASSERT_FALSE(JsonSupport::jsonDecode("[1,2,3,4,5xyzabcdefghijklm"));
    ASSERT_EQ(JsonSupport::getLastErrorIndex(), 10);
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "3,4,5xyzabcdefghijklm");

    // Fails at index 0, so the window is cut off at both ends of the text and the snippet is the
    // whole input.
    ASSERT_FALSE(JsonSupport::jsonDecode("tru"));
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "tru");

    // Counted in 16-bit characters; a cut through a surrogate pair leaves U+FFFD.
    ASSERT_FALSE(JsonSupport::jsonDecode("[\"\xF0\x9F\x98\x80\",x"));
    // The emoji takes indices 2 and 3, which puts the x at 6. The window starts at 1, so just the
    // opening bracket is lost.
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "\"\xF0\x9F\x98\x80\",x");
    ASSERT_FALSE(JsonSupport::jsonDecode("[\"\xF0\x9F\x98\x80\",1,x"));
    // Two more characters move the failure to 8 and the window start to 3, the second half of the
    // emoji. That half alone is no character and turns into U+FFFD.
    ASSERT_EQ(JsonSupport::getLastErrorIndex(), 8);
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "\xEF\xBF\xBD\",1,x");

    // A successful decode clears the snippet left by the failure before it.
    ASSERT_TRUE(JsonSupport::jsonDecode("[1]"));
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "");
}

TEST(JsonSupportTest, LastDecodeStateBelongsToTheCallingThread) {
    ASSERT_FALSE(JsonSupport::jsonDecode("[1,"));
    // The other thread decodes successfully and is joined before the checks. If the state were
    // shared, its success would have reset the index to -1 and emptied the snippet.
    std::thread([] { EXPECT_TRUE(JsonSupport::jsonDecode("[1]")); }).join();
    EXPECT_EQ(JsonSupport::getLastErrorIndex(), 3);
    EXPECT_EQ(JsonSupport::getLastErrorSnippet(), "[1,");
}

// Each row has text to expect; values that cannot be written are tested separately, as they give
// nullopt.
struct EncodeCase {
    std::string_view name;
    JsonValue value;
    std::string_view expected;
};

TEST(JsonSupportTest, EncodesEachForm) {
    // The layout is fixed to the character. The first object member follows a line break and a
    // tab, later ones a further blank, and an object inside an array still gets a single tab; a
    // text map stays on one line. Numbers keep 15 significant digits, so 0.1 + 0.2 prints as 0.3.
    // Exponent form starts at 1E+15 upwards and is used for 1E-05, while 0.0001 stays plain.
    const EncodeCase cases[] = {
        {"object", Object{{"a", "x\xC3\xA9"}}, "{\n\t\"a\":\"x\\u00e9\"\n}"},
        {"object members", Object{{"a", 1}, {"b", nullptr}}, "{\n\t\"a\":1,\n\t \"b\":null\n}"},
        {"empty object", Object{}, "{\n\t\n}"},
        {"array", Array{1, 2.5, true}, "[1, 2.5, true]"},
        {"empty array", Array{}, "[]"},
        {"nested", Array{Array{false}, Object{{"k", Array{}}}}, "[[false], {\n\t\"k\":[]\n}]"},
        {"text map", JsonValue::StringMap{{"k", "v"}, {"x", "\"y\""}}, R"({"k":"v", "x":"\"y\""})"},
        {"escapes", "\"\\/\b\t\n\f\r\x01\x7f~ ", R"("\"\\/\b\t\n\f\r\u0001\u007f~ ")"},
        {"beyond 16 bits as two units", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"malformed UTF-8", "\xC3(", R"("\ufffd(")"},
        {"character", 'q', R"("q")"},
        {"wide character", U'\u4e2d', R"("\u4e2d")"},
        {"integers", Array{-2, int64_t{-123456789012345}, 999999999999999.0, 0, -0.0},
         "[-2, -123456789012345, 999999999999999, 0, -0]"},
        {"fifteen digits", Array{1.0 / 3, 0.1 + 0.2, 1234567890123456.0},
         "[0.333333333333333, 0.3, 1.23456789012346E+15]"},
        {"exponent form", Array{1e15, 1e-5, 0.0001, 1e300, -2.5e-10},
         "[1E+15, 1E-05, 0.0001, 1E+300, -2.5E-10]"},
        {"null", nullptr, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapping the expected text in an optional lets a failed encode show up as an ordinary
        // mismatch instead of being dereferenced.
        EXPECT_EQ(JsonSupport::jsonEncode(c.value), std::optional<std::string>(c.expected));
    }
}

TEST(JsonSupportTest, NonFiniteNumbersCannotBeWritten) {
    EXPECT_EQ(JsonSupport::jsonEncode(std::nan("")), std::nullopt);
    // One infinity deep inside makes the whole encode fail; no partial text is returned.
    EXPECT_EQ(
        JsonSupport::jsonEncode(Object{{"a", Array{1, std::numeric_limits<double>::infinity()}}}),
        std::nullopt);
}

TEST(JsonSupportTest, NestedDocumentsRoundTrip) {
    // Chosen to survive the trip: the strings are ASCII, since other characters come back as
    // references, and the numbers need fewer than 15 digits. Integers such as 42 must equal the
    // numbers the reader returns.
    const JsonValue document = Object{
        {"name", "hero \"one\"\\path/x\n\ttab"},
        {"level", 42},
        {"ratio", -0.125},
        {"big", 6.02214076e23},
        {"flags", Array{true, false, nullptr}},
        {"items", Array{Object{{"id", 1}, {"tags", Array{"a", "b"}}},
                        Object{{"id", 2}, {"tags", Array{}}, {"extra", Object{}}}}},
        {"grid", Array{Array{1, 2}, Array{Array{3}}}},
    };
    auto text = JsonSupport::jsonEncode(document);
    ASSERT_TRUE(text);
    EXPECT_EQ(JsonSupport::jsonDecode(*text), document);
    // Writing what was read gives the same text again.
    auto again = JsonSupport::jsonDecode(*text);
    ASSERT_TRUE(again);
    EXPECT_EQ(JsonSupport::jsonEncode(*again), text);
}

TEST(JsonSupportTest, NonAsciiTextComesBackAsCharacterReferences) {
    // The writer escapes it, and the reader keeps escapes as references: not a round trip.
    auto text = JsonSupport::jsonEncode(Array{"\xC3\xA9\x01"});
    ASSERT_TRUE(text);
    EXPECT_EQ(JsonSupport::jsonDecode(*text), JsonValue(Array{"&#x00e9;&#x0001;"}));
}

// Repeats open and close depth times around inner: depth 2 with brackets and "1" gives "[[1]]",
// and depth 0 gives inner alone.
std::string Nested(int depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(JsonSupportTest, DeepNestingFailsCleanlyBeyondTheLimit) {
    const int limit = JsonSupport::MAX_DEPTH;
    // The limit itself is still allowed, for arrays and objects alike; the next pair of checks
    // goes one level further.
    EXPECT_TRUE(JsonSupport::jsonDecode(Nested(limit, "[", "1", "]")));
    EXPECT_TRUE(JsonSupport::jsonDecode(Nested(limit, "{\"a\":", "1", "}")));

    EXPECT_FALSE(JsonSupport::jsonDecode(Nested(limit + 1, "[", "1", "]")));
    EXPECT_EQ(JsonSupport::getLastErrorIndex(), limit);  // the bracket that goes too deep
    EXPECT_FALSE(JsonSupport::jsonDecode(Nested(limit + 1, "{\"a\":", "1", "}")));
    // Each level is the five characters {"a": long, so the brace that goes too deep stands at
    // limit * 5.
    EXPECT_EQ(JsonSupport::getLastErrorIndex(), limit * 5);

    // Hostile input far beyond the limit.
    EXPECT_FALSE(JsonSupport::jsonDecode(std::string(1'000'000, '[')));
    // The same index as for limit + 1 brackets: reading ends at the first one too deep, and the
    // rest of the million is never nested.
    EXPECT_EQ(JsonSupport::getLastErrorIndex(), limit);

    JsonValue deep = 1;
    // Each pass wraps the value in one more array, so the number ends up inside exactly limit
    // levels.
    for (int i = 0; i < limit; ++i) {
        deep = Array{std::move(deep)};
    }
    EXPECT_TRUE(JsonSupport::jsonEncode(deep));
    deep = Array{std::move(deep)};
    // One level more gives nullopt, the same result as for a number that cannot be written, and no
    // exception.
    EXPECT_EQ(JsonSupport::jsonEncode(deep), std::nullopt);
}

TEST(JsonSupportTest, ValueAccessorsCheckTheType) {
    JsonValue value = Object{{"n", 2}};
    EXPECT_EQ(value.AsObject().at("n").AsNumber(), 2.0);
    EXPECT_THROW(value.AsString(), engine::ArgumentError);
    EXPECT_THROW(value.AsObject().at("n").AsArray(), engine::ArgumentError);
    // AsObject gives access to the stored object rather than a copy, so the new member is visible
    // through value afterwards.
    value.AsObject()["m"] = "x";
    EXPECT_EQ(value.AsObject().at("m").AsString(), "x");
}

}  // namespace
