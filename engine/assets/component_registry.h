#pragma once

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

// Resolves the references in a component's settings while an object tree is instantiated.
// References are written {"$ref": "<id>"} (an object or component of the same tree),
// {"$asset": "<name>", "type": "<asset type>"} (an asset) or null.
class SettingsReader {
  public:
    virtual ~SettingsReader() = default;

    // Null for a JSON null. Throws FormatError for anything but a reference of the right kind.
    virtual GameObject* ReadObject(const Json& value) const = 0;
    virtual Component* ReadComponentBase(const Json& value) const = 0;
    virtual std::shared_ptr<Object> ReadAssetBase(const Json& value) const = 0;

    template <class T>
    T* ReadComponent(const Json& value) const {
        Component* component = ReadComponentBase(value);
        if (!component) {
            return nullptr;
        }
        auto* typed = dynamic_cast<T*>(component);
        if (!typed) {
            throw FormatError("a reference names a component of another type");
        }
        return typed;
    }
    template <class T>
    std::shared_ptr<T> ReadAsset(const Json& value) const {
        auto asset = ReadAssetBase(value);
        if (!asset) {
            return nullptr;
        }
        auto typed = std::dynamic_pointer_cast<T>(asset);
        if (!typed) {
            throw FormatError("a reference names an asset of another type");
        }
        return typed;
    }
};

// Turns references into their JSON form while a live object tree is copied.
class SettingsWriter {
  public:
    virtual ~SettingsWriter() = default;
    virtual Json WriteObject(const GameObject* object) = 0;
    virtual Json WriteComponent(const Component* component) = 0;
    virtual Json WriteAsset(const std::shared_ptr<Object>& asset) = 0;
};

// A component type that object trees can hold: its name in templates, how to add it to an
// object, and how to read and write its settings.
struct ComponentType {
    std::string name;
    std::type_index type;
    // A transform kind replaces the object's transform instead of being added beside it.
    bool isTransform = false;
    std::function<Component*(GameObject&)> add;
    // Applies settings to a new component; keys that are absent keep their defaults.
    std::function<void(Component&, const Json&, const SettingsReader&)> read;
    std::function<Json(const Component&, SettingsWriter&)> write;
};

// Component types by name and by C++ type. The global registry holds the engine's components
// from its first use on (see engine_components.h); the shell registers its own at start-up with
// the same call. Safe to read from any thread (bundle loads look types up on worker threads).
class ComponentRegistry {
  public:
    template <class T>
    using ReadFunction = std::function<void(T&, const Json&, const SettingsReader&)>;
    template <class T>
    using WriteFunction = std::function<Json(const T&, SettingsWriter&)>;

    ComponentRegistry() = default;
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    static ComponentRegistry& Global();

    // Registers T under `name`. Registering the same name for the same type again replaces its
    // functions; for another type, or another name for a registered type, it throws
    // ArgumentError.
    template <class T>
    void Register(std::string name, ReadFunction<T> read, WriteFunction<T> write);

    // Null when not registered.
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(const std::type_info& type) const;
    std::vector<std::string> TypeNames() const;

  private:
    void Add(std::unique_ptr<ComponentType> type);

    mutable std::shared_mutex m_mutex;
    // Entries are never removed, so the pointers handed out stay valid.
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> m_byName;
    std::map<std::type_index, ComponentType*> m_byType;
};

template <class T>
void ComponentRegistry::Register(std::string name, ReadFunction<T> read, WriteFunction<T> write) {
    static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
    auto type = std::make_unique<ComponentType>(
        ComponentType{std::move(name), typeid(T), std::is_base_of_v<Transform, T>, {}, {}, {}});
    type->add = [](GameObject& object) -> Component* {
        if constexpr (std::is_base_of_v<Transform, T>) {
            Transform& current = object.GetTransform();
            if (typeid(current) == typeid(T)) {
                return &current;
            }
        }
        return object.AddComponent<T>();
    };
    type->read = [read = std::move(read)](Component& component, const Json& settings,
                                          const SettingsReader& reader) {
        if (read) {
            read(static_cast<T&>(component), settings, reader);
        }
    };
    type->write = [write = std::move(write)](const Component& component, SettingsWriter& writer) {
        return write ? write(static_cast<const T&>(component), writer) : Json::object();
    };
    Add(std::move(type));
}

}  // namespace engine
