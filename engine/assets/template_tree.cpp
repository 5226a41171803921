/*
 * Moves object trees between JSON documents, live objects and the TemplateTree that stands between
 * them. Parser makes a tree from a document, Snapshot makes one from a live object, and Builder
 * creates live objects from either. Component settings stay JSON in the tree, but their references
 * become indices into the slots, the assets or the externals, which TreeReader looks up during a
 * build. Each of the three first numbers or creates everything and then connects it, so references
 * may point in any direction.
 */
#include "engine/assets/template_tree.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace engine::detail {
namespace {

constexpr int kMaxLayer = 31;

// The demangled name is allocated with malloc, so it is freed once copied. If demangling fails,
// the raw type name is returned instead.
std::string Demangle(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

// Lists components depth first, each with the path of its object for error messages: an object
// Icon below UI has the path UI/Icon. The pointers lead into the nodes' own vectors, so no node or
// component may be added or moved while the list is in use.
void CollectComponents(std::vector<TemplateNode>& nodes, const std::string& parentPath,
                       std::vector<std::pair<TemplateComponent*, std::string>>& out) {
    for (auto& node : nodes) {
        std::string path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        for (auto& component : node.components) {
            out.emplace_back(&component, path);
        }
        CollectComponents(node.children, path, out);
    }
}

// Good for one document: Parse moves the finished tree out, while m_ids and m_assets keep their
// entries. The description and the resolver are held by view and by reference, so both must
// outlive the parser.
class Parser {
  public:
    Parser(std::string_view what, const AssetResolver& resolver, const ComponentRegistry& registry)
        : m_what(what), m_resolver(resolver), m_registry(registry) {}

    TemplateTree Parse(const Json& document, bool scene) {
        Require(document.is_object(), "", "the document must be a JSON object");
        const char* rootKey = scene ? "roots" : "root";
        for (const auto& [key, value] : document.items()) {
            Require(key == rootKey, "", "unknown key '" + key + "' (expected '" + rootKey + "')");
        }
        auto root = document.find(rootKey);
        Require(root != document.end(), "", std::string("the document has no '") + rootKey + "'");
        if (scene) {
            Require(root->is_array(), "", "'roots' must be a list of objects");
            for (const auto& node : *root) {
                m_tree.roots.push_back(ParseNode(node, ""));
            }
        } else {
            m_tree.roots.push_back(ParseNode(*root, ""));
        }
        // References may point forward, so they are resolved once every id is known (and the
        // tree has stopped growing, so the components' addresses hold).
        std::vector<std::pair<TemplateComponent*, std::string>> components;
        CollectComponents(m_tree.roots, "", components);
        for (auto& [component, path] : components) {
            try {
                Rewrite(component->settings);
            } catch (const FormatError& error) {
                Fail(path, "settings of " + component->type->name + ": " + error.what());
            }
        }
        return std::move(m_tree);
    }

  private:
    // Builds messages such as "scene 'Main', object 'UI/Icon': problem". An empty part is left out
    // with its separator, so without a description the message starts at the object, and with
    // neither it is the bare problem.
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        std::string message(m_what);
        if (!path.empty()) {
            message += (message.empty() ? "object '" : ", object '") + path + "'";
        }
        throw FormatError(message.empty() ? problem : message + ": " + problem);
    }

    void Require(bool condition, const std::string& path, const std::string& problem) const {
        if (!condition) {
            Fail(path, problem);
        }
    }

    // Gives the next slot number to the owner of an id, or -1 to one without, since nothing in the
    // document can refer to it. Objects and components share one set of ids and one count: an
    // object, its component and its child, each with an id, get 0, 1 and 2. The count goes up only
    // once the id has proved new, so the numbers have no gaps.
    int Claim(const Json& owner, const std::string& path) {
        auto id = owner.find("id");
        if (id == owner.end()) {
            return -1;
        }
        Require(id->is_string() && !id->get_ref<const std::string&>().empty(), path,
                "'id' must be a non-empty string");
        const auto& name = id->get_ref<const std::string&>();
        Require(m_ids.emplace(name, m_tree.slotCount).second, path,
                "the id '" + name + "' is used twice");
        return m_tree.slotCount++;
    }

    // Reads one object and, by recursion, its children. The name is read ahead of the other
    // members so that their errors can give the object's full path; until it is known, errors give
    // the parent's path. A missing name becomes GameObject.
    TemplateNode ParseNode(const Json& json, const std::string& parentPath) {
        Require(json.is_object(), parentPath, "an object must be a JSON object");
        TemplateNode node;
        std::string name = "GameObject";
        if (auto value = json.find("name"); value != json.end()) {
            Require(value->is_string(), parentPath, "'name' must be a string");
            name = value->get<std::string>();
        }
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        node.name = std::move(name);
        for (const auto& [key, value] : json.items()) {
            Require(key == "name" || key == "id" || key == "active" || key == "layer" ||
                        key == "components" || key == "children",
                    path, "unknown key '" + key + "'");
        }
        try {
            node.active = ReadBool(json, "active", true);
            node.layer = ReadInt(json, "layer", 0);
        } catch (const FormatError& error) {
            Fail(path, error.what());
        }
        Require(node.layer >= 0 && node.layer <= kMaxLayer, path,
                "'layer' must be between 0 and " + std::to_string(kMaxLayer));
        node.slot = Claim(json, path);
        if (auto list = json.find("components"); list != json.end()) {
            Require(list->is_array(), path, "'components' must be a list");
            node.components.reserve(list->size());
            for (const auto& entry : *list) {
                node.components.push_back(ParseComponent(entry, path));
                // Tested right after each push, so a transform is accepted only while it is the
                // sole entry. A second transform, or one listed after another component, meets a
                // size of 2 or more and is refused.
                if (node.components.back().type->isTransform) {
                    Require(node.components.size() == 1, path,
                            "the transform (" + node.components.back().type->name +
                                ") must be its first and only transform component");
                }
            }
        }
        if (auto list = json.find("children"); list != json.end()) {
            Require(list->is_array(), path, "'children' must be a list");
            for (const auto& child : *list) {
                node.children.push_back(ParseNode(child, path));
            }
        }
        return node;
    }

    TemplateComponent ParseComponent(const Json& json, const std::string& path) {
        Require(json.is_object(), path, "a component must be a JSON object");
        for (const auto& [key, value] : json.items()) {
            Require(key == "type" || key == "id" || key == "settings", path,
                    "unknown key '" + key + "' in a component");
        }
        auto typeName = json.find("type");
        Require(typeName != json.end() && typeName->is_string(), path,
                "a component needs a 'type' string");
        const auto& name = typeName->get_ref<const std::string&>();
        TemplateComponent component;
        component.type = m_registry.Find(name);
        Require(component.type != nullptr, path, "unknown component type '" + name + "'");
        component.slot = Claim(json, path);
        if (auto settings = json.find("settings"); settings != json.end()) {
            Require(settings->is_object(), path, "the settings of " + name + " must be an object");
            component.settings = *settings;
        }
        return component;
    }

    // Replaces references in place, at any depth, by the indices the tree uses: {"$ref": "icon"}
    // becomes {"$ref": 2} if icon holds slot 2. The marker keys are reserved, so an object
    // carrying one must be a complete reference or the parse fails. Each value must be rewritten
    // only once, because the number put in would fail the string test.
    void Rewrite(Json& value) {
        if (value.is_array()) {
            for (auto& element : value) {
                Rewrite(element);
            }
            return;
        }
        if (!value.is_object()) {
            return;
        }
        if (auto ref = value.find("$ref"); ref != value.end()) {
            if (value.size() != 1 || !ref->is_string()) {
                throw FormatError("a reference must be {\"$ref\": \"<id>\"}");
            }
            auto slot = m_ids.find(ref->get_ref<const std::string&>());
            if (slot == m_ids.end()) {
                throw FormatError("no object or component has the id '" + ref->get<std::string>() +
                                  "'");
            }
            value = Json{{"$ref", slot->second}};
            return;
        }
        if (auto asset = value.find("$asset"); asset != value.end()) {
            auto type = value.find("type");
            if (value.size() != 2 || !asset->is_string() || type == value.end() ||
                !type->is_string()) {
                throw FormatError(
                    "an asset reference must be {\"$asset\": \"<name>\", \"type\": \"<type>\"}");
            }
            // Both strings are copied out before the assignment, which destroys the members they
            // come from. The type is dropped, as the index alone finds the asset.
            value =
                Json{{"$asset", ResolveAsset(asset->get<std::string>(), type->get<std::string>())}};
            return;
        }
        if (value.contains("$external")) {
            throw FormatError("'$external' references exist only in copies of live objects");
        }
        for (auto& [key, member] : value.items()) {
            Rewrite(member);
        }
    }

    // Asks the resolver once for each pair of type and name and gives later uses the same index.
    // The type is part of the key because one name may be wanted as two types: as Texture2D and as
    // Sprite it takes two entries. An empty resolver counts as finding nothing, so any asset
    // reference is then an error.
    int ResolveAsset(const std::string& name, const std::string& typeName) {
        auto type = AssetTypeFromName(typeName);
        if (!type) {
            throw FormatError("unknown asset type '" + typeName + "'");
        }
        std::string key = typeName + "\n" + name;
        if (auto known = m_assets.find(key); known != m_assets.end()) {
            return known->second;
        }
        std::shared_ptr<Object> asset = m_resolver ? m_resolver(name, *type) : nullptr;
        if (!asset) {
            throw FormatError("the " + typeName + " '" + name + "' it refers to does not exist");
        }
        int index = static_cast<int>(m_tree.assets.size());
        m_tree.assets.push_back(std::move(asset));
        m_assets.emplace(std::move(key), index);
        return index;
    }

    std::string_view m_what;
    const AssetResolver& m_resolver;
    const ComponentRegistry& m_registry;
    TemplateTree m_tree;
    std::map<std::string, int, std::less<>> m_ids;
    std::map<std::string, int> m_assets;
};

// Besides walking the live objects, this is the writer that the components' write functions
// receive. References passed to it come back as indices, and the assets and outside objects behind
// them land in the tree's lists. It serves one copy, as Take moves the tree out.
class Snapshot : public SettingsWriter {
  public:
    explicit Snapshot(const ComponentRegistry& registry) : m_registry(registry) {}

