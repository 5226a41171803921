#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/component.h"
#include "engine/skeleton/skeleton_skin.h"

namespace engine {
class SkeletonFigure;
}

namespace Tessel {

// Re-skins the skeleton graphic beside it from scripts: SetChangeSkin prepares one replacement
// from a sprite loaded through the asset-bundle manager, ToChangeSkin repacks every attachment
// into one atlas and shows it. Replacements accumulate in the custom skin until the component
// is destroyed.
class SkeletonSkinChangeUtil : public engine::Behaviour {
  public:
    // Empty means "default".
    std::string baseSkinName;
    // The sprite the last load delivered, or null.
    std::shared_ptr<engine::Sprite> skinSprite;

    // Loads the sprite at `skinSpritePath` synchronously (ResourceManager's LoadSpriteAssetSync)
    // and stores a copy of the base skin's attachment `slotAttachment` of `slotName` showing it
    // in the custom skin; the skeleton shows it after ToChangeSkin. Throws
    // engine::MissingReferenceError without an initialised skeleton graphic beside it or
    // without the "ResourceManager", and engine::ArgumentError for an unknown base skin, slot or
    // attachment and for a sprite that did not load; the custom skin is left as it was then.
    void SetChangeSkin(std::string_view skinSpritePath, std::string_view slotName,
                       std::string_view slotAttachment);
    // Repacks the default skin and the custom skin into one atlas and shows it. Throws
    // engine::ArgumentError when there is nothing to show or it does not fit.
    void ToChangeSkin();
    // The name of the material of the page holding the custom skin's attachment under that slot
    // and name. Throws engine::ArgumentError when the custom skin has no such attachment.
    std::string GetAttachmentImgName(std::string_view slotName, std::string_view slotAttachment);
    // Keeps `object` as the sprite when it is one, else forgets the sprite.
    void LoadAssetCallbck(const std::shared_ptr<engine::Object>& object);

    const std::shared_ptr<engine::Material>& SourceMaterial() const { return sourceMaterial; }
    const std::shared_ptr<engine::SkeletonSkin>& CustomSkin() const { return customSkin; }
    const std::shared_ptr<engine::Texture2D>& RuntimeAtlas() const { return runtimeAtlas; }
    const std::shared_ptr<engine::Material>& RuntimeMaterial() const { return runtimeMaterial; }

  private:
    engine::SkeletonFigure& Graphic() const;

    std::shared_ptr<engine::Material> sourceMaterial;
    std::shared_ptr<engine::SkeletonSkin> customSkin;
    std::shared_ptr<engine::Texture2D> runtimeAtlas;
    std::shared_ptr<engine::Material> runtimeMaterial;
};

}  // namespace Tessel
