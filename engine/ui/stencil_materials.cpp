/*
 * Shares stencil copies of materials by reference count. StencilVariantHold::Use acquires a
 * variant and Reset releases it, so a holder accounts for one count at most. m_entries finds a
 * variant by its key and m_keys finds the key by the variant's address; the two maps gain and lose
 * entries together.
 */
#include "engine/ui/stencil_materials.h"

#include "engine/core/debug.h"

namespace engine {

StencilMaterials& StencilMaterials::Shared() {
    // Never destroyed: graphics that outlive static destruction still release into it.
    static auto* shared = new StencilMaterials;
    return *shared;
}

const Material& StencilMaterials::Acquire(const Material& base, const StencilState& stencil,
                                          std::uint8_t colorMask) {
    // Bits outside the colour channels are dropped before the key is built, so masks that differ
    // only there share one variant.
    colorMask &= Material::kAllColorChannels;
    Key key{base.InstanceId(),
            stencil.reference,
            stencil.readMask,
            stencil.writeMask,
            static_cast<std::uint8_t>(stencil.compare),
            static_cast<std::uint8_t>(stencil.pass),
            colorMask};
    Entry& entry = m_entries[key];
    if (!entry.variant) {
        entry.variant = std::make_unique<Material>(base.Name() + " (stencil)", base);
        entry.variant->SetStencil(stencil);
        entry.variant->SetColorMask(colorMask);
        entry.baseRevision = base.Revision();
        m_keys.emplace(entry.variant.get(), key);
    } else if (entry.baseRevision != base.Revision()) {
        // Updated in place rather than replaced, so references other holders already have stay
        // valid and see the new parameters.
        entry.variant->CopyShaderAndParameters(base);
        entry.baseRevision = base.Revision();
    }
    ++entry.holders;
    return *entry.variant;
}

void StencilMaterials::Release(const Material& variant) {
    auto key = m_keys.find(&variant);
    if (key == m_keys.end()) {
        Debug::LogError("the material '" + variant.Name() + "' is not a held stencil variant");
        return;
    }
    // Looked up before the erasures because key->second is gone once m_keys drops it. Erasing the
    // entry destroys the material, so the caller's reference must not be used after the last
    // release.
    auto entry = m_entries.find(key->second);
    if (--entry->second.holders == 0) {
        m_keys.erase(key);
        m_entries.erase(entry);
    }
}

int StencilMaterials::HolderCount(const Material& variant) const {
    auto key = m_keys.find(&variant);
    return key == m_keys.end() ? 0 : m_entries.at(key->second).holders;
}

const Material& StencilVariantHold::Use(const Material& base, const StencilState& stencil,
                                        std::uint8_t colorMask) {
    // Nothing is acquired on this path, so repeated calls with the same arguments do not raise the
    // holder count.
    if (m_variant && m_baseId == base.InstanceId() && m_baseRevision == base.Revision() &&
        m_stencil == stencil && m_colorMask == colorMask) {
        return *m_variant;
    }
    // The new one first: when only the base's parameters moved it is the same variant, which
    // must not be freed in between.
    const Material& variant = StencilMaterials::Shared().Acquire(base, stencil, colorMask);
    // For a sole holder whose base changed, the count goes from 1 to 2 in Acquire and back to 1
    // here.
    Reset();
    m_variant = &variant;
    m_baseId = base.InstanceId();
    m_baseRevision = base.Revision();
    m_stencil = stencil;
    m_colorMask = colorMask;
    return variant;
}

void StencilVariantHold::Reset() {
    if (m_variant) {
        StencilMaterials::Shared().Release(*m_variant);
        m_variant = nullptr;
    }
}

}  // namespace engine
