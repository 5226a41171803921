#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"
#include "engine/assets/template_tree.h"
#include "engine/core/object.h"

namespace engine {

// A scene's content: its root objects, described like an object template (see
// docs/object-template-format.md) with "roots" instead of "root". Loaded into the engine's
// scenes by SceneLoader.
class SceneAsset : public Object {
  public:
    // Throws FormatError as ObjectTemplate::FromJson does.
    static std::shared_ptr<SceneAsset> FromJson(std::string name, std::string_view json,
                                                const AssetResolver& resolver = {});
    static std::shared_ptr<SceneAsset> FromDocument(std::string name, const Json& json,
                                                    const AssetResolver& resolver = {});

    SceneAsset(std::string name, detail::TemplateTree tree);

    size_t RootCount() const { return m_tree.roots.size(); }
    const detail::TemplateTree& Tree() const { return m_tree; }

  private:
    detail::TemplateTree m_tree;
};

}  // namespace engine
