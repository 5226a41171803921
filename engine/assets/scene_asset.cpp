/*
 * Wraps parsed scene data in a SceneAsset: FromJson parses the text and hands the document to
 * FromDocument, which builds the tree.
 */
#include "engine/assets/scene_asset.h"

namespace engine {

SceneAsset::SceneAsset(std::string name, detail::TemplateTree tree)
    : Object(std::move(name)), m_tree(std::move(tree)) {}

std::shared_ptr<SceneAsset> SceneAsset::FromJson(std::string name, std::string_view json,
                                                 const AssetResolver& resolver) {
    // Built first because name is moved from in the same call that passes this text to ParseJson.
    std::string what = "scene '" + name + "'";
    return FromDocument(std::move(name), ParseJson(json, what), resolver);
}

std::shared_ptr<SceneAsset> SceneAsset::FromDocument(std::string name, const Json& json,
                                                     const AssetResolver& resolver) {
    auto tree = detail::ParseTemplateTree(json, true, "scene '" + name + "'", resolver,
                                          ComponentRegistry::Global());
    return std::make_shared<SceneAsset>(std::move(name), std::move(tree));
}

}  // namespace engine
