#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"
#include "engine/assets/template_tree.h"
#include "engine/core/object.h"

namespace engine {

class GameObject;
class Transform;

// A description of an object tree (names, active flags, layers, components with their settings,
// references inside the tree and to assets), instantiated with `Instantiate`. The JSON form is
// described in docs/object-template-format.md.
class ObjectTemplate : public Object {
  public:
    // Parses a template document; `resolver` supplies the assets it refers to. Throws FormatError
    // naming the template, the object and the problem (for example an unknown component type).
    static std::shared_ptr<ObjectTemplate> FromJson(std::string name, std::string_view json,
                                                    const AssetResolver& resolver = {});
    static std::shared_ptr<ObjectTemplate> FromDocument(std::string name, const Json& json,
                                                        const AssetResolver& resolver = {});
    // The tree of a live object as it is now, with every component's settings. Throws
    // ArgumentError naming a component whose type is not registered.
    static std::shared_ptr<ObjectTemplate> FromGameObject(const GameObject& original);

    ObjectTemplate(std::string name, detail::TemplateTree tree);

    const std::string& RootName() const;
    // The assets its settings refer to, which it keeps alive.
    const std::vector<std::shared_ptr<Object>>& Assets() const { return m_tree.assets; }
    const detail::TemplateTree& Tree() const { return m_tree; }

  private:
    detail::TemplateTree m_tree;
};

// Creates the template's tree as a new root of the active scene, or below `parent` with the
// template's local transform values. The root is named after the template's root with "(Clone)"
// appended. Settings are applied before the objects become active, so Awake and OnEnable see
// them. Throws MissingReferenceError for a destroyed template, FormatError for settings a
// component refuses (then nothing of the tree remains).
GameObject* Instantiate(const ObjectTemplate& original, Transform* parent = nullptr);

// Copies a live object with its descendants and every component's settings, the same way.
// References inside the copied tree point to the copies; references to objects outside it and
// to assets stay as they are. Every component's type must be registered (ArgumentError
// otherwise, before anything is created): a copy that silently lacked a component would be
// worse than none.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

}  // namespace engine
