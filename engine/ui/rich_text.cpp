/*
 * Turns text with inline tags into one styled record per code point, so indexes into the result
 * match indexes into the decoded text. FindTags first collects the tags that can be read and drops
 * those without a partner; StyleText then walks the text once, changing the current style at each
 * remaining tag and giving its characters the Markup role. Anything that fails to parse stays
 * ordinary text. DecodeUtf8 produces the code points this works on, and ParseTextColor reads the
 * values of colour tags.
 */
#include "engine/ui/rich_text.h"

#include <array>
#include <charconv>
#include <utility>

namespace engine {
namespace {

enum class TagKind { Bold, Italic, Size, Color, Quad };

// `valid` starts false and is set once an opening and a closing tag have found each other, or at
// once for a quad, which stands alone. `value` is filled for opening size tags and for quads,
// `color` for opening colour tags.
struct Tag {
    size_t begin = 0, end = 0;  // code points [begin, end), "<" to ">"
    TagKind kind = TagKind::Bold;
    bool closing = false;
    bool valid = false;
    float value = 0;  // size, or quad size
    float quadWidth = 1;
    Color32 color{};
};

// The whole text must be a number above 0 and at most 100000, so "12px", "0" and "-3" are refused.
// The negated comparison also catches NaN, and the upper limit catches infinity.
std::optional<float> ParseNumber(std::string_view text) {
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
        value > 100000) {
        return std::nullopt;
    }
    return value;
}

// Strips one matching pair of quotes. The length check keeps a lone quote from counting as both
// ends; mismatched quotes stay and make the value fail to parse later.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The attributes of a quad tag: size is needed, width may be left out, the rest is not read.
bool ReadQuad(std::string_view attributes, Tag& tag) {
    std::optional<float> size;
    float width = 1;
    while (!attributes.empty()) {
        size_t start = attributes.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        attributes.remove_prefix(start);
        // Items end at a space, even inside quotes. The last item has no space after it, so the
        // rest of the text is consumed and the loop ends.
        size_t stop = attributes.find(' ');
        std::string_view item = attributes.substr(0, stop);
        attributes.remove_prefix(stop == std::string_view::npos ? attributes.size() : stop);
        // A self-closing slash may stand alone or be attached to the last value: "size=20 /" and
        // "size=20/" both give 20.
        if (item == "/") {
            continue;
        }
        if (item.ends_with('/')) {
            item.remove_suffix(1);
        }
        size_t equals = item.find('=');
        // One item without "=" refuses the whole tag, which then shows as text. Unknown keys are
        // accepted and ignored, and a repeated key takes its last value.
        if (equals == std::string_view::npos) {
            return false;
        }
        std::string_view key = item.substr(0, equals);
        std::string_view value = Unquote(item.substr(equals + 1));
        if (key == "size") {
            size = ParseNumber(value);
            if (!size) {
                return false;
            }
        } else if (key == "width") {
            auto parsed = ParseNumber(value);
            if (!parsed) {
                return false;
            }
            width = *parsed;
        }
    }
    if (!size) {
        return false;
    }
    tag.value = *size;
    tag.quadWidth = width;
    return true;
}

// Reads what stands between "<" and ">"; false for anything that is no tag.
bool ReadTag(std::string_view body, Tag& tag) {
    if (body.starts_with('/')) {
        tag.closing = true;
        body.remove_prefix(1);
        // Quad is absent because it has no closing form, so "</quad>" stays text. Names must match
        // exactly, including case and spaces.
        constexpr std::array<std::pair<std::string_view, TagKind>, 4> kClosing{
            {{"b", TagKind::Bold},
             {"i", TagKind::Italic},
             {"size", TagKind::Size},
             {"color", TagKind::Color}}};
        for (const auto& [name, kind] : kClosing) {
            if (body == name) {
                tag.kind = kind;
                return true;
            }
        }
        return false;
    }
    if (body == "b" || body == "i") {
        tag.kind = body == "b" ? TagKind::Bold : TagKind::Italic;
        return true;
    }
    if (body.starts_with("size=")) {
        tag.kind = TagKind::Size;
        auto size = ParseNumber(Unquote(body.substr(5)));
        tag.value = size.value_or(0);
        return size.has_value();
    }
    if (body.starts_with("color=")) {
        tag.kind = TagKind::Color;
        auto color = ParseTextColor(Unquote(body.substr(6)));
        tag.color = color.value_or(Color32{});
        return color.has_value();
    }
    if (body.starts_with("quad ")) {
        tag.kind = TagKind::Quad;
        return ReadQuad(body.substr(5), tag);
    }
    return false;
}

// Returns the tags in text order, without overlap, which StyleText needs to go through them with a
// single index. In "<b>x" the tag has no partner, so it is removed and all four characters are
// displayed.
std::vector<Tag> FindTags(std::u32string_view text) {
    std::vector<Tag> tags;
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'<') {
            continue;
        }
        // If another "<" comes before the next ">", this one is plain text and the later one gets
        // its own chance: in "a<b<b>x</b>" the tag begins at the second "<".
        size_t close = text.find_first_of(U"<>", i + 1);
        if (close == std::u32string_view::npos || text[close] == U'<') {
            continue;
        }
        std::string body;
        for (size_t k = i + 1; k < close; ++k) {
            // Non-ASCII characters only ever appear in a quad's name, which is not read.
            body.push_back(text[k] < 0x80 ? static_cast<char>(text[k]) : '?');
        }
        Tag tag;
        tag.begin = i;
        tag.end = close + 1;
        if (!ReadTag(body, tag)) {
            continue;
        }
        if (tag.kind == TagKind::Quad) {
            tag.valid = true;
        } else if (!tag.closing) {
            // Holds the position this tag takes when it is pushed below. Indexes are used because
            // pointers would not survive the vector growing.
            open.push_back(tags.size());
        } else {
            // Searches from the innermost opening tag outward for the same kind, so crossed tags
            // still pair: in "<b><i>x</b></i>" both pairs are valid. An unmatched closing tag
            // stays invalid.
            for (size_t k = open.size(); k-- > 0;) {
                Tag& opening = tags[open[k]];
                if (opening.kind == tag.kind) {
                    opening.valid = tag.valid = true;
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                    break;
                }
            }
        }
        tags.push_back(tag);
        i = close;
    }
    // Removed only now, since erasing earlier would shift the positions held in `open`.
    std::erase_if(tags, [](const Tag& tag) { return !tag.valid; });
    return tags;
}

}  // namespace

