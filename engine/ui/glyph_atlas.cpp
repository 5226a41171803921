/*
 * Keeps rendered glyphs in one shared texture and caches where each one lies. A glyph not seen
 * before is rendered, packed and copied in; when there is no room the atlas grows, and at its
 * largest size it is emptied and started over. Both replace the texture and raise the revision, so
 * coordinates computed under an older revision no longer hold.
 */
#include "engine/ui/glyph_atlas.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <functional>

namespace engine {
namespace {

// The transparent block every empty quad samples, and the space kept around each glyph so that
// filtered samples at its edges see no neighbour.
constexpr int kEmptyBlock = 2;
// Added to a block's width and height only, with the glyph at the block's low corner: a glyph 10
// wide takes 11 texels, and the spare one parts it from the next.
constexpr int kPadding = 1;

std::shared_ptr<Texture2D> BlankTexture(int width, int height) {
    // White everywhere, so filtering at a glyph's edge blends coverage, never colour.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 0;
    }
    return std::make_shared<Texture2D>("glyph atlas", width, height, std::move(rgba));
}

}  // namespace

// The stb context keeps pointers to the nodes and into itself, so a packer must not be copied or
// moved; it is held and swapped by unique_ptr.
struct GlyphAtlas::Packer {
    stbrp_context context{};
    std::vector<stbrp_node> nodes;

    Packer(int width, int height) : nodes(static_cast<size_t>(width)) {
        // One node per texel of width lets stb pack without rounding widths up.
        stbrp_init_target(&context, width, height, nodes.data(), static_cast<int>(nodes.size()));
    }
    bool Pack(std::vector<stbrp_rect>& rects) {
        return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
    }
};

size_t GlyphAtlas::KeyHash::operator()(const Key& key) const {
    size_t hash = std::hash<int>()(key.fontId);
    hash = hash * 31 + std::hash<char32_t>()(key.codePoint);
    hash = hash * 31 + std::hash<int>()(key.pixelSize);
    return hash * 31 + static_cast<size_t>(key.style);
}

GlyphAtlas::GlyphAtlas() {
    StartOver(kInitialSize, kInitialSize);
}

GlyphAtlas::~GlyphAtlas() = default;

GlyphAtlas& GlyphAtlas::Shared() {
    static GlyphAtlas atlas;
    return atlas;
}

// The packer must exist before Place, and the empty block goes in before any glyph so that it
// lands at the origin.
void GlyphAtlas::StartOver(int width, int height) {
    m_glyphs.clear();
    m_packer = std::make_unique<Packer>(width, height);
    m_texture = BlankTexture(width, height);
    int x = 0, y = 0;
    Place(kEmptyBlock, kEmptyBlock, x, y);
    ++m_revision;
}

// Worked out from the current texture size at each call, since growing changes both the size and
// the glyph's position.
Rect GlyphAtlas::Uv(const AtlasGlyph& glyph) const {
    auto w = static_cast<float>(m_texture->Width());
    auto h = static_cast<float>(m_texture->Height());
    return {static_cast<float>(glyph.x) / w, static_cast<float>(glyph.y) / h,
            static_cast<float>(glyph.width) / w, static_cast<float>(glyph.height) / h};
}

// This point is the corner shared by the block's four texels, so bilinear filtering reads just
// those transparent ones.
Vector2 GlyphAtlas::EmptyUv() const {
    // The centre of the empty block, which StartOver placed at the origin.
    return {1.0f / static_cast<float>(m_texture->Width()),
            1.0f / static_cast<float>(m_texture->Height())};
}

// Prefers the requested font, then the first fallback that has the glyph. If none has it, the
// requested font is used anyway, or the first fallback when no font was given; null means there is
// no font at all.
const Font* GlyphAtlas::FontFor(const Font* font, char32_t codePoint) {
    if (font && font->HasGlyph(codePoint)) {
        return font;
    }
    const auto& fallbacks = Font::Fallbacks();
    for (const auto& fallback : fallbacks) {
        if (fallback.get() != font && fallback->HasGlyph(codePoint)) {
            return fallback.get();
        }
    }
    if (font) {
        return font;
    }
    return fallbacks.empty() ? nullptr : fallbacks.front().get();
}

