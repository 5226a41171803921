#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/font.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/rich_text.h"

#include "engine/ui/alignment.h"

namespace engine {

// Wrap: lines break where they would pass the rectangle's width. Overflow: only line breaks
// end lines.
enum class HorizontalOverflow { Wrap, Overflow };
// Truncate: lines that do not fit the rectangle's height are left out, with their characters.
// Overflow: every line is laid out.
enum class VerticalOverflow { Truncate, Overflow };

// How a text is laid out. Sizes and extents are in units; the layout runs at `scaleFactor`
// pixels per unit and everything it outputs is in those pixels.
struct TextGenerationSettings {
    std::shared_ptr<Font> font;  // null: the fallback fonts alone
    int fontSize = 14;
    FontStyle style = FontStyle::Normal;
    float lineSpacing = 1;  // times the font's line height
    ContentAlignment alignment = ContentAlignment::TopLeft;
    bool richText = true;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
    Vector2 extents;              // the rectangle's size
    Vector2 pivot{0.5f, 0.5f};    // the origin of the output, as a fraction of the extents
    float scaleFactor = 1;        // pixels per unit
    Color32 color{0, 0, 0, 255};  // of characters no colour tag covers

    bool operator==(const TextGenerationSettings&) const = default;
};

// A laid-out line: its characters [firstChar, firstChar + charCount), its top, its height and
// the width of what it shows (trailing spaces and the line break left out).
struct TextLine {
    int firstChar = 0;
    int charCount = 0;
    float top = 0;
    float height = 0;
    float width = 0;
};

// Where a laid-out character starts: the pen on the baseline, and how far it moves the pen.
struct TextCharacter {
    Vector2 cursor;
    float advance = 0;
};

// Lays out a UTF-8 text into quads, one for every code point in string order, whatever it is:
// code point k owns vertices 4k .. 4k + 3, its upper-left, upper-right, lower-right and
// lower-left corners. Glyphs get their atlas texels; spaces a quad of their advance and no height;
// line breaks and the characters of markup tags a quad collapsed to the pen's point on the
// baseline; the "<" of a quad tag carries the tag's placeholder (size high, size x width wide,
// standing on the baseline) and its other characters collapse. Spaces, collapsed quads and
// placeholders sample a transparent texel. Truncated lines are not in the output, so the mesh
// then ends with the last line that fits. There is no shaping: one quad per code point.
// See docs/text.md for the coordinates and the wrapping rules.
class TextGenerator {
  public:
    explicit TextGenerator(GlyphAtlas& atlas = GlyphAtlas::Shared());

    // Lays out `text`; does nothing when it laid out the same text with the same settings last
    // and the atlas has not moved its glyphs since.
    void Populate(std::string_view text, const TextGenerationSettings& settings);

    // Four for each laid-out code point.
    const std::vector<MeshVertex>& Vertices() const { return m_vertices; }
    // Code points of the last text, laid out or not.
    int CharacterCount() const { return m_characterCount; }
    // Code points laid out: all of them unless lines were truncated.
    int LaidOutCount() const { return static_cast<int>(m_vertices.size() / 4); }
    const std::vector<TextLine>& Lines() const { return m_lines; }
    const std::vector<TextCharacter>& Characters() const { return m_characters; }

    // The width of the longest line with no wrapping, and the height of all lines wrapped at
    // the settings' width (unless overflowing; a width of 0 or less does not wrap), truncating
    // none. Pixels.
    float PreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float PreferredHeight(std::string_view text, const TextGenerationSettings& settings);
    // The least height at which truncation keeps every line: down to the last line's ascent and
    // descent. It passes the preferred height where those reach below the line (a font whose line
    // height is less than its ascent plus descent, a line spacing below 1). Pixels.
    float FittingHeight(std::string_view text, const TextGenerationSettings& settings);

    GlyphAtlas& Atlas() { return m_atlas; }
    // The atlas texture the vertices' texture coordinates refer to, and its revision then.
    const std::shared_ptr<Texture2D>& AtlasTexture() const { return m_texture; }
    std::uint64_t AtlasRevision() const { return m_revision; }

  private:
    // One code point, measured.
    struct Item {
        StyledChar styled;
        int pixelSize = 0;
        FontStyle style = FontStyle::Normal;
        const Font* font = nullptr;  // whose metrics its line takes
        AtlasGlyph glyph;            // texels and offsets, for glyphs that have them
        float advance = 0;
        bool space = false;      // whitespace: never breaks a line itself, a line may end after it
        bool lineBreak = false;  // "\n"
        bool ideograph = false;  // a line may break before and after it
    };

    // Styles the text and measures every code point, placing its glyph in the atlas.
    void Measure(std::string_view text, const TextGenerationSettings& settings);
    // Breaks the measured items into lines.
    std::vector<TextLine> BreakLines(const TextGenerationSettings& settings, bool wrap) const;
    const FontMetrics& MetricsAt(const Font* font, int pixelSize);

    GlyphAtlas& m_atlas;
    std::vector<Item> m_items;
    std::map<std::pair<int, int>, FontMetrics> m_metrics;
    std::string m_measuredText;
    TextGenerationSettings m_measuredSettings;
    std::uint64_t m_measuredRevision = 0;
    bool m_measured = false;

    std::string m_text;
    TextGenerationSettings m_settings;
    bool m_populated = false;
    std::vector<MeshVertex> m_vertices;
    std::vector<TextLine> m_lines;
    std::vector<TextCharacter> m_characters;
    int m_characterCount = 0;
    float m_fittingHeight = 0;
    std::shared_ptr<Texture2D> m_texture;
    std::uint64_t m_revision = 0;
};

}  // namespace engine
