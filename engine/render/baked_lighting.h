#pragma once

#include <memory>
#include <vector>

namespace engine {

class Texture2D;

// One baked light map of a scene: its colour, its dominant light direction and its shadow mask;
// any may be missing.
struct BakedLightMap {
    std::shared_ptr<Texture2D> color;
    std::shared_ptr<Texture2D> direction;
    std::shared_ptr<Texture2D> shadowMask;
};

// Whether the scene's light maps carry a direction texture beside the colour one.
enum class LightMapMode { ColorOnly, ColorAndDirection };

// The baked lighting of the running engine: the list of light maps renderers point into by their
// lightmap index, and the lightmap mode. Starts empty (ColorAndDirection) with every engine. Main
// thread only.
class BakedLighting {
  public:
    static const std::vector<BakedLightMap>& LightMaps();
    static void SetLightMaps(std::vector<BakedLightMap> lightMaps);
    // The entry at `index`, or null when there is none.
    static const BakedLightMap* Find(int index);
    static LightMapMode Mode();
    static void SetMode(LightMapMode mode);
};

}  // namespace engine
