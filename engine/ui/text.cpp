/*
 * Turns a string and its settings into a mesh of glyph quads and into preferred sizes for layout.
 * Each setter that changes something goes through Changed, which requests both a new mesh and a
 * new layout. GenerationSettings gathers the fields for the two generators: FillMesh uses
 * m_drawing, the preferred sizes use m_layout. Generators work in pixels, so their results are
 * divided by PixelsPerUnit. FillMesh also records the atlas texture, atlas revision and scale it
 * used, which MainTexture and FillInputsChanged rely on later.
 */
#include "engine/ui/text.h"

#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_rebuild.h"
#include "engine/ui/rect_transform.h"

namespace engine {

Text::Text() {
    SetColor(Color::Black());
}

// Both marks are needed: the glyphs must be rebuilt, and the preferred size that layouts read may
// have moved as well.
void Text::Changed() {
    MarkVerticesDirty();
    MarkLayoutForRebuild(GetGameObject());
}

void Text::OnEnable() {
    Graphic::OnEnable();
    MarkLayoutForRebuild(GetGameObject());
}

void Text::OnDisable() {
    Graphic::OnDisable();
    MarkLayoutForRebuild(GetGameObject());
}

void Text::SetText(std::string text) {
    if (text != m_text) {
        m_text = std::move(text);
        Changed();
    }
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (font != m_font) {
        m_font = std::move(font);
        Changed();
    }
}

void Text::SetFontSize(int size) {
    // Checked before anything is assigned, so a refused size leaves the text as it was.
    if (size < kMinFontSize || size > kMaxFontSize) {
        throw ArgumentError("font size " + std::to_string(size) + " is outside " +
                            std::to_string(kMinFontSize) + ".." + std::to_string(kMaxFontSize));
    }
    if (size != m_fontSize) {
        m_fontSize = size;
        Changed();
    }
}

void Text::SetStyle(FontStyle style) {
    if (style != m_style) {
        m_style = style;
        Changed();
    }
}

void Text::SetAlignment(ContentAlignment alignment) {
    if (alignment != m_alignment) {
        m_alignment = alignment;
        Changed();
    }
}

void Text::SetLineSpacing(float spacing) {
    // Beyond being unusable for layout, a NaN would differ from itself in the comparison below and
    // mark the text as changed on each call.
    if (!std::isfinite(spacing)) {
        throw ArgumentError("a line spacing must be a finite number");
    }
    if (spacing != m_lineSpacing) {
        m_lineSpacing = spacing;
        Changed();
    }
}

void Text::SetRichText(bool richText) {
    if (richText != m_richText) {
        m_richText = richText;
        Changed();
    }
}

void Text::SetHorizontalOverflow(HorizontalOverflow overflow) {
    if (overflow != m_horizontalOverflow) {
        m_horizontalOverflow = overflow;
        Changed();
    }
}

void Text::SetVerticalOverflow(VerticalOverflow overflow) {
    if (overflow != m_verticalOverflow) {
        m_verticalOverflow = overflow;
        Changed();
    }
}

float Text::PixelsPerUnit() const {
    const Canvas* canvas = GetCanvas();
    float factor = canvas ? canvas->ScaleFactor() : 1.0f;
    // A scale that is zero, negative, infinite or NaN counts as 1. Callers divide by this result,
    // so it must stay positive and finite.
    return factor > 0 && std::isfinite(factor) ? factor : 1.0f;
}

TextGenerationSettings Text::GenerationSettings(Vector2 extents) const {
    TextGenerationSettings settings;
    settings.font = m_font;
    settings.fontSize = m_fontSize;
    settings.style = m_style;
    settings.lineSpacing = m_lineSpacing;
    settings.alignment = m_alignment;
    settings.richText = m_richText;
    settings.horizontalOverflow = m_horizontalOverflow;
    settings.verticalOverflow = m_verticalOverflow;
    settings.extents = extents;
    // Without a rectangle the pivot keeps the default of TextGenerationSettings.
    if (const RectTransform* rect = GetRectTransform()) {
        settings.pivot = rect->Pivot();
    }
    settings.scaleFactor = PixelsPerUnit();
    settings.color = VertexColor();
    return settings;
}

float Text::PreferredWidth() const {
    Vector2 size = GetRectTransform() ? GetRectTransform()->Size() : Vector2{};
    // The generator measures in pixels: 240 pixels at a scale factor of 2 are 120 units.
    return m_layout.PreferredWidth(m_text, GenerationSettings({size.x, 0})) / PixelsPerUnit();
}

float Text::PreferredHeight() const {
    Vector2 size = GetRectTransform() ? GetRectTransform()->Size() : Vector2{};
    // The height follows from the rectangle's current width, so the width has to be settled before
    // this is asked, or the lines are wrapped for the old one.
    return m_layout.PreferredHeight(m_text, GenerationSettings({size.x, 0})) / PixelsPerUnit();
}

LayoutSizes Text::SizesAlong(RectAxis axis) const {
    float preferred = axis == RectAxis::Horizontal ? PreferredWidth() : PreferredHeight();
    return {.min = 0, .preferred = preferred, .flexible = -1};
}

std::shared_ptr<Texture2D> Text::MainTexture() const {
    // Once a mesh is built, its own atlas texture is used, because the mesh's texture coordinates
    // belong to that one; the shared atlas serves until then.
    return m_builtTexture ? m_builtTexture : GlyphAtlas::Shared().Texture();
}

const Material& Text::MaterialForDrawing(const Material& base) {
    const Material& chosen = Graphic::MaterialForDrawing(base);
    std::shared_ptr<Texture2D> texture = MainTexture();
    // The copy is kept while source material, source revision and texture all match. Making a new
    // one destroys the old, so a reference returned earlier must not be kept across calls.
    if (!m_atlasMaterial || chosen.InstanceId() != m_atlasMaterialSourceId ||
        chosen.Revision() != m_atlasMaterialSourceRevision || texture != m_atlasMaterialTexture) {
        m_atlasMaterial = std::make_unique<Material>(chosen.Name(), chosen);
        m_atlasMaterialSourceId = chosen.InstanceId();
        m_atlasMaterialSourceRevision = chosen.Revision();
        m_atlasMaterialTexture = std::move(texture);
    }
    return *m_atlasMaterial;
}

void Text::FillMesh(MeshBuilder& builder) {
    const RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    TextGenerationSettings settings = GenerationSettings(rect->Size());
    m_drawing.Populate(m_text, settings);
    // Read after Populate, since laying out the text can add glyphs to the atlas and so change its
    // texture and revision.
    m_builtTexture = m_drawing.AtlasTexture();
    m_builtRevision = m_drawing.AtlasRevision();
    m_builtPixelsPerUnit = settings.scaleFactor;
    const std::vector<MeshVertex>& vertices = m_drawing.Vertices();
    float unitsPerPixel = 1 / settings.scaleFactor;
    // Vertices come four to a quad, so their count must be a multiple of four.
    for (size_t i = 0; i < vertices.size(); i += 4) {
        int first = builder.VertexCount();
        for (size_t k = i; k < i + 4; ++k) {
            MeshVertex vertex = vertices[k];
            // At a scale factor of 2, a vertex at 30 pixels lands at 15 units.
            vertex.position = {vertex.position.x * unitsPerPixel, vertex.position.y * unitsPerPixel,
                               0};
            builder.AddVertex(vertex);
        }
        // Two triangles share the diagonal: with first at 8 they are 8, 9, 10 and 10, 11, 8.
        builder.AddTriangle(first, first + 1, first + 2);
        builder.AddTriangle(first + 2, first + 3, first);
    }
}

bool Text::FillInputsChanged() const {
    // True before the first fill as well, because m_builtPixelsPerUnit starts at 0 and
    // PixelsPerUnit is always above 0.
    return m_builtRevision != GlyphAtlas::Shared().Revision() ||
           m_builtPixelsPerUnit != PixelsPerUnit();
}

}  // namespace engine
