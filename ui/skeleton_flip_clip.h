#pragma once

namespace Tessel {

// The settings of one clip of a timeline that mirrors a skeleton: data only.
struct SkeletonFlipClip {
    bool flipX = false;
    bool flipY = false;
};

}  // namespace Tessel