    TemplateTree Take(const GameObject& original) {
        if (original.IsDestroyed()) {
            throw ArgumentError("Instantiate: the object to copy has been destroyed");
        }
        // Every slot is assigned before any settings are written, so a component can refer to one
        // further down the tree. An unregistered component type is therefore also refused before
        // any write function runs.
        AssignSlots(original, original.Name());
        m_tree.slotCount = static_cast<int>(m_slots.size());
        m_tree.roots.push_back(Copy(original));
        return std::move(m_tree);
    }

    Json WriteObject(const GameObject* object) override { return Reference(object); }
    Json WriteComponent(const Component* component) override { return Reference(component); }

    Json WriteAsset(const std::shared_ptr<Object>& asset) override {
        if (!asset) {
            return nullptr;
        }
        for (size_t i = 0; i < m_tree.assets.size(); ++i) {
            if (m_tree.assets[i] == asset) {
                return Json{{"$asset", i}};
            }
        }
        m_tree.assets.push_back(asset);
        return Json{{"$asset", m_tree.assets.size() - 1}};
    }

  private:
    // Both passes take their children from here, so both leave out the destroyed ones. They have
    // to agree on what to skip, because Copy looks slots up with at, which throws for anything
    // AssignSlots did not number.
    static std::vector<const GameObject*> Children(const GameObject& object) {
        std::vector<const GameObject*> children;
        Transform& transform = object.GetTransform();
        for (int i = 0; i < transform.ChildCount(); ++i) {
            const GameObject& child = transform.GetChild(i)->GetGameObject();
            if (!child.IsDestroyed()) {
                children.push_back(&child);
            }
        }
        return children;
    }

