/*
 * Turns a styled text into positioned quads in three stages that share m_items. Measure decodes
 * and styles the text and places its glyphs in the atlas, BreakLines divides the measured items
 * into lines, and Populate stacks the lines, aligns them in the box and writes the vertices.
 * Measure and Populate each remember their last input and the atlas revision, and work again when
 * either differs. The preferred and fitting sizes go through the same stages, so asking for one
 * can replace the remembered results.
 */
#include "engine/ui/text_generator.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

// Scripts written without spaces between words, where a line may break between any two
// characters: CJK ideographs, kana, hangul, and their punctuation and full-width forms.
bool IsIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Rounds to whole pixels and never goes below 1: size 14 at scale 1.5 gives 21, and size 0 gives
// 1.
int PixelSize(float size, float scale) {
    return std::max(1, static_cast<int>(std::lround(size * scale)));
}

// What Measure's output depends on.
bool SameMeasure(const TextGenerationSettings& a, const TextGenerationSettings& b) {
    // Extents, pivot, alignment, spacing and overflow are left out because only the later stages
    // read them, so a text can be laid out in another box without being measured again. Colour
    // belongs here because it is stored in each styled character. A new setting that Measure reads
    // must be added.
    return a.font == b.font && a.fontSize == b.fontSize && a.style == b.style &&
           a.richText == b.richText && a.scaleFactor == b.scaleFactor && a.color == b.color;
}

// The part of a line's free width that goes to its left: none for left alignments, half for
// centred ones, all of it for right ones.
float HorizontalShare(ContentAlignment alignment) {
    switch (alignment) {
        case ContentAlignment::Top:
        case ContentAlignment::Center:
        case ContentAlignment::Bottom:
            return 0.5f;
        case ContentAlignment::TopRight:
        case ContentAlignment::Right:
        case ContentAlignment::BottomRight:
            return 1;
        default:
            return 0;
    }
}

// The part of the box's free height that goes above the block of lines, in the same way.
float VerticalShare(ContentAlignment alignment) {
    switch (alignment) {
        case ContentAlignment::Left:
        case ContentAlignment::Center:
        case ContentAlignment::Right:
            return 0.5f;
        case ContentAlignment::BottomLeft:
        case ContentAlignment::Bottom:
        case ContentAlignment::BottomRight:
            return 1;
        default:
            return 0;
    }
}

MeshVertex Corner(float x, float y, Color32 color, Vector2 uv) {
    MeshVertex vertex;
    vertex.position = {x, y, 0};
    vertex.color = color;
    vertex.uv0 = uv;
    return vertex;
}

}  // namespace

TextGenerator::TextGenerator(GlyphAtlas& atlas) : m_atlas(atlas) {}

// Looks the metrics up by font instance and pixel size, asking the font only the first time. A
// null font gets default metrics under id 0. The returned reference outlives later insertions,
// since a map does not move its entries.
const FontMetrics& TextGenerator::MetricsAt(const Font* font, int pixelSize) {
    std::pair<int, int> key{font ? font->InstanceId() : 0, pixelSize};
    auto found = m_metrics.find(key);
    if (found == m_metrics.end()) {
        found = m_metrics.emplace(key, font ? font->Metrics(pixelSize) : FontMetrics{}).first;
    }
    return found->second;
}

