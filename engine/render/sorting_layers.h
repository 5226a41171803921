#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The named sorting layers, drawn in the order they are listed: "Default" first, then "Front",
// then the layers added. Renderers and canvases name their layer; a name that is not listed sorts
// as "Default". Main thread only.
class SortingLayers {
  public:
    static const std::vector<std::string>& Names();
    // Appends a layer drawn after the others; a listed name stays where it is.
    static void Add(std::string_view name);
    // The layer's place in the drawing order (0 for "Default" and for unlisted names).
    static int IndexOf(std::string_view name);
    // Back to "Default" and "Front" alone.
    static void Reset();
};

}  // namespace engine
