/*
 * Keeps the table of component types that templates and live objects are matched against, by name
 * and by C++ type. Add fills both maps under the exclusive lock, while the look-ups take the
 * shared lock and so can run side by side. m_byName owns the entries and m_byType only points at
 * them, so the two have to change together.
 */
#include "engine/assets/component_registry.h"

#include <mutex>

#include "engine/assets/engine_components.h"

namespace engine {

ComponentRegistry& ComponentRegistry::Global() {
    // Never destroyed: worker threads may still look types up while the process exits.
    static ComponentRegistry* global = [] {
        auto* registry = new ComponentRegistry;
        // Runs inside the static's initialiser, so the first caller fills the registry while
        // others wait for it to finish.
        RegisterEngineComponents(*registry);
        return registry;
    }();
    return *global;
}

void ComponentRegistry::Add(std::unique_ptr<ComponentType> type) {
    std::unique_lock lock(m_mutex);
    if (type->name.empty()) {
        throw ArgumentError("a component type needs a name");
    }
    auto byName = m_byName.find(type->name);
    auto byType = m_byType.find(type->type);
    if (byName != m_byName.end() && byName->second->type != type->type) {
        throw ArgumentError("component type name '" + type->name +
                            "' is registered for another type");
    }
    if (byType != m_byType.end() && byType->second->name != type->name) {
        throw ArgumentError("component type '" + type->name + "' is registered already as '" +
                            byType->second->name + "'");
    }
    // Past both checks, a known name means the same type under the same name, so m_byType needs no
    // change.
    if (byName != m_byName.end()) {
        // Replace in place: the entry's address is held by parsed templates.
        *byName->second = std::move(*type);
        return;
    }
    // Taken before the move empties `type`, so the second map can point at what the first one
    // owns.
    ComponentType* raw = type.get();
    m_byName.emplace(raw->name, std::move(type));
    m_byType.emplace(raw->type, raw);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    std::shared_lock lock(m_mutex);
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second.get();
}

const ComponentType* ComponentRegistry::Find(const std::type_info& type) const {
    std::shared_lock lock(m_mutex);
    auto found = m_byType.find(std::type_index(type));
    return found == m_byType.end() ? nullptr : found->second;
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
    std::shared_lock lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, type] : m_byName) {
        names.push_back(name);
    }
    return names;
}

}  // namespace engine
