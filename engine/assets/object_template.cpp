/*
 * Turns a JSON document or a live object into a tree description and builds new objects from it.
 * Both ways of instantiating meet in one helper, which builds the tree, renames its root and only
 * then activates it. A template's description is only read, so it serves many instances, while
 * copying a live object makes a description for that one call.
 */
#include "engine/assets/object_template.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace engine {
namespace {

GameObject* InstantiateTree(const detail::TemplateTree& tree, Transform* parent,
                            std::string_view what) {
    // BuildTree gets either a scene or a parent, not both; with a parent the active scene is not
    // looked up.
    Scene* scene = parent ? nullptr : &Scenes::Active();
    auto roots = detail::BuildTree(tree, scene, parent, what);
    GameObject* root = roots.front();
    root->SetName(root->Name() + "(Clone)");
    // Last, so code that runs on activation sees the root's final name.
    detail::ActivateRoots(tree, roots);
    return root;
}

}  // namespace

ObjectTemplate::ObjectTemplate(std::string name, detail::TemplateTree tree)
    : Object(std::move(name)), m_tree(std::move(tree)) {}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromJson(std::string name, std::string_view json,
                                                         const AssetResolver& resolver) {
    // Built before `name` is moved from, since the order in which the arguments below are
    // evaluated is not fixed.
    std::string what = "template '" + name + "'";
    return FromDocument(std::move(name), ParseJson(json, what), resolver);
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromDocument(std::string name, const Json& json,
                                                             const AssetResolver& resolver) {
    auto tree = detail::ParseTemplateTree(json, false, "template '" + name + "'", resolver,
                                          ComponentRegistry::Global());
    return std::make_shared<ObjectTemplate>(std::move(name), std::move(tree));
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromGameObject(const GameObject& original) {
    auto tree = detail::SnapshotTree(original, ComponentRegistry::Global());
    return std::make_shared<ObjectTemplate>(original.Name(), std::move(tree));
}

const std::string& ObjectTemplate::RootName() const {
    // Needs a tree with at least one root.
    return m_tree.roots.front().name;
}

GameObject* Instantiate(const ObjectTemplate& original, Transform* parent) {
    if (original.IsDestroyed()) {
        throw MissingReferenceError("Instantiate: template '" + original.Name() +
                                    "' has been destroyed");
    }
    return InstantiateTree(original.Tree(), parent, "template '" + original.Name() + "'");
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    // The snapshot is complete before anything is built, so even with the original as `parent` the
    // copy does not contain itself.
    auto tree = detail::SnapshotTree(original, ComponentRegistry::Global());
    return InstantiateTree(tree, parent, "copy of '" + original.Name() + "'");
}

}  // namespace engine
