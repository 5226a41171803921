/*
 * Lets a caller swap attachments one at a time and show them together. SetChangeSkin loads a
 * sprite, clones the matching attachment of the base skin with it and stores the clone in
 * customSkin, without touching the skeleton. ToChangeSkin then repacks and shows what has been
 * gathered, so it has to follow the last SetChangeSkin for the changes to be seen. The loaded
 * sprite travels through the member skinSprite, which the load callback fills.
 */
#include "ui/skeleton_skin_change_util.h"

#include <utility>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/skeleton/skeleton_repack.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"
#include "ui/skeleton_skin_change.h"

namespace Tessel {

engine::SkeletonFigure& SkeletonSkinChangeUtil::Graphic() const {
    auto* graphic = GetGameObject().GetComponent<engine::SkeletonFigure>();
    if (!graphic || !graphic->IsValid()) {
        throw engine::MissingReferenceError("SkeletonSkinChangeUtil on '" + Name() +
                                            "' needs an initialised SkeletonFigure beside it");
    }
    return *graphic;
}

// Needs the sprite to arrive before the load call returns, as it is used further down in the same
// call. An error leaves the attachments already gathered in customSkin as they were.
void SkeletonSkinChangeUtil::SetChangeSkin(std::string_view skinSpritePath,
                                           std::string_view slotName,
                                           std::string_view slotAttachment) {
    if (baseSkinName.empty()) {
        baseSkinName = "default";
    }
    engine::SkeletonFigure& graphic = Graphic();
    // The first call that finds a material decides it for the later ones, unless it was set
    // beforehand.
    if (!sourceMaterial && !graphic.Materials().empty()) {
        sourceMaterial = graphic.Materials().front();
    }
    if (!customSkin) {
        customSkin = std::make_shared<engine::SkeletonSkin>("custom skin");
    }
    const engine::SkeletonAsset& data = *graphic.GetSkeletonAsset();
    std::shared_ptr<engine::SkeletonSkin> baseSkin = data.FindSkin(baseSkinName);

    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        throw engine::MissingReferenceError(
            "SkeletonSkinChangeUtil: no \"ResourceManager\" to load the sprite with");
    }
    // A load that cannot finish now delivers later; until then there is no sprite.
    skinSprite = nullptr;
    // The callback may run after this component is gone, so it holds a checked reference instead
    // of a bare this.
    engine::Ref<SkeletonSkinChangeUtil> self(this);
    resources->LoadSpriteAssetSync(skinSpritePath, {},
                                   [self](const std::shared_ptr<engine::Object>& object) {
                                       if (self) {
                                           self.Get()->LoadAssetCallbck(object);
                                       }
                                   });

    // These checks come after the load has been requested, so a wrong skin, slot or attachment
    // name still causes a load.
    if (!baseSkin) {
        throw engine::ArgumentError("SkeletonSkinChangeUtil: skeleton '" + data.Name() +
                                    "' has no skin '" + baseSkinName + "'");
    }
    int slot = data.FindSlotIndex(slotName);
    if (slot < 0) {
        throw engine::ArgumentError("SkeletonSkinChangeUtil: skeleton '" + data.Name() +
                                    "' has no slot '" + std::string(slotName) + "'");
    }
    auto attachment = baseSkin->GetAttachment(slot, slotAttachment);
    if (!attachment) {
        throw engine::ArgumentError("SkeletonSkinChangeUtil: skin '" + baseSkinName +
                                    "' has no attachment '" + std::string(slotAttachment) +
                                    "' in slot '" + std::string(slotName) + "'");
    }
    // Reached when the load failed, gave something other than a sprite, or has not finished. A
    // late delivery only fills skinSprite; it does not resume this call, and the next call clears
    // it before loading again.
    if (!skinSprite) {
        throw engine::ArgumentError("SkeletonSkinChangeUtil: no sprite loaded from '" +
                                    std::string(skinSpritePath) + "' for slot '" +
                                    std::string(slotName) + "'");
    }
    // Stored under the same slot and key as the base attachment, so that it takes that one's place
    // when the skins are merged.
    customSkin->SetAttachment(
        slot, std::string(slotAttachment),
        engine::CloneAttachmentWithSprite(*attachment, skinSprite.get(), sourceMaterial.get()));
}

// Always repacks. With no replacement gathered, an empty custom skin is used and the skeleton
// shows its default skin alone. The atlas and material members are passed by reference and so
// receive the new ones directly.
void SkeletonSkinChangeUtil::ToChangeSkin() {
    engine::SkeletonFigure& graphic = Graphic();
    if (!customSkin) {
        customSkin = std::make_shared<engine::SkeletonSkin>("custom skin");
    }
    if (!sourceMaterial && !graphic.Materials().empty()) {
        sourceMaterial = graphic.Materials().front();
    }
    SkeletonSkinChange::ShowSkin(graphic, customSkin, true, sourceMaterial.get(), runtimeAtlas,
                                 runtimeMaterial);
}

// Returns the name of the material behind a replaced attachment, or an empty string if it has
// none. It looks in the custom skin only, so an attachment that was never replaced is an error,
// just like an unknown slot.
std::string SkeletonSkinChangeUtil::GetAttachmentImgName(std::string_view slotName,
                                                         std::string_view slotAttachment) {
    engine::SkeletonFigure& graphic = Graphic();
    int slot = graphic.GetSkeletonAsset()->FindSlotIndex(slotName);
    // An unknown slot has a negative index and must not reach the skin; it ends in the same error
    // as a missing attachment.
    auto attachment =
        customSkin && slot >= 0 ? customSkin->GetAttachment(slot, slotAttachment) : nullptr;
    if (!attachment) {
        throw engine::ArgumentError("SkeletonSkinChangeUtil: the custom skin has no attachment '" +
                                    std::string(slotAttachment) + "' in slot '" +
                                    std::string(slotName) + "'");
    }
    const auto& material = attachment->Picture().material;
    return material ? material->Name() : std::string();
}

void SkeletonSkinChangeUtil::LoadAssetCallbck(const std::shared_ptr<engine::Object>& object) {
    // The cast gives null for a null object or another asset type, which SetChangeSkin then
    // reports as no sprite loaded.
    skinSprite = std::dynamic_pointer_cast<engine::Sprite>(object);
}

}  // namespace Tessel
