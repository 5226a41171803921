#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/assets/material.h"
#include "engine/render/stencil_state.h"

namespace engine {

// The stencil variants of materials, shared: one variant per base material, stencil state and
// colour mask, made by the first Acquire and freed by the last Release, so every masked graphic
// of one material at one depth draws with the same variant. A variant is a copy of its base with
// the stencil state and colour mask set; an Acquire after the base's shader or parameters changed
// brings the copy up to date. Main thread only.
class StencilMaterials {
  public:
    // The cache every graphic shares; it lives as long as the process.
    static StencilMaterials& Shared();

    StencilMaterials() = default;
    StencilMaterials(const StencilMaterials&) = delete;
    StencilMaterials& operator=(const StencilMaterials&) = delete;

    // Counts one more holder of the variant.
    const Material& Acquire(const Material& base, const StencilState& stencil,
                            std::uint8_t colorMask);
    // Counts one holder less; the last one frees the variant. A material that is not a held
    // variant is refused with an error in the log.
    void Release(const Material& variant);

    size_t VariantCount() const { return m_entries.size(); }
    // 0 for a material that is not a variant.
    int HolderCount(const Material& variant) const;

  private:
    using Key = std::tuple<int, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                           std::uint8_t, std::uint8_t>;
    struct Entry {
        std::unique_ptr<Material> variant;
        std::uint64_t baseRevision = 0;
        int holders = 0;
    };

    std::map<Key, Entry> m_entries;
    std::unordered_map<const Material*, Key> m_keys;
};

// One holder's grip on a shared variant: asks the cache again only when the key changes or the
// base moved on since, releasing what it held before. Releases on destruction.
class StencilVariantHold {
  public:
    StencilVariantHold() = default;
    ~StencilVariantHold() { Reset(); }
    StencilVariantHold(const StencilVariantHold&) = delete;
    StencilVariantHold& operator=(const StencilVariantHold&) = delete;

    const Material& Use(const Material& base, const StencilState& stencil,
                        std::uint8_t colorMask = Material::kAllColorChannels);
    // Null when nothing is held.
    const Material* Held() const { return m_variant; }
    void Reset();

  private:
    const Material* m_variant = nullptr;
    int m_baseId = 0;
    std::uint64_t m_baseRevision = 0;
    StencilState m_stencil;
    std::uint8_t m_colorMask = 0;
};

}  // namespace engine
