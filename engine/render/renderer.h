#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Material;

// A component that draws its object: sprites, meshes, particles and canvas renderers derive from
// it. The layer of a drawing object decides which cameras see it; its sorting layer (by name, see
// SortingLayers), then its sorting order, then its distance decide when a camera draws it among
// the other renderers and the world canvases.
class Renderer : public Component {
  public:
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }
    const std::string& SortingLayerName() const { return m_sortingLayer; }
    void SetSortingLayerName(std::string name) { m_sortingLayer = std::move(name); }

    // The materials it draws with, one a slot; slots may be empty. Materials set here are
    // shared with whoever else holds them.
    const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return m_materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    // Slot 0, or null without slots.
    std::shared_ptr<Material> SharedMaterial() const;
    // Makes slot 0 (the only slot) `material`.
    void SetSharedMaterial(std::shared_ptr<Material> material);

    // The renderer's own materials: on first access each shared material is replaced in its slot
    // by a copy that only this renderer holds, so changing it changes no other drawing. Later
    // accesses return the same copies; setting shared materials again starts over.
    const std::vector<std::shared_ptr<Material>>& OwnMaterials();
    // The own copy in `slot`; throws IndexOutOfRangeError for a slot the renderer does not have
    // and MissingReferenceError for an empty slot.
    Material& OwnMaterial(size_t slot = 0);
    // Whether the material in `slot` is already the renderer's own copy.
    bool HasOwnMaterial(size_t slot) const;

    // The entry of the scene's baked light maps (BakedLighting) the renderer is lit by; -1 for
    // none. The scale (x, y) and offset (z, w) take the mesh's second uv set into that light map.
    int LightmapIndex() const { return m_lightmapIndex; }
    void SetLightmapIndex(int index) { m_lightmapIndex = index; }
    Vector4 LightmapScaleOffset() const { return m_lightmapScaleOffset; }
    void SetLightmapScaleOffset(Vector4 scaleOffset) { m_lightmapScaleOffset = scaleOffset; }

  private:
    bool m_enabled = true;
    int m_sortingOrder = 0;
    std::string m_sortingLayer = "Default";
    std::vector<std::shared_ptr<Material>> m_materials;
    std::vector<bool> m_owned;
    int m_lightmapIndex = -1;
    Vector4 m_lightmapScaleOffset{1, 1, 0, 0};
};

}  // namespace engine