// Never fails: a malformed sequence costs one U+FFFD and one byte, and decoding resumes at the
// next byte. The bytes E2 82 AC go through 0x2 and 0x82 to 0x20AC.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // The length is checked against the end first, so the loop below cannot read past a
        // sequence that is cut short.
        bool good = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; good && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            good = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are malformed too.
        constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
        if (good && length > 1 &&
            (code < kLeast[static_cast<size_t>(length)] || code > 0x10FFFF ||
             (code >= 0xD800 && code <= 0xDFFF))) {
            good = false;
        }
        if (!good) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<size_t>(length);
    }
    return out;
}

// Accepts the listed names, in lower case only, or "#" with six or eight hex digits; anything else
// is empty.
std::optional<Color32> ParseTextColor(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, Color32>, 22> kNames{{
        {"black", {0, 0, 0, 255}},        {"blue", {0, 0, 255, 255}},
        {"brown", {165, 42, 42, 255}},    {"cyan", {0, 255, 255, 255}},
        {"darkblue", {0, 0, 160, 255}},   {"fuchsia", {255, 0, 255, 255}},
        {"green", {0, 128, 0, 255}},      {"grey", {128, 128, 128, 255}},
        {"gray", {128, 128, 128, 255}},   {"lightblue", {173, 216, 230, 255}},
        {"lime", {0, 255, 0, 255}},       {"magenta", {255, 0, 255, 255}},
        {"maroon", {128, 0, 0, 255}},     {"navy", {0, 0, 128, 255}},
        {"olive", {128, 128, 0, 255}},    {"orange", {255, 165, 0, 255}},
        {"purple", {128, 0, 128, 255}},   {"red", {255, 0, 0, 255}},
        {"silver", {192, 192, 192, 255}}, {"teal", {0, 128, 128, 255}},
        {"white", {255, 255, 255, 255}},  {"yellow", {255, 255, 0, 255}},
    }};
    for (const auto& [name, color] : kNames) {
        if (text == name) {
            return color;
        }
    }
    if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    // Alpha starts opaque because six digits fill three channels: "#ff8000" gives 255, 128, 0,
    // 255.
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (size_t k = 0; k * 2 + 1 < text.size(); ++k) {
        const char* from = text.data() + 1 + k * 2;
        auto [end, error] = std::from_chars(from, from + 2, channels[k], 16);
        // A pair such as "f-" stops after one digit without an error, so the end position has to
        // be checked as well.
        if (error != std::errc() || end != from + 2) {
            return std::nullopt;
        }
    }
    return Color32{channels[0], channels[1], channels[2], channels[3]};
}

