#pragma once

namespace Tessel {

// The axis a pager works along.
enum class ScrollDir {
    Horizontal = 0,
    Vertical = 1,
};

}  // namespace Tessel
