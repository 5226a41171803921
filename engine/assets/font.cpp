/*
 * Turns font data into pixel measures and coverage bitmaps through FreeType, and keeps the list of
 * fallback fonts. A font is opened from memory or from a file and must have scalable outlines. Its
 * face remembers the last pixel size set, so measuring and rendering both set the size first.
 * Rendering loads a glyph into the face's one slot, styles it there and copies the pixels out.
 */
#include "engine/assets/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <filesystem>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"

namespace engine {

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string bytes;  // what a memory face reads from
    int pixelSize = 0;

    Face() {
        if (FT_Init_FreeType(&library) != 0) {
            throw FormatError("FreeType cannot start");
        }
    }
    ~Face() {
        // Closing the library also destroys its faces, so the face goes first; in the other order
        // it would be released twice. It is null when opening failed.
        if (face) {
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    void Check(FT_Error error, const std::string& what) {
        // The error comes first: after a failed open there is no face for the scalable test to
        // read.
        if (error != 0) {
            throw FormatError(what + " is no font FreeType can read (FreeType error " +
                              std::to_string(error) + ")");
        }
        if (!FT_IS_SCALABLE(face)) {
            throw FormatError(what + " has no scalable outlines");
        }
    }
};

Font::Font(std::string name, std::string bytes) : Object(name), m_face(std::make_unique<Face>()) {
    // FreeType reads from this buffer without copying it, so the bytes reach their final place
    // before the face opens and must stay unchanged as long as it lives.
    m_face->bytes = std::move(bytes);
    m_face->Check(
        FT_New_Memory_Face(m_face->library, reinterpret_cast<const FT_Byte*>(m_face->bytes.data()),
                           static_cast<FT_Long>(m_face->bytes.size()), 0, &m_face->face),
        "font '" + name + "'");
}

Font::Font(std::string name, std::unique_ptr<Face> face)
    : Object(std::move(name)), m_face(std::move(face)) {}

// Defined here, where Face is complete, since unique_ptr needs the full type to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::OpenFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw IoError("no font file " + path);
    }
    auto face = std::make_unique<Face>();
    face->Check(FT_New_Face(face->library, path.c_str(), 0, &face->face), path);
    std::string name = std::filesystem::path(path).stem().string();
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<Font>(new Font(std::move(name), std::move(face)));
}

std::string Font::FamilyName() const {
    return m_face->face->family_name ? m_face->face->family_name : "";
}

bool Font::HasGlyph(char32_t codePoint) const {
    return FT_Get_Char_Index(m_face->face, codePoint) != 0;
}

void Font::UseSize(int pixelSize) const {
    if (pixelSize != m_face->pixelSize) {
        // Width 0 means the same as the height. The size is recorded only after success, so a
        // refused size is tried again on the next call.
        if (FT_Set_Pixel_Sizes(m_face->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            throw ArgumentError("font '" + Name() + "' cannot be set to " +
                                std::to_string(pixelSize) + " pixels");
        }
        m_face->pixelSize = pixelSize;
    }
}

FontMetrics Font::Metrics(int pixelSize) const {
    UseSize(pixelSize);
    const FT_Size_Metrics& metrics = m_face->face->size->metrics;
    // FreeType gives 26.6 fixed point, 64 units to the pixel, with a negative descender: 1216,
    // -320 and 1600 become 19, 5 and 25.
    return {static_cast<float>(metrics.ascender) / 64, static_cast<float>(-metrics.descender) / 64,
            static_cast<float>(metrics.height) / 64};
}

GlyphImage Font::RenderGlyph(char32_t codePoint, int pixelSize, FontStyle style) const {
    UseSize(pixelSize);
    FT_Face face = m_face->face;
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0, the missing-glyph box, is loaded like any other. Embedded bitmaps are skipped
    // because the styles below work on outlines.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) {
        // A damaged glyph program: draw nothing rather than lose the rest of the text.
        return {};
    }
    FT_GlyphSlot slot = face->glyph;
    if (IsBold(style)) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (IsItalic(style)) {
        FT_GlyphSlot_Oblique(slot);
    }
    GlyphImage image;
    // Read after emboldening, which widens the advance, and before rendering, so a glyph that
    // fails to render still moves the pen.
    image.advance = static_cast<float>(slot->advance.x) / 64;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return image;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    image.width = static_cast<int>(bitmap.width);
    image.height = static_cast<int>(bitmap.rows);
    image.left = slot->bitmap_left;
    image.top = slot->bitmap_top;
    image.coverage.resize(static_cast<size_t>(image.width) * image.height);
    for (int row = 0; row < image.height; ++row) {
        // The pitch may exceed the width through padding and is negative when rows are stored
        // bottom first, so rows are copied one by one. With height 10 and pitch -8, row 0 starts
        // at byte 72.
        const unsigned char* from = bitmap.pitch >= 0
                                        ? bitmap.buffer + row * bitmap.pitch
                                        : bitmap.buffer + (image.height - 1 - row) * -bitmap.pitch;
        std::copy(from, from + image.width, image.coverage.begin() + row * image.width);
    }
    return image;
}

const std::vector<Font::FallbackFile>& Font::FallbackFiles() {
    static const std::vector<FallbackFile> files{
        {"DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"DroidSansFallbackFull.ttf", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
    };
    return files;
}

const std::vector<std::shared_ptr<Font>>& Font::Fallbacks() {
    static std::vector<std::shared_ptr<Font>> fonts;
    static std::string openedFor;
    static bool opened = false;
    // A new application package brings its own copies.
    std::string folder = Resources::Root() + "/Fonts/";
    if (opened && openedFor == folder) {
        return fonts;
    }
    // Marked before opening, so a font that cannot be opened is not tried and logged again on the
    // next call. The returned reference stays valid, but its list is refilled when the root
    // changes.
    opened = true;
    openedFor = folder;
    fonts.clear();
    for (const FallbackFile& file : FallbackFiles()) {
        std::string packaged = folder + std::string(file.fileName);
        std::error_code error;
        std::string path = std::filesystem::is_regular_file(packaged, error)
                               ? packaged
                               : std::string(file.systemPath);
        try {
            fonts.push_back(OpenFile(path));
        } catch (const std::exception& problem) {
            Debug::LogError("fallback font " + std::string(file.fileName) +
                            " is neither in the package (" + packaged +
                            ") nor installed: " + problem.what());
        }
    }
    return fonts;
}

}  // namespace engine
