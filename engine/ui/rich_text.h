#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/texture2d.h"

namespace engine {

// What a code point of a text is to the layout: a glyph (letters, spaces and line breaks
// alike), a character of a markup tag, which lays out as nothing, or the "<" of a quad tag,
// which carries the tag's placeholder.
enum class CharRole : std::uint8_t { Glyph, Markup, QuadPlaceholder };

// One code point with the style the markup gives it.
struct StyledChar {
    char32_t codePoint = 0;
    CharRole role = CharRole::Glyph;
    bool bold = false;
    bool italic = false;
    // The font size in units; for a placeholder the quad's size (its height).
    float size = 0;
    Color32 color{};
    // A placeholder's width as a multiple of its size.
    float quadWidth = 0;
};

// The style of a text before any tag.
struct TextStyleBase {
    float size = 14;
    Color32 color{0, 0, 0, 255};
    bool bold = false;
    bool italic = false;
};

// UTF-8 to code points; every byte of a malformed sequence becomes one U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// The code points of `text` with their styles. With `richText`, these tags are markup:
//   <b>...</b>, <i>...</i>             bold, italic
//   <size=N>...</size>                 font size N units (N > 0, decimals allowed)
//   <color=C>...</color>               C a colour name (ParseTextColor) or #rrggbb or #rrggbbaa
//   <quad name=X size=N width=W />     a placeholder N units high and N * W wide (W defaults
//                                      to 1); attributes in any order, values may be quoted
// An opening tag is markup only with a closing tag of its name after it (the nearest one still
// open pairs with it); a closing tag without an opening one, an unclosed or unknown tag, or one
// whose value does not read is shown as the text it is.
std::vector<StyledChar> StyleText(std::u32string_view text, const TextStyleBase& base,
                                  bool richText);

// black, blue, brown, cyan, darkblue, fuchsia, green, grey (gray), lightblue, lime, magenta,
// maroon, navy, olive, orange, purple, red, silver, teal, white, yellow; or #rrggbb[aa] (hex
// digits of either case).
std::optional<Color32> ParseTextColor(std::string_view text);

}  // namespace engine