void TextGenerator::Measure(std::string_view text, const TextGenerationSettings& settings) {
    // The revision is part of the test because the stored items hold atlas positions, which are
    // stale once the atlas has moved its glyphs.
    if (m_measured && m_measuredRevision == m_atlas.Revision() && text == m_measuredText &&
        SameMeasure(settings, m_measuredSettings)) {
        return;
    }
    TextStyleBase base{static_cast<float>(settings.fontSize), settings.color,
                       IsBold(settings.style), IsItalic(settings.style)};
    std::vector<StyledChar> styled = StyleText(DecodeUtf8(text), base, settings.richText);
    const Font* font = settings.font.get();
    // The font that supplies the space stands for the whole text's line metrics, even for
    // characters whose glyphs come from another font.
    const Font* metricsFont = GlyphAtlas::FontFor(font, U' ');
    float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
    // Placing a glyph may grow the atlas and move the ones placed before: measure until a pass
    // leaves it as it found it (a second pass finds every glyph placed, unless the atlas had to
    // start over, which a third pass does not repeat).
    for (int pass = 0; pass < 3; ++pass) {
        std::uint64_t revision = m_atlas.Revision();
        // Starts each pass from blank items, so the cases below that leave early keep a zero
        // advance and an empty glyph.
        m_items.assign(styled.size(), Item{});
        for (size_t i = 0; i < styled.size(); ++i) {
            Item& item = m_items[i];
            item.styled = styled[i];
            item.pixelSize = PixelSize(item.styled.size, scale);
            item.style = MakeFontStyle(item.styled.bold, item.styled.italic);
            item.font = metricsFont;
            char32_t c = item.styled.codePoint;
            switch (item.styled.role) {
                case CharRole::Markup:
                    // Tag characters take no room but keep their item, so that index k stays code
                    // point k through to the vertices.
                    continue;
                case CharRole::QuadPlaceholder:
                    // The width is a multiple of the size: size 20, width 1.5 and scale 2 give an
                    // advance of 60 pixels.
                    item.advance = item.styled.size * item.styled.quadWidth * scale;
                    continue;
                case CharRole::Glyph:
                    break;
            }
            item.space = IsSpace(c);
            item.lineBreak = c == U'\n';
            item.ideograph = IsIdeograph(c);
            if (item.lineBreak || c < 0x20 || c == 0x7F) {
                continue;
            }
            char32_t drawn = c == U'\t' ? U' ' : c;
            item.glyph = m_atlas.Glyph(font, drawn, item.pixelSize, item.style);
            item.advance = item.glyph.advance * (c == U'\t' ? 4.0f : 1.0f);
        }
        // An unchanged revision means that the glyphs placed early in this pass are still where
        // their items say.
        if (m_atlas.Revision() == revision) {
            break;
        }
    }
    m_measuredText.assign(text);
    m_measuredSettings = settings;
    m_measuredRevision = m_atlas.Revision();
    m_measured = true;
}

// Fills each line greedily, remembering the last place where it may break. The lines cover the
// items without gaps or overlap: each starts where the one before ended, and a line break belongs
// to the line it ends.
std::vector<TextLine> TextGenerator::BreakLines(const TextGenerationSettings& settings,
                                                bool wrap) const {
    float limit = settings.extents.x * settings.scaleFactor;
    wrap = wrap && limit > 0;
    std::vector<TextLine> lines;
    size_t count = m_items.size();
    size_t i = 0;
    // Runs at least once, so an empty text still gives one line with no characters, which Populate
    // gives the base font's height.
    do {
        TextLine line;
        line.firstChar = static_cast<int>(i);
        size_t start = i;
        size_t breakAt = start;  // where the next line may start; start: nowhere yet
        float pen = 0;
        bool shows = false;  // something before i takes room on the line
        while (i < count) {
            const Item& item = m_items[i];
            if (item.lineBreak) {
                ++i;
                break;
            }
            bool takesRoom = item.advance > 0 && !item.space;
            // An ideograph may start the next line, but not when nothing shows before it, as
            // moving it down would then gain nothing.
            if (item.ideograph && shows) {
                breakAt = i;
            }
            // Spaces never trigger a wrap, so they may hang past the limit. Requiring something
            // shown before the item leaves at least one visible item on each line, however narrow
            // the box, so the loop always advances. The small slack absorbs rounding in the summed
            // advances.
            if (wrap && takesRoom && shows && pen + item.advance > limit + 0.01f) {
                // Goes back to the last break place if the line has one, else splits the word
                // here. With "aa bbb", advances of 10 and a limit of 45, the second "b" would
                // reach 50, so the next line starts at index 3, the first "b".
                if (breakAt > start) {
                    i = breakAt;
                }
                break;
            }
            pen += item.advance;
            if (takesRoom) {
                shows = true;
                line.width = pen;
            }
            // Marks the place after this item, so a space stays at the end of its line and does
            // not start the next.
            if (item.space || item.ideograph) {
                breakAt = i + 1;
            }
            ++i;
        }
        line.charCount = static_cast<int>(i - start);
        lines.push_back(line);
    } while (i < count);
    return lines;
}

void TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    if (m_populated && m_revision == m_atlas.Revision() && text == m_text &&
        settings == m_settings) {
        return;
    }
    // Must come before the texture and revision are read, because placing glyphs can change both;
    // the texture coordinates written below belong to the atlas as it is after this call.
    Measure(text, settings);
    m_text.assign(text);
    m_settings = settings;
    m_populated = true;
    m_texture = m_atlas.Texture();
    m_revision = m_atlas.Revision();
    m_characterCount = static_cast<int>(m_items.size());
    m_vertices.clear();
    m_characters.clear();

    float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
    std::vector<TextLine> lines =
        BreakLines(settings, settings.horizontalOverflow == HorizontalOverflow::Wrap);
    int basePixels = PixelSize(static_cast<float>(settings.fontSize), scale);
    const Font* baseFont = GlyphAtlas::FontFor(settings.font.get(), U' ');

    // The vertical measures of each line: the largest of what it holds.
    struct Measures {
        float ascent = 0, descent = 0;
    };
    // Runs parallel to the lines; the second loop needs each ascent again to find the baseline.
    std::vector<Measures> measures(lines.size());
    float boxHeight = settings.extents.y * scale;
    float total = 0;
    float fitting = 0;
    size_t kept = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        TextLine& line = lines[l];
        Measures& m = measures[l];
        float lineHeight = 0;
        float quadHeight = 0;
        for (int k = line.firstChar; k < line.firstChar + line.charCount; ++k) {
            const Item& item = m_items[static_cast<size_t>(k)];
            if (item.styled.role == CharRole::QuadPlaceholder) {
                quadHeight = std::max(quadHeight, item.styled.size * scale);
            } else if (item.styled.role == CharRole::Glyph) {
                const FontMetrics& metrics = MetricsAt(item.font, item.pixelSize);
                m.ascent = std::max(m.ascent, metrics.ascent);
                m.descent = std::max(m.descent, metrics.descent);
                lineHeight = std::max(lineHeight, metrics.lineHeight);
            }
        }
        // No glyph gave a height: the line is empty or holds only markup or placeholders. The base
        // font's metrics keep it from collapsing.
        if (lineHeight == 0) {
            const FontMetrics& metrics = MetricsAt(baseFont, basePixels);
            m.ascent = metrics.ascent;
            m.descent = metrics.descent;
            lineHeight = metrics.lineHeight;
        }
        // A placeholder stands on the baseline, so only what rises above the ascent makes the line
        // taller. With an ascent of 12, a line height of 17 and a quad of 20, the height becomes
        // 25 and the ascent 20.
        if (quadHeight > m.ascent) {
            lineHeight += quadHeight - m.ascent;
            m.ascent = quadHeight;
        }
        line.height = lineHeight * settings.lineSpacing;
        // Measured down from the top of the block for now, with y pointing up; the block's own
        // position is added once the total height is known.
        line.top = -total;
        // Tests the ascent and descent, not the line height, so spacing below the last line cannot
        // push it out. The first line that fails ends the layout, even if it is the very first.
        // Leaving before the total grows means that alignment counts only the kept lines.
        if (settings.verticalOverflow == VerticalOverflow::Truncate &&
            total + m.ascent + m.descent > boxHeight + 0.01f) {
            break;
        }
        // Takes the maximum over all lines, because with tight spacing an earlier line with a tall
        // descent can reach lower than the last one.
        fitting = std::max(fitting, total + m.ascent + m.descent);
        total += line.height;
        kept = l + 1;
    }
    lines.resize(kept);
    m_fittingHeight = fitting;

    float boxWidth = settings.extents.x * scale;
    // Puts the origin at the pivot: in a box of 200 by 100 with a pivot of (0.5, 0.5), left is
    // -100 and top is 50.
    float left = -settings.pivot.x * boxWidth;
    float top = (1 - settings.pivot.y) * boxHeight;
    // Lowers the block by its share of the free height: a box of 100 with 40 of lines, centred,
    // starts 30 below the top. When the lines are taller than the box the free height is negative,
    // and a centred or bottom block rises above the top.
    float blockTop = top - (boxHeight - total) * VerticalShare(settings.alignment);
    Vector2 empty = m_atlas.EmptyUv();
    float hShare = HorizontalShare(settings.alignment);
    for (size_t l = 0; l < lines.size(); ++l) {
        TextLine& line = lines[l];
        line.top += blockTop;
        // Whole pixels, rounding halves up whatever the sign, so that a pivot moves nothing.
        float baseline = std::floor(line.top - measures[l].ascent + 0.5f);
        float pen = std::floor(left + (boxWidth - line.width) * hShare + 0.5f);
        for (int k = line.firstChar; k < line.firstChar + line.charCount; ++k) {
            const Item& item = m_items[static_cast<size_t>(k)];
            Color32 color = item.styled.color;
            // One entry for every laid-out item, including those that draw nothing, so these
            // indices match the groups of four vertices.
            m_characters.push_back({{pen, baseline}, item.advance});
            if (item.styled.role == CharRole::QuadPlaceholder) {
                float x1 = pen + item.advance, y1 = baseline + item.styled.size * scale;
                m_vertices.push_back(Corner(pen, y1, color, empty));
                m_vertices.push_back(Corner(x1, y1, color, empty));
                m_vertices.push_back(Corner(x1, baseline, color, empty));
                m_vertices.push_back(Corner(pen, baseline, color, empty));
            } else if (item.glyph.width > 0 && item.styled.role == CharRole::Glyph && !item.space) {
                const AtlasGlyph& glyph = item.glyph;
                Rect uv = m_atlas.Uv(glyph);
                // The glyph's offsets run from the pen to its left edge and from the baseline up
                // to its top edge. With the pen at 5, the baseline at -20, left 1, top 10, width 8
                // and height 12, the quad spans x 6 to 14 and y -22 to -10.
                float x0 = pen + static_cast<float>(glyph.left);
                float y1 = baseline + static_cast<float>(glyph.top);
                float x1 = x0 + static_cast<float>(glyph.width);
                float y0 = y1 - static_cast<float>(glyph.height);
                m_vertices.push_back(Corner(x0, y1, color, {uv.x, uv.YMax()}));
                m_vertices.push_back(Corner(x1, y1, color, {uv.XMax(), uv.YMax()}));
                m_vertices.push_back(Corner(x1, y0, color, {uv.XMax(), uv.y}));
                m_vertices.push_back(Corner(x0, y0, color, {uv.x, uv.y}));
            } else {
                // Spaces span their advance; everything else collapses to the pen.
                float x1 = item.styled.role == CharRole::Glyph ? pen + item.advance : pen;
                m_vertices.push_back(Corner(pen, baseline, color, empty));
                m_vertices.push_back(Corner(x1, baseline, color, empty));
                m_vertices.push_back(Corner(x1, baseline, color, empty));
                m_vertices.push_back(Corner(pen, baseline, color, empty));
            }
            // Only the start of a line is rounded; the advances are added as they are.
            pen += item.advance;
        }
    }
    m_lines = std::move(lines);
}

// Stops after measuring and breaking, so the vertices and lines of the last Populate stay in
// place.
float TextGenerator::PreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    Measure(text, settings);
    float widest = 0;
    for (const TextLine& line : BreakLines(settings, false)) {
        widest = std::max(widest, line.width);
    }
    return widest;
}

// Lays the text out in full, replacing the vertices, lines and characters. A caller that wants a
// truncated layout must call Populate with its own settings again before reading them.
float TextGenerator::PreferredHeight(std::string_view text,
                                     const TextGenerationSettings& settings) {
    TextGenerationSettings all = settings;
    all.verticalOverflow = VerticalOverflow::Overflow;
    Populate(text, all);
    float height = 0;
    for (const TextLine& line : m_lines) {
        height += line.height;
    }
    return height;
}

// Replaces the layout as PreferredHeight does, and reuses its work when asked right after it with
// the same input. For two lines with ascent 12, descent 4, line height 15 and spacing 1, this
// gives 31 where the preferred height is 30.
float TextGenerator::FittingHeight(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings all = settings;
    all.verticalOverflow = VerticalOverflow::Overflow;
    Populate(text, all);
    return m_fittingHeight;
}

}  // namespace engine
