#pragma once

// The parsed form of object trees shared by object templates and scene assets. Internal to
// engine/assets.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/core/object.h"

namespace engine {
class Scene;
}

namespace engine::detail {

// References in `settings` are rewritten to indices: {"$ref": slot}, {"$asset": index into
// assets}, {"$external": index into externals}.
struct TemplateComponent {
    const ComponentType* type = nullptr;
    int slot = -1;
    Json settings = Json::object();
};

struct TemplateNode {
    std::string name;
    bool active = true;
    int layer = 0;
    int slot = -1;
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;
};

struct TemplateTree {
    std::vector<TemplateNode> roots;
    int slotCount = 0;
    std::vector<std::shared_ptr<Object>> assets;
    // Objects outside a copied live tree that its settings refer to.
    std::vector<Ref<Object>> externals;

    TemplateTree() = default;
    TemplateTree(TemplateTree&&) = default;
    TemplateTree& operator=(TemplateTree&&) = default;
    // Releases the assets without recursion: a chain of templates, each keeping the next alive,
    // would otherwise take a few stack frames a link to release.
    ~TemplateTree();
};

// Parses a template document ({"root": node}) or a scene document ({"roots": [nodes]}). Throws
// FormatError starting with `what`, naming the object and the problem (an unknown component type,
// a reference to an id that does not exist, an asset the resolver does not have, ...).
TemplateTree ParseTemplateTree(const Json& document, bool scene, std::string_view what,
                               const AssetResolver& resolver, const ComponentRegistry& registry);

// Copies a live object and its descendants with every component's settings. Throws
// ArgumentError for a component whose type is not registered.
TemplateTree SnapshotTree(const GameObject& original, const ComponentRegistry& registry);

// Creates the objects of the trees in `scene` (or below `parent`), adds their components and
// applies the settings. The roots stay inactive, so no Awake has run yet; ActivateRoots finishes.
// On failure every object made is destroyed again and the error (FormatError) is rethrown.
std::vector<GameObject*> BuildTree(const TemplateTree& tree, Scene* scene, Transform* parent,
                                   std::string_view what);
void ActivateRoots(const TemplateTree& tree, const std::vector<GameObject*>& roots);

}  // namespace engine::detail
