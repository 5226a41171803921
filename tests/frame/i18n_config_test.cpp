/*
 * Exercises a table of numbered texts in both directions: EncodeTable turns a map into bytes,
 * DecodeTable reads such bytes, and LoadConfig fills the static map Config from the packaged file.
 * GetText looks an id up in Config and fills in the arguments. Where Format throws on a pattern it
 * cannot use, GetText logs a warning and returns the raw text. Config outlives a single test, so
 * the fixture empties it before and after, and a test that wants LoadConfig to find a table calls
 * Package first.
 */
#include "frame/default_i18n_config.h"

#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::DefaultI18nConfig;
using Bytes = std::vector<uint8_t>;
using Texts = std::map<int, std::string>;

class I18nConfigTest : public tessel_test::EngineTest {
  protected:
    I18nConfigTest() { DefaultI18nConfig::Config.clear(); }
    ~I18nConfigTest() override { DefaultI18nConfig::Config.clear(); }

    void Package(const Bytes& table) {
        m_package.Write("Resources/Default/Config/languageDefault.bytes",
                        std::string(table.begin(), table.end()));
    }
};

TEST_F(I18nConfigTest, TheTableIsBigEndianCountThenIdLengthAndText) {
    // Entries come out in the map's key order, so id -1 precedes 7 although it is listed second.
    // The count takes two bytes, ids and lengths four.
    EXPECT_EQ(DefaultI18nConfig::EncodeTable({{7, "hi"}, {-1, ""}}),
              (Bytes{0x00, 0x02,                          // count
                     0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,  // id -1, empty text
                     0,    0,    0,    7,    0, 0, 0, 2, 'h', 'i'}));
}

TEST_F(I18nConfigTest, LoadConfigReadsWhatTheWriterWrote) {
    // The ids cover a negative one and one above 16 bits, and the Chinese texts make the byte
    // length differ from the number of characters.
    const Texts texts = {{1, "正在解包 {0}"},
                         {2, "解包完成"},
                         {11, "需要下载 {0}，是否继续？"},
                         {-5, ""},
                         {70000, "x"}};
    Package(DefaultI18nConfig::EncodeTable(texts));
    DefaultI18nConfig::LoadConfig();
    EXPECT_EQ(DefaultI18nConfig::Config, texts);
}

TEST_F(I18nConfigTest, GetTextFormatsTheStoredText) {
    DefaultI18nConfig::Config = {{1, "正在解包 {0}"}, {17, "{0}mb {1}"}, {2, "done {{ok}}"}};
    const std::string args[] = {"12.5", "3.00 kb/s"};
    // The braces build a view of just the first argument, which is enough for a text that uses {0}
    // alone.
    EXPECT_EQ(DefaultI18nConfig::GetText(1, {args, 1}), "正在解包 12.5");
    EXPECT_EQ(DefaultI18nConfig::GetText(17, args), "12.5mb 3.00 kb/s");
    EXPECT_EQ(DefaultI18nConfig::GetText(2), "done {ok}");
    // An unknown id gives an empty string, even when arguments are passed.
    EXPECT_EQ(DefaultI18nConfig::GetText(99, args), "");
}

TEST_F(I18nConfigTest, GetTextWithAMissingArgumentGivesTheTextUnformatted) {
    DefaultI18nConfig::Config = {{17, "{0}mb {1}"}};
    const std::string args[] = {"12"};
    engine::LogCapture log;
    EXPECT_EQ(DefaultI18nConfig::GetText(17, args), "{0}mb {1}");
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "text 17"));
}

TEST_F(I18nConfigTest, CompositeFormatting) {
    const std::string args[] = {"ab", "中文", "x", "😀"};
    // In "{{{0}}}" the outer pairs are escaped braces and the inner {0} is replaced, so the result
    // is "{ab}".
    const std::pair<std::string_view, std::string_view> formatted[] = {
        {"({0}/{1})", "(ab/中文)"},
        {"{2}{2}{0}", "xxab"},
        {"{{0}} {{{0}}}", "{0} {ab}"},
        {"[{0,5}]", "[   ab]"},
        {"[{0,-5}]", "[ab   ]"},
        {"[{1, 4}|{3,3}]", "[  中文| 😀]"},  // widths count UTF-16 units
        {"[{0:0.00}]", "[ab]"},             // a format part does not apply to text
        {"no placeholders", "no placeholders"},
        {"", ""},
    };
    for (const auto& [format, expected] : formatted) {
        SCOPED_TRACE(format);
        EXPECT_EQ(DefaultI18nConfig::Format(format, args), expected);
    }
    // There are four arguments, so index 4 is the first one out of range.
    const std::string_view malformed[] = {"{4}", "{0",   "{",    "}",     "a } b",
                                          "{x}", "{-1}", "{0,}", "{0:{}", "{99999999999}"};
    for (auto format : malformed) {
        SCOPED_TRACE(format);
        EXPECT_THROW(DefaultI18nConfig::Format(format, args), engine::FormatError);
    }
}

