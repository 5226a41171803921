#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

// Synthetic styles: bold thickens the outlines, italic slants them; fonts carry no separate faces.
enum class FontStyle { Normal, Bold, Italic, BoldItalic };

constexpr bool IsBold(FontStyle style) {
    return style == FontStyle::Bold || style == FontStyle::BoldItalic;
}
constexpr bool IsItalic(FontStyle style) {
    return style == FontStyle::Italic || style == FontStyle::BoldItalic;
}
constexpr FontStyle MakeFontStyle(bool bold, bool italic) {
    return bold ? (italic ? FontStyle::BoldItalic : FontStyle::Bold)
                : (italic ? FontStyle::Italic : FontStyle::Normal);
}

// The vertical measures of a font at a pixel size, in pixels: the ascent above the baseline, the
// descent below it (positive) and the distance from one baseline to the next.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float lineHeight = 0;
};

// One glyph rendered to coverage: `coverage` holds width * height bytes, rows top first. `left`
// is the bitmap's left edge from the pen, `top` its top row above the baseline; `advance` moves
// the pen.
struct GlyphImage {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0;
    std::vector<std::uint8_t> coverage;
};

// A TrueType or OpenType font, read through FreeType. Each font has a FreeType instance of its
// own, so fonts decoded on asset workers never share one; after loading a font is used on the
// main thread only.
class Font : public Object {
  public:
    // Opens the font file's bytes; throws FormatError when FreeType cannot read them as a font
    // with scalable outlines.
    Font(std::string name, std::string bytes);
    // Opens a font file that FreeType reads as it needs (the large CJK fallback is never read
    // whole). Throws IoError for a missing file, FormatError for one that is no font.
    static std::shared_ptr<Font> OpenFile(const std::string& path);
    ~Font() override;

    std::string FamilyName() const;
    bool HasGlyph(char32_t codePoint) const;
    FontMetrics Metrics(int pixelSize) const;
    // The glyph of `codePoint` (the font's missing-glyph box when it has none) at `pixelSize`.
    GlyphImage RenderGlyph(char32_t codePoint, int pixelSize, FontStyle style) const;

    // The fonts used for code points that a text's font lacks, in this order: DejaVu Sans, then
    // Droid Sans Fallback (CJK). They are read from the application package's Resources/Fonts/
    // (tessel-pack puts them there); without a package copy, from the system's font folder
    // where the Debian packages install them. Fonts found nowhere are left out with one error in
    // the log; an empty list draws no glyphs. Opened on first use.
    static const std::vector<std::shared_ptr<Font>>& Fallbacks();
    // The file names of the fallbacks in the package's Resources/Fonts/ and their system copies.
    struct FallbackFile {
        std::string_view fileName;
        std::string_view systemPath;
    };
    static const std::vector<FallbackFile>& FallbackFiles();

  private:
    struct Face;
    explicit Font(std::string name, std::unique_ptr<Face> face);
    void UseSize(int pixelSize) const;

    std::unique_ptr<Face> m_face;
};

}  // namespace engine
