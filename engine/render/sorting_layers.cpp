/*
 * Keeps one program-wide list, created on first use, in which a name's position is its drawing
 * order.
 */
#include "engine/render/sorting_layers.h"

#include <algorithm>

namespace engine {
namespace {

std::vector<std::string>& Layers() {
    static std::vector<std::string> layers{"Default", "Front"};
    return layers;
}

}  // namespace

const std::vector<std::string>& SortingLayers::Names() {
    return Layers();
}

void SortingLayers::Add(std::string_view name) {
    // IndexOf gives 0 both for "Default" and for unlisted names, so the second test keeps
    // "Default" from being added twice.
    if (IndexOf(name) == 0 && name != "Default") {
        Layers().emplace_back(name);
    }
}

int SortingLayers::IndexOf(std::string_view name) {
    const std::vector<std::string>& layers = Layers();
    auto found = std::find(layers.begin(), layers.end(), name);
    return found == layers.end() ? 0 : static_cast<int>(found - layers.begin());
}

void SortingLayers::Reset() {
    Layers() = {"Default", "Front"};
}

}  // namespace engine
