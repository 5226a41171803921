/*
 * Holds a renderer's material slots and swaps shared materials for private copies on demand. Two
 * parallel vectors carry the state: the materials, and a flag for each slot telling whether it
 * holds a copy. Setting shared materials resets both together, which keeps their sizes equal.
 */
#include "engine/render/renderer.h"

#include "engine/assets/material.h"
#include "engine/core/errors.h"

namespace engine {

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    m_materials = std::move(materials);
    m_owned.assign(m_materials.size(), false);
}

std::shared_ptr<Material> Renderer::SharedMaterial() const {
    return m_materials.empty() ? nullptr : m_materials.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    SetSharedMaterials({std::move(material)});
}

const std::vector<std::shared_ptr<Material>>& Renderer::OwnMaterials() {
    for (size_t slot = 0; slot < m_materials.size(); ++slot) {
        if (!m_owned[slot] && m_materials[slot]) {
            // This reference stays valid during the copy: the slot lets go of the shared material
            // only after the new one is complete.
            const Material& shared = *m_materials[slot];
            m_materials[slot] = std::make_shared<Material>(shared.Name() + " (own copy)", shared);
            m_owned[slot] = true;
        }
    }
    return m_materials;
}

Material& Renderer::OwnMaterial(size_t slot) {
    if (slot >= m_materials.size()) {
        throw IndexOutOfRangeError("renderer '" + Name() + "' has no material slot " +
                                   std::to_string(slot) + " (it has " +
                                   std::to_string(m_materials.size()) + ")");
    }
    // Checked first because `OwnMaterials` skips empty slots, and the dereference below would then
    // hit null.
    if (!m_materials[slot]) {
        throw MissingReferenceError("renderer '" + Name() + "' has no material in slot " +
                                    std::to_string(slot));
    }
    // Copies the materials of all filled slots, not just this one.
    return *OwnMaterials()[slot];
}

bool Renderer::HasOwnMaterial(size_t slot) const {
    return slot < m_owned.size() && m_owned[slot];
}

}  // namespace engine