    void AssignSlots(const GameObject& object, const std::string& path) {
        m_slots.emplace(&object, static_cast<int>(m_slots.size()));
        for (size_t i = 0; i < object.ComponentCount(); ++i) {
            const Component* component = object.ComponentAt(i);
            if (component->IsDestroyed()) {
                continue;
            }
            if (!m_registry.Find(typeid(*component))) {
                throw ArgumentError("Instantiate: the component type " +
                                    Demangle(typeid(*component)) + " of '" + path +
                                    "' is not registered, so it cannot be copied");
            }
            m_slots.emplace(component, static_cast<int>(m_slots.size()));
        }
        for (const GameObject* child : Children(object)) {
            AssignSlots(*child, path + "/" + child->Name());
        }
    }

    TemplateNode Copy(const GameObject& object) {
        TemplateNode node;
        node.name = object.Name();
        node.active = object.ActiveSelf();
        node.layer = object.Layer();
        node.slot = m_slots.at(&object);
        for (size_t i = 0; i < object.ComponentCount(); ++i) {
            const Component* component = object.ComponentAt(i);
            if (component->IsDestroyed()) {
                continue;
            }
            TemplateComponent copy;
            copy.type = m_registry.Find(typeid(*component));
            copy.slot = m_slots.at(component);
            copy.settings = copy.type->write(*component, *this);
            node.components.push_back(std::move(copy));
        }
        for (const GameObject* child : Children(object)) {
            node.children.push_back(Copy(*child));
        }
        return node;
    }