// The result has exactly as many entries as `text`, tags included. With richText off there are no
// tags and every character gets the base style.
std::vector<StyledChar> StyleText(std::u32string_view text, const TextStyleBase& base,
                                  bool richText) {
    std::vector<StyledChar> chars(text.size());
    std::vector<Tag> tags = richText ? FindTags(text) : std::vector<Tag>{};
    // Counters rather than flags, so nested tags work and a bold base stays bold: "<b>x</b>" takes
    // the count from 2 back to 1.
    int bold = base.bold ? 1 : 0, italic = base.italic ? 1 : 0;
    // The base values at the bottom are never popped, because each closing tag kept by FindTags
    // has an earlier opening tag of its kind. back() therefore has something to read.
    std::vector<float> sizes{base.size};
    std::vector<Color32> colors{base.color};
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        StyledChar& out = chars[i];
        out.codePoint = text[i];
        if (next < tags.size() && tags[next].begin == i) {
            const Tag& tag = tags[next];
            switch (tag.kind) {
                case TagKind::Bold:
                    bold += tag.closing ? -1 : 1;
                    break;
                case TagKind::Italic:
                    italic += tag.closing ? -1 : 1;
                    break;
                case TagKind::Size:
                    tag.closing ? sizes.pop_back() : sizes.push_back(tag.value);
                    break;
                case TagKind::Color:
                    tag.closing ? colors.pop_back() : colors.push_back(tag.color);
                    break;
                case TagKind::Quad:
                    break;
            }
            // The style has already been changed, so an opening tag's characters carry the new
            // style and a closing tag's the restored one.
            for (size_t k = tag.begin; k < tag.end; ++k) {
                chars[k].codePoint = text[k];
                chars[k].role = CharRole::Markup;
                chars[k].bold = bold > 0;
                chars[k].italic = italic > 0;
                chars[k].size = sizes.back();
                chars[k].color = colors.back();
            }
            // The quad's "<" becomes the placeholder and the rest of the tag stays markup. Its
            // size applies to that one entry and is not pushed, so the following text keeps its
            // own.
            if (tag.kind == TagKind::Quad) {
                out.role = CharRole::QuadPlaceholder;
                out.size = tag.value;
                out.quadWidth = tag.quadWidth;
            }
            // The loop's increment then lands on the first character after the tag.
            i = tag.end - 1;
            ++next;
            continue;
        }
        out.bold = bold > 0;
        out.italic = italic > 0;
        out.size = sizes.back();
        out.color = colors.back();
    }
    return chars;
}

}  // namespace engine
