#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_source.h"
#include "engine/ui/text_generator.h"

namespace engine {

// A text on the canvas: UTF-8, laid out by a TextGenerator in its rectangle (one quad per code
// point, markup included when rich text is on) and drawn from the shared glyph atlas in its
// colour. Without a font of its own it draws with the fallback fonts. Glyphs are rendered at
// PixelsPerUnit pixels per unit, so they stay sharp on a scaled canvas. As a layout source it
// would like its preferred width and height, and a change of what it shows marks its layout.
class Text : public Graphic, public LayoutSource {
  public:
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 1000;

    Text();

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text);

    // Null: the fallback fonts alone.
    const std::shared_ptr<Font>& GetFont() const { return m_font; }
    void SetFont(std::shared_ptr<Font> font);

    int FontSize() const { return m_fontSize; }
    // Throws ArgumentError outside kMinFontSize..kMaxFontSize.
    void SetFontSize(int size);

    FontStyle Style() const { return m_style; }
    void SetStyle(FontStyle style);

    ContentAlignment Alignment() const { return m_alignment; }
    void SetAlignment(ContentAlignment alignment);

    float LineSpacing() const { return m_lineSpacing; }
    // Throws ArgumentError for a spacing that is not a finite number.
    void SetLineSpacing(float spacing);

    bool RichText() const { return m_richText; }
    void SetRichText(bool richText);

    HorizontalOverflow GetHorizontalOverflow() const { return m_horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalOverflow overflow);
    VerticalOverflow GetVerticalOverflow() const { return m_verticalOverflow; }
    void SetVerticalOverflow(VerticalOverflow overflow);

    // Pixels per unit of the canvas it is drawn on (its scale factor), 1 without one.
    float PixelsPerUnit() const;
    // Its settings for laying out in a rectangle of `extents` units, with its pivot.
    TextGenerationSettings GenerationSettings(Vector2 extents) const;
    // What fills its mesh, and a second generator for measuring, so that measuring never
    // disturbs what is drawn.
    TextGenerator& DrawingGenerator() { return m_drawing; }
    TextGenerator& LayoutGenerator() { return m_layout; }
    // The width of its text without wrapping, and its height wrapped at its rectangle's width,
    // in units.
    float PreferredWidth() const;
    float PreferredHeight() const;
    LayoutSizes SizesAlong(RectAxis axis) const override;

    std::shared_ptr<Texture2D> MainTexture() const override;
    const Material& MaterialForDrawing(const Material& base) override;

  protected:
    // Lays out m_text in the rectangle: its vertices, divided by PixelsPerUnit, and their quads.
    void FillMesh(MeshBuilder& builder) override;
    bool FillInputsChanged() const override;
    void OnEnable() override;
    void OnDisable() override;

    // What the fill lays out. A subclass may put another text here while it fills its mesh and
    // put the assigned one back afterwards.
    std::string m_text;

  private:
    void Changed();

    std::shared_ptr<Font> m_font;
    int m_fontSize = 14;
    FontStyle m_style = FontStyle::Normal;
    ContentAlignment m_alignment = ContentAlignment::TopLeft;
    float m_lineSpacing = 1;
    bool m_richText = true;
    HorizontalOverflow m_horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow m_verticalOverflow = VerticalOverflow::Truncate;
    TextGenerator m_drawing;
    mutable TextGenerator m_layout;  // measuring leaves the text as it is
    // The atlas texture and revision the mesh was built against, and the scale it was built at.
    std::shared_ptr<Texture2D> m_builtTexture;
    std::uint64_t m_builtRevision = 0;
    float m_builtPixelsPerUnit = 0;
    // The chosen material with the atlas texture it was copied for: a new copy when either
    // changes, so that the drawing picks up a grown atlas in the frame it grew.
    std::unique_ptr<Material> m_atlasMaterial;
    int m_atlasMaterialSourceId = 0;
    std::uint64_t m_atlasMaterialSourceRevision = 0;
    std::shared_ptr<Texture2D> m_atlasMaterialTexture;
};

}  // namespace engine
