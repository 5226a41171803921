#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

// Where the lines sit in the text's rectangle.
enum class TextAlignment {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
};

// A text on the canvas: UTF-8, one colour, one size, an alignment, and whether markup tags are
// read as rich text. Shown while its object is active; glyphs come with the font support.
class Text : public Behaviour {
  public:
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 1000;

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }

    Color GetColor() const { return m_color; }
    void SetColor(Color color) { m_color = color; }

    int FontSize() const { return m_fontSize; }
    // Throws ArgumentError outside kMinFontSize..kMaxFontSize.
    void SetFontSize(int size);

    TextAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TextAlignment alignment) { m_alignment = alignment; }

    bool RichText() const { return m_richText; }
    void SetRichText(bool richText) { m_richText = richText; }

  private:
    std::string m_text;
    Color m_color = Color::Black();
    int m_fontSize = 14;
    TextAlignment m_alignment = TextAlignment::TopLeft;
    bool m_richText = true;
};

}  // namespace engine