TEST_F(I18nConfigTest, FormatBoundsWidthsAndTheResult) {
    std::string repeated;
    // The pattern is 11 characters long, so the loop stops after 373 copies, at 4103. This short
    // text asks for hundreds of millions of characters, which the bounds must refuse.
    while (repeated.size() < 4096) {
        repeated += "{0,1000000}";
    }
    const std::string wide = std::string(1000, 'w');
    const std::string args[] = {"ab", wide};
    const size_t limit = DefaultI18nConfig::MaxFormattedSize;
    const std::string_view maxWidth = "{0,4096}";
    // The width counts the text itself: 4096 less the two characters of "ab" leaves 4094 spaces.
    EXPECT_EQ(DefaultI18nConfig::Format(maxWidth, args), std::string(4094, ' ') + "ab");
    EXPECT_EQ(DefaultI18nConfig::Format("{0,-4096}", args), "ab" + std::string(4094, ' '));

    std::string fits;
    for (size_t i = 0; i < limit / wide.size(); ++i) {
        fits += "{1}";
    }
    // Whole copies of the 1000-character argument plus one dot for each character left over make
    // the result exactly as long as the limit, whatever its value.
    fits += std::string(limit % wide.size(), '.');
    EXPECT_EQ(DefaultI18nConfig::Format(fits, args).size(), limit);

    const std::string tooLarge[] = {repeated,   "{0,4097}",   "{0,-4097}",
                                    fits + ".", fits + "{0}", std::string(limit + 1, 'x')};
    for (const std::string& format : tooLarge) {
        // Some of these patterns are huge, so the trace shows their first 20 characters.
        SCOPED_TRACE(format.substr(0, 20));
        EXPECT_THROW(DefaultI18nConfig::Format(format, args), engine::FormatError);
    }

    DefaultI18nConfig::Config = {{3, repeated}};
    engine::LogCapture log;
    EXPECT_EQ(DefaultI18nConfig::GetText(3, args), repeated);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "text 3"));
}

TEST_F(I18nConfigTest, AnUnreadableTableIsRefusedWholeAndKeepsConfig) {
    const Bytes good = DefaultI18nConfig::EncodeTable({{1, "one"}, {2, "two"}, {3, "three"}});
    // Tries each proper prefix, from no bytes at all to one byte short of the full table.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_THROW(DefaultI18nConfig::DecodeTable({good.data(), cut}), engine::FormatError);
    }
    // Two well-formed entries that share id 1: a duplicate is refused instead of the later text
    // winning.
    const Bytes repeated = {0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 0, 0, 0, 1, 'b'};
    EXPECT_THROW(DefaultI18nConfig::DecodeTable(repeated), engine::FormatError);
    EXPECT_THROW(DefaultI18nConfig::DecodeTable(Bytes{0xFF, 0xFF}), engine::FormatError);

    const Texts before = {{6, "提示"}};
    DefaultI18nConfig::Config = before;
    // Ids are written in ascending order, so dropping two bytes cuts into "three", the text of the
    // third entry.
    Package(Bytes(good.begin(), good.end() - 2));
    engine::LogCapture log;
    DefaultI18nConfig::LoadConfig();
    // The first two entries were complete, yet neither may reach Config.
    EXPECT_EQ(DefaultI18nConfig::Config, before);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "truncated in entry 3 of 3"));
}

TEST_F(I18nConfigTest, AMissingTableLeavesConfigEmpty) {
    engine::LogCapture log;
    DefaultI18nConfig::LoadConfig();
    EXPECT_TRUE(DefaultI18nConfig::Config.empty());
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    EXPECT_EQ(DefaultI18nConfig::GetText(1), "");
}

TEST_F(I18nConfigTest, TheWriterRefusesMoreEntriesThanTheCountHolds) {
    Texts texts;
    // Ids 0 to 32766 make 32767 entries, the most a signed 16-bit count can hold. The id 32767
    // added below is the entry too many.
    for (int id = 0; id < 32767; ++id) {
        texts[id] = "";
    }
    EXPECT_EQ(DefaultI18nConfig::DecodeTable(DefaultI18nConfig::EncodeTable(texts)).size(), 32767u);
    texts[32767] = "";
    EXPECT_THROW(DefaultI18nConfig::EncodeTable(texts), engine::ArgumentError);
}

}  // namespace
