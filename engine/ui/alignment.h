#pragma once

namespace engine {

// Where content smaller than its rectangle sits in it: a text's lines, a layout's children.
enum class ContentAlignment {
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

}  // namespace engine