    // Null and destroyed targets are written as null. A target inside the copied tree becomes its
    // slot number, so the copy points at its own counterpart. One outside goes to the externals,
    // so the copy points at the same live object as the original. Two references to one outside
    // object take two entries.
    Json Reference(const Object* object) {
        if (!object || object->IsDestroyed()) {
            return nullptr;
        }
        if (auto slot = m_slots.find(object); slot != m_slots.end()) {
            return Json{{"$ref", slot->second}};
        }
        m_tree.externals.emplace_back(const_cast<Object*>(object));
        return Json{{"$external", m_tree.externals.size() - 1}};
    }

    const ComponentRegistry& m_registry;
    TemplateTree m_tree;
    std::unordered_map<const Object*, int> m_slots;
};

// The index of a rewritten reference ({"$ref": 3}), if `value` is one of that kind below `limit`.
std::optional<size_t> IndexOf(const Json& value, const char* kind, size_t limit) {
    if (!value.is_object() || value.size() != 1) {
        return std::nullopt;
    }
    auto index = value.find(kind);
    // With a limit of 4, the indices 0 to 3 pass and 4 does not; callers subscript their lists
    // with the result unchecked.
    if (index == value.end() || !index->is_number_integer() || index->get<long long>() < 0 ||
        static_cast<unsigned long long>(index->get<long long>()) >= limit) {
        return std::nullopt;
    }
    return static_cast<size_t>(index->get<long long>());
}

class TreeReader : public SettingsReader {
  public:
    TreeReader(const TemplateTree& tree, const std::vector<Ref<Object>>& slots)
        : m_tree(tree), m_slots(slots) {}

    GameObject* ReadObject(const Json& value) const override {
        Object* target = Resolve(value);
        // A null target passes, so a null reference reads as no object. The dynamic cast rejects
        // components, which is what makes the static cast below valid.
        if (target && !dynamic_cast<GameObject*>(target)) {
            throw FormatError("the reference names a component where an object is wanted");
        }
        return static_cast<GameObject*>(target);
    }

    Component* ReadComponentBase(const Json& value) const override {
        Object* target = Resolve(value);
        if (target && !dynamic_cast<Component*>(target)) {
            throw FormatError("the reference names an object where a component is wanted");
        }
        return static_cast<Component*>(target);
    }

    std::shared_ptr<Object> ReadAssetBase(const Json& value) const override {
        if (value.is_null()) {
            return nullptr;
        }
        if (auto index = IndexOf(value, "$asset", m_tree.assets.size())) {
            return m_tree.assets[*index];
        }
        throw FormatError("expected an asset reference or null");
    }

  private:
    Object* Resolve(const Json& value) const {
        if (value.is_null()) {
            return nullptr;
        }
        if (auto slot = IndexOf(value, "$ref", m_slots.size())) {
            return m_slots[*slot].Get();
        }
        if (auto index = IndexOf(value, "$external", m_tree.externals.size())) {
            return m_tree.externals[*index].Get();
        }
        throw FormatError("expected a reference or null");
    }

    const TemplateTree& m_tree;
    const std::vector<Ref<Object>>& m_slots;
};

class Builder {
  public:
    Builder(const TemplateTree& tree, std::string_view what)
        : m_tree(tree), m_what(what), m_slots(static_cast<size_t>(tree.slotCount)) {}

    // Returns the roots in the order of the tree's. With a parent they are created under it and
    // scene is not used; without one, scene must not be null. The pending entries point into the
    // tree, so it has to stay in place until the build ends.
    std::vector<GameObject*> Build(Scene* scene, Transform* parent) {
        std::vector<Ref<GameObject>> roots;
        try {
            for (const auto& node : m_tree.roots) {
                GameObject* root = parent ? GameObject::Create(node.name, *parent)
                                          : GameObject::Create(node.name, *scene);
                // Noted before Populate runs, so that a failure inside it still finds this root in
                // the list to destroy.
                roots.emplace_back(root);
                // Inactive until every setting is in place: Awake sees a finished tree.
                root->SetActive(false);
                Populate(node, *root, node.name);
            }
            // By now every slot is filled, whichever root it belongs to, so settings can refer to
            // objects below other roots.
            TreeReader reader(m_tree, m_slots);
            for (const auto& pending : m_pending) {
                Component* component = pending.component.Get();
                if (!component) {
                    Fail(pending.path, pending.source->type->name + " was destroyed while built");
                }
                try {
                    pending.source->type->read(*component, pending.source->settings, reader);
                } catch (const FormatError& error) {
                    Fail(pending.path,
                         "settings of " + pending.source->type->name + ": " + error.what());
                } catch (const Json::exception& error) {
                    Fail(pending.path,
                         "settings of " + pending.source->type->name + ": " + error.what());
                }
            }
        } catch (...) {
            for (auto& root : roots) {
                Object::DestroyImmediate(root.Get());
            }
            throw;
        }
        std::vector<GameObject*> built;
        for (auto& root : roots) {
            built.push_back(root.Get());
        }
        return built;
    }

