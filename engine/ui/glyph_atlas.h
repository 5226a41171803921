#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/assets/font.h"
#include "engine/assets/texture2d.h"
#include "engine/core/math.h"

namespace engine {

// A glyph placed in the atlas: its texels, its offsets from the pen (as GlyphImage has them) and
// its advance, all in pixels.
struct AtlasGlyph {
    int x = 0, y = 0;  // the texels' lower-left corner in the atlas
    int width = 0, height = 0;
    int left = 0, top = 0;
    float advance = 0;
};

// The glyphs texts draw, rendered once per font, code point, pixel size and style into one
// texture of white texels whose alpha is the glyph's coverage (the default UI pass multiplies it
// by the vertex colour). Glyphs are packed with stb_rect_pack, one texel of space around each.
// When a glyph no longer fits, the atlas doubles in size (up to kMaxSize on a side) and packs
// everything again into a new texture; when it is full at that size it starts over empty. Both
// move glyphs, which raises Revision(): meshes built before still draw with the texture they were
// built for, and are rebuilt against the new one.
class GlyphAtlas {
  public:
    static constexpr int kInitialSize = 256;
    static constexpr int kMaxSize = 4096;

    GlyphAtlas();
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The atlas every text component draws from.
    static GlyphAtlas& Shared();

    // The glyph of `codePoint` from `font`, or from the first fallback font that has it when the
    // font lacks it, or the font's missing-glyph box when none has it; placed on first use.
    // `font` null stands for the fallbacks alone. The reference stays valid until the next call.
    const AtlasGlyph& Glyph(const Font* font, char32_t codePoint, int pixelSize, FontStyle style);
    // The font that draws `codePoint` for a text in `font`, as Glyph chooses it; null when there
    // is no font at all.
    static const Font* FontFor(const Font* font, char32_t codePoint);

    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    // The texture coordinates of a glyph's texels, and of a texel that is always transparent
    // (what spaces, markup and placeholders sample).
    Rect Uv(const AtlasGlyph& glyph) const;
    Vector2 EmptyUv() const;
    std::uint64_t Revision() const { return m_revision; }
    size_t GlyphCount() const { return m_glyphs.size(); }

  private:
    struct Key {
        int fontId;
        char32_t codePoint;
        int pixelSize;
        FontStyle style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Packer;

    // Finds room for a width x height block (padding included); false when there is none.
    bool Place(int width, int height, int& x, int& y);
    // Doubles the texture and packs every glyph again; false when it is at kMaxSize already.
    bool Grow();
    void StartOver(int width, int height);

    std::unordered_map<Key, AtlasGlyph, KeyHash> m_glyphs;
    std::unique_ptr<Packer> m_packer;
    std::shared_ptr<Texture2D> m_texture;
    std::uint64_t m_revision = 0;
};

}  // namespace engine