// The returned reference lasts until the atlas starts over, which clears the map; growing keeps
// the entry but moves its x and y.
const AtlasGlyph& GlyphAtlas::Glyph(const Font* font, char32_t codePoint, int pixelSize,
                                    FontStyle style) {
    // Keyed by the requested font, not the fallback that draws it, so a hit skips the fallback
    // search.
    Key key{font ? font->InstanceId() : 0, codePoint, pixelSize, style};
    if (auto found = m_glyphs.find(key); found != m_glyphs.end()) {
        return found->second;
    }
    AtlasGlyph glyph;
    GlyphImage image;
    if (const Font* drawing = FontFor(font, codePoint)) {
        image = drawing->RenderGlyph(codePoint, pixelSize, style);
    }
    glyph.width = image.width;
    glyph.height = image.height;
    glyph.left = image.left;
    glyph.top = image.top;
    glyph.advance = image.advance;
    // A glyph without pixels takes no atlas space and is cached for its metrics.
    if (image.width > 0 && image.height > 0) {
        int x = 0, y = 0;
        int blockWidth = image.width + kPadding, blockHeight = image.height + kPadding;
        while (!Place(blockWidth, blockHeight, x, y)) {
            if (!Grow()) {
                // At the largest size the cached glyphs are dropped to make room; those still
                // needed are rendered again when asked for.
                StartOver(m_texture->Width(), m_texture->Height());
                if (!Place(blockWidth, blockHeight, x, y)) {
                    // Larger than the largest atlas: drawn as nothing.
                    glyph.width = glyph.height = 0;
                    // Cached with no size but with its advance, so asking again doesn't empty the
                    // atlas again.
                    return m_glyphs.emplace(key, glyph).first->second;
                }
                break;
            }
        }
        glyph.x = x;
        glyph.y = y;
        // Bitmap rows run top down, texture rows bottom up.
        auto pixels = m_texture->MutablePixels();
        int width = m_texture->Width();
        for (int row = 0; row < image.height; ++row) {
            const std::uint8_t* from = image.coverage.data() + row * image.width;
            // The 3 picks the alpha byte, leaving the colour white. With y 10 and height 3, bitmap
            // row 0 goes to texture row 12 and row 2 to row 10.
            size_t to = (static_cast<size_t>(y + image.height - 1 - row) * width + x) * 4 + 3;
            for (int column = 0; column < image.width; ++column) {
                pixels[to + static_cast<size_t>(column) * 4] = from[column];
            }
        }
    }
    return m_glyphs.emplace(key, glyph).first->second;
}

bool GlyphAtlas::Place(int width, int height, int& x, int& y) {
    std::vector<stbrp_rect> rect(1);
    rect[0].w = width;
    rect[0].h = height;
    if (!m_packer->Pack(rect)) {
        return false;
    }
    x = rect[0].x;
    y = rect[0].y;
    return true;
}

// Repacks the placed glyphs into a larger texture. Sizes that fail touch only locals, so when it
// returns false the atlas is unchanged.
bool GlyphAtlas::Grow() {
    int width = m_texture->Width(), height = m_texture->Height();
    std::vector<std::pair<const Key, AtlasGlyph>*> placed;
    for (auto& entry : m_glyphs) {
        if (entry.second.width > 0) {
            placed.push_back(&entry);
        }
    }
    // Doubles the shorter side, width first on a tie: N x N becomes 2N x N, then 2N x 2N.
    while (width < kMaxSize || height < kMaxSize) {
        (width <= height ? width : height) *= 2;
        auto packer = std::make_unique<Packer>(width, height);
        std::vector<stbrp_rect> rects(placed.size() + 1);
        rects[0].id = -1;
        rects[0].w = rects[0].h = kEmptyBlock;
        for (size_t i = 0; i < placed.size(); ++i) {
            rects[i + 1].id = static_cast<int>(i);
            rects[i + 1].w = placed[i]->second.width + kPadding;
            rects[i + 1].h = placed[i]->second.height + kPadding;
        }
        // The empty block must stay at the origin: it is packed alone first.
        std::vector<stbrp_rect> empty{rects[0]};
        rects.erase(rects.begin());
        if (!packer->Pack(empty) || empty[0].x != 0 || empty[0].y != 0 || !packer->Pack(rects)) {
            // Tries the next size with a fresh packer, as this one may be partly filled.
            continue;
        }
        std::shared_ptr<Texture2D> texture = BlankTexture(width, height);
        auto from = m_texture->Pixels();
        auto to = texture->MutablePixels();
        int oldWidth = m_texture->Width();
        for (const stbrp_rect& rect : rects) {
            AtlasGlyph& glyph = placed[static_cast<size_t>(rect.id)]->second;
            for (int row = 0; row < glyph.height; ++row) {
                size_t source = (static_cast<size_t>(glyph.y + row) * oldWidth + glyph.x) * 4;
                size_t target = (static_cast<size_t>(rect.y + row) * width + rect.x) * 4;
                // Copies whole RGBA rows without flipping, as both textures run bottom up. The
                // glyph's old position is needed here, so it is overwritten only after its last
                // row.
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(source), glyph.width * 4,
                            to.begin() + static_cast<std::ptrdiff_t>(target));
            }
            glyph.x = rect.x;
            glyph.y = rect.y;
        }
        m_packer = std::move(packer);
        m_texture = std::move(texture);
        ++m_revision;
        return true;
    }
    return false;
}

}  // namespace engine