  private:
    struct Pending {
        Ref<Component> component;
        const TemplateComponent* source;
        std::string path;
    };

    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw FormatError(std::string(m_what) + ", object '" + path + "': " + problem);
    }

    // Fills the slot table and the pending list while it creates the subtree, and leaves the
    // settings to Build. Slot -1 marks a node or component without an id, which gets no entry in
    // the table. A child's active flag is applied here, whereas a root's waits for ActivateRoots.
    void Populate(const TemplateNode& node, GameObject& object, const std::string& path) {
        object.SetLayer(node.layer);
        if (node.slot >= 0) {
            m_slots[static_cast<size_t>(node.slot)] = Ref<Object>(&object);
        }
        for (const auto& source : node.components) {
            Component* component = source.type->add(object);
            if (!component) {
                Fail(path, source.type->name + " could not be added");
            }
            if (source.slot >= 0) {
                m_slots[static_cast<size_t>(source.slot)] = Ref<Object>(component);
            }
            m_pending.push_back({Ref<Component>(component), &source, path});
        }
        for (const auto& childNode : node.children) {
            GameObject* child = GameObject::Create(childNode.name, object.GetTransform());
            if (!childNode.active) {
                child->SetActive(false);
            }
            Populate(childNode, *child, path + "/" + childNode.name);
        }
    }

    const TemplateTree& m_tree;
    std::string_view m_what;
    std::vector<Ref<Object>> m_slots;
    std::vector<Pending> m_pending;
};

}  // namespace

// An asset may itself own a TemplateTree, so releasing assets directly would nest one destructor
// in another for each link of a chain. If tree A holds scene asset B, whose tree holds C, the
// destructor of B's tree only hands C to A's list, and A's loop releases it. The stack stays
// shallow however long the chain is.
TemplateTree::~TemplateTree() {
    // The outermost release on a thread takes over the assets of the trees it sets off.
    thread_local std::vector<std::shared_ptr<Object>>* releasing = nullptr;
    if (releasing) {
        std::move(assets.begin(), assets.end(), std::back_inserter(*releasing));
        return;
    }
    std::vector<std::shared_ptr<Object>> pending = std::move(assets);
    releasing = &pending;
    while (!pending.empty()) {
        // The pointer leaves the list before it is released, because the release may append to the
        // same list.
        std::shared_ptr<Object> asset = std::move(pending.back());
        pending.pop_back();
        asset.reset();
    }
    // Cleared before pending goes out of scope; otherwise the next tree destroyed on this thread
    // would write to a dead list.
    releasing = nullptr;
}

TemplateTree ParseTemplateTree(const Json& document, bool scene, std::string_view what,
                               const AssetResolver& resolver, const ComponentRegistry& registry) {
    Parser parser(what, resolver, registry);
    return parser.Parse(document, scene);
}

TemplateTree SnapshotTree(const GameObject& original, const ComponentRegistry& registry) {
    return Snapshot(registry).Take(original);
}

std::vector<GameObject*> BuildTree(const TemplateTree& tree, Scene* scene, Transform* parent,
                                   std::string_view what) {
    return Builder(tree, what).Build(scene, parent);
}

// Pairs roots with the tree's by position, which works because Build returns one root for each
// node in tree order. Roots the tree marks inactive stay off. As a step of its own, it lets
// LoadScene unload the old scenes between the build and the first Awake.
void ActivateRoots(const TemplateTree& tree, const std::vector<GameObject*>& roots) {
    for (size_t i = 0; i < roots.size() && i < tree.roots.size(); ++i) {
        if (roots[i] && tree.roots[i].active) {
            roots[i]->SetActive(true);
        }
    }
}

}  // namespace engine::detail
