#pragma once

// A small skeleton for tests and benchmarks: a body with an arm (a mesh) and a head on one
// atlas page drawn in code.
//
// Setup pose in pixels (100 pixels a unit): the body fills x -10..10, y 20..60 in red; the arm
// fills x 10..34, y 46..54 in green; the head fills x -8..8, y 72..88 in blue. "wave" turns the
// arm from 0 to 90 degrees over one second; "walk" moves the body 10 pixels right and back over
// two seconds and shows "hand" (yellow) in the head slot from second 1. The skin "alt" shows the
// yellow region as its "head".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/skeleton/skeleton_asset.h"

namespace skeleton_test {

inline constexpr engine::Color32 kRed{255, 0, 0, 255};
inline constexpr engine::Color32 kGreen{0, 255, 0, 255};
inline constexpr engine::Color32 kBlue{0, 0, 255, 255};
inline constexpr engine::Color32 kYellow{255, 255, 0, 255};
inline constexpr engine::Color32 kNone{0, 0, 0, 0};

inline constexpr std::string_view kSkeletonJson = R"({
  "pixelsPerUnit": 100,
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "y": 20},
    {"name": "arm", "parent": "body", "x": 10, "y": 30},
    {"name": "head", "parent": "body", "y": 60}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "arm"},
    {"name": "head", "bone": "head", "attachment": "head"}
  ],
  "skins": {
    "default": {
      "body": {"body": {"type": "region", "y": 20, "width": 20, "height": 40}},
      "arm": {"arm": {"type": "mesh", "vertices": [0, -4, 0, 4, 24, 4, 24, -4],
                      "uvs": [0, 0, 0, 1, 1, 1, 1, 0], "triangles": [0, 1, 2, 2, 3, 0]}},
      "head": {"head": {}, "hand": {"width": 16, "height": 16}}
    },
    "alt": {
      "head": {"head": {"region": "hand", "width": 16, "height": 16}}
    }
  },
  "animations": {
    "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
    "walk": {
      "bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 10, "y": 0},
                                       {"time": 2, "x": 0, "y": 0}]}},
      "slots": {"head": {"attachment": [{"time": 0, "name": "head"}, {"time": 1, "name": "hand"}]}}
    }
  }
})";

// Regions on a 64 x 64 page: body 16 x 32 at (0, 0), arm 24 x 8 at (16, 0), head 16 x 16 at
// (0, 32), hand 8 x 8 at (40, 0).
inline constexpr std::string_view kAtlasJson = R"({
  "pages": ["hero"],
  "regions": [
    {"name": "body", "page": 0, "x": 0, "y": 0, "width": 16, "height": 32},
    {"name": "arm", "page": 0, "x": 16, "y": 0, "width": 24, "height": 8},
    {"name": "head", "page": 0, "x": 0, "y": 32, "width": 16, "height": 16},
    {"name": "hand", "page": 0, "x": 40, "y": 0, "width": 8, "height": 8}
  ]
})";

inline void FillRect(engine::Texture2D& texture, int x, int y, int width, int height,
                     engine::Color32 color) {
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            texture.SetPixel(column, row, color);
        }
    }
}

inline std::shared_ptr<engine::Texture2D> MakePage() {
    auto page = std::make_shared<engine::Texture2D>("hero", 64, 64);
    FillRect(*page, 0, 0, 16, 32, kRed);
    FillRect(*page, 16, 0, 24, 8, kGreen);
    FillRect(*page, 0, 32, 16, 16, kBlue);
    FillRect(*page, 40, 0, 8, 8, kYellow);
    return page;
}

inline engine::AssetResolver PageResolver(std::shared_ptr<engine::Texture2D> page) {
    return
        [page](std::string_view name, engine::AssetType type) -> std::shared_ptr<engine::Object> {
            if (type == engine::AssetType::Texture2D && name == page->Name()) {
                return page;
            }
            return nullptr;
        };
}

inline std::shared_ptr<engine::SkeletonAsset> LoadSkeleton(std::string_view skeleton,
                                                           std::string_view atlas = kAtlasJson) {
    return engine::SkeletonAsset::FromJson("hero", engine::ParseJson(skeleton, "skeleton"),
                                           engine::ParseJson(atlas, "atlas"),
                                           PageResolver(MakePage()));
}

inline std::shared_ptr<engine::SkeletonAsset> LoadSample() {
    return LoadSkeleton(kSkeletonJson);
}

}  // namespace skeleton_test
