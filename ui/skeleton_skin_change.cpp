/*
 * Builds a custom skin from the configured parts and puts it on the skeleton. Start only schedules
 * the work; Apply does it in stages: it clones an attachment for each part that has a sprite, adds
 * the clones to a copy of the current custom skin, and hands that copy to ShowSkin. The members
 * customSkin, runtimeAtlas and runtimeMaterial are replaced only after ShowSkin returns, so a
 * failure on the way leaves them as they were. ShowSkin is static and works on its arguments
 * alone, which lets another component use it with its own state.
 */
#include "ui/skeleton_skin_change.h"

#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/resources.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/skeleton/skeleton_repack.h"

namespace Tessel {

// Maps each part name to the three members that configure it, as pointers to members, so that
// Apply can treat the parts in one loop. The table is built on the first call and shared by all
// instances. The array size must match the number of rows: a row too few would leave an entry with
// null member pointers, which Apply would then follow.
const std::array<SkeletonSkinChange::Part, 19>& SkeletonSkinChange::Parts() {
    static const std::array<Part, 19> kParts{{
        Part{"up_body_s", &SkeletonSkinChange::up_body_s_Sprite,
             &SkeletonSkinChange::up_body_s_Slot, &SkeletonSkinChange::up_body_s_Key},
        Part{"up_body_d", &SkeletonSkinChange::up_body_d_Sprite,
             &SkeletonSkinChange::up_body_d_Slot, &SkeletonSkinChange::up_body_d_Key},
        Part{"up_body_left_up", &SkeletonSkinChange::up_body_left_up_Sprite,
             &SkeletonSkinChange::up_body_left_up_Slot, &SkeletonSkinChange::up_body_left_up_Key},
        Part{"up_body_left_down", &SkeletonSkinChange::up_body_left_down_Sprite,
             &SkeletonSkinChange::up_body_left_down_Slot,
             &SkeletonSkinChange::up_body_left_down_Key},
        Part{"up_body_right_up", &SkeletonSkinChange::up_body_right_up_Sprite,
             &SkeletonSkinChange::up_body_right_up_Slot, &SkeletonSkinChange::up_body_right_up_Key},
        Part{"up_body_right_down", &SkeletonSkinChange::up_body_right_down_Sprite,
             &SkeletonSkinChange::up_body_right_down_Slot,
             &SkeletonSkinChange::up_body_right_down_Key},
        Part{"down_body_briefs", &SkeletonSkinChange::down_body_briefs_Sprite,
             &SkeletonSkinChange::down_body_briefs_Slot, &SkeletonSkinChange::down_body_briefs_Key},
        Part{"down_body_left_leg_l", &SkeletonSkinChange::down_body_left_leg_l_Sprite,
             &SkeletonSkinChange::down_body_left_leg_l_Slot,
             &SkeletonSkinChange::down_body_left_leg_l_Key},
        Part{"down_body_left_leg_s", &SkeletonSkinChange::down_body_left_leg_s_Sprite,
             &SkeletonSkinChange::down_body_left_leg_s_Slot,
             &SkeletonSkinChange::down_body_left_leg_s_Key},
        Part{"down_body_right_leg_l", &SkeletonSkinChange::down_body_right_leg_l_Sprite,
             &SkeletonSkinChange::down_body_right_leg_l_Slot,
             &SkeletonSkinChange::down_body_right_leg_l_Key},
        Part{"down_body_right_leg_s", &SkeletonSkinChange::down_body_right_leg_s_Sprite,
             &SkeletonSkinChange::down_body_right_leg_s_Slot,
             &SkeletonSkinChange::down_body_right_leg_s_Key},
        Part{"down_body_left_leg_pants", &SkeletonSkinChange::down_body_left_leg_pants_Sprite,
             &SkeletonSkinChange::down_body_left_leg_pants_Slot,
             &SkeletonSkinChange::down_body_left_leg_pants_Key},
        Part{"down_body_right_leg_pants", &SkeletonSkinChange::down_body_right_leg_pants_Sprite,
             &SkeletonSkinChange::down_body_right_leg_pants_Slot,
             &SkeletonSkinChange::down_body_right_leg_pants_Key},
        Part{"down_body_l_skirt_back", &SkeletonSkinChange::down_body_l_skirt_back_Sprite,
             &SkeletonSkinChange::down_body_l_skirt_back_Slot,
             &SkeletonSkinChange::down_body_l_skirt_back_Key},
        Part{"down_body_l_skirt_front", &SkeletonSkinChange::down_body_l_skirt_front_Sprite,
             &SkeletonSkinChange::down_body_l_skirt_front_Slot,
             &SkeletonSkinChange::down_body_l_skirt_front_Key},
        Part{"down_body_l_skirt", &SkeletonSkinChange::down_body_l_skirt_Sprite,
             &SkeletonSkinChange::down_body_l_skirt_Slot,
             &SkeletonSkinChange::down_body_l_skirt_Key},
        Part{"down_body_s_skirt", &SkeletonSkinChange::down_body_s_skirt_Sprite,
             &SkeletonSkinChange::down_body_s_skirt_Slot,
             &SkeletonSkinChange::down_body_s_skirt_Key},
        Part{"shoe_s_l", &SkeletonSkinChange::shoe_s_l_Sprite, &SkeletonSkinChange::shoe_s_l_Slot,
             &SkeletonSkinChange::shoe_s_l_Key},
        Part{"shoe_s_r", &SkeletonSkinChange::shoe_s_r_Sprite, &SkeletonSkinChange::shoe_s_r_Slot,
             &SkeletonSkinChange::shoe_s_r_Key},
    }};
    return kParts;
}

// Looked up on each call rather than cached, so the result reflects the component that is there
// now.
engine::SkeletonFigure& SkeletonSkinChange::Graphic() const {
    auto* graphic = GetGameObject().GetComponent<engine::SkeletonFigure>();
    if (!graphic || !graphic->IsValid()) {
        throw engine::MissingReferenceError("SkeletonSkinChange on '" + Name() +
                                            "' needs an initialised SkeletonFigure beside it");
    }
    return *graphic;
}

void SkeletonSkinChange::Start() {
    StartCoroutine(ApplyAfterASecond());
}

// Apply runs inside this routine, so what it throws comes out of the routine and not out of Start.
engine::Routine SkeletonSkinChange::ApplyAfterASecond() {
    co_await engine::WaitForSeconds{1};
    Apply();
}

void SkeletonSkinChange::Apply() {
    engine::SkeletonFigure& graphic = Graphic();
    const engine::SkeletonAsset& data = *graphic.GetSkeletonAsset();
    // Filled only while empty: a material set in the layout wins, and one found here is kept for
    // later calls.
    if (!sourceMaterial && !graphic.Materials().empty()) {
        sourceMaterial = graphic.Materials().front();
    }
    // Starting from the skin of the previous call makes replacements add up: a part whose sprite
    // has been cleared since then keeps its earlier replacement.
    auto skin = customSkin ? customSkin : std::make_shared<engine::SkeletonSkin>("custom skin");
    // May be null at this point. That is an error only once a part with a sprite needs the base
    // skin, so a layout without sprites passes even with an unknown skin name.
    std::shared_ptr<engine::SkeletonSkin> baseSkin = data.FindSkin(baseSkinName);

    // Every clone is made before the skin changes, so a bad part replaces nothing.
    struct Clone {
        int slot;
        std::string key;
        std::shared_ptr<engine::SkeletonAttachment> attachment;
    };
    std::vector<Clone> clones;
    for (const Part& part : Parts()) {
        const auto& sprite = this->*part.sprite;
        if (!sprite) {
            continue;
        }
        const std::string& slotName = this->*part.slot;
        const std::string& key = this->*part.key;
        if (!baseSkin) {
            throw engine::ArgumentError("SkeletonSkinChange: skeleton '" + data.Name() +
                                        "' has no skin '" + baseSkinName + "'");
        }
        int slot = data.FindSlotIndex(slotName);
        if (slot < 0) {
            throw engine::ArgumentError("SkeletonSkinChange: part " + std::string(part.name) +
                                        ": skeleton '" + data.Name() + "' has no slot '" +
                                        slotName + "'");
        }
        // Taken from the base skin and not from the custom one, so a repeated call clones the
        // original attachment instead of an earlier clone.
        auto attachment = baseSkin->GetAttachment(slot, key);
        if (!attachment) {
            throw engine::ArgumentError("SkeletonSkinChange: part " + std::string(part.name) +
                                        ": skin '" + baseSkinName + "' has no attachment '" + key +
                                        "' in slot '" + slotName + "'");
        }
        clones.push_back(
            {slot, key,
             engine::CloneAttachmentWithSprite(*attachment, sprite.get(), sourceMaterial.get())});
    }
    // A copy, because the current custom skin may be the very one the skeleton is wearing when
    // repack is off; changing it in place would show through before all steps had succeeded.
    auto withClones = std::make_shared<engine::SkeletonSkin>(skin->Name());
    withClones->AddSkin(*skin);
    for (Clone& clone : clones) {
        withClones->SetAttachment(clone.slot, std::move(clone.key), std::move(clone.attachment));
    }
    // ShowSkin writes through these two references, so it gets local copies. Without a repack they
    // come back unchanged.
    std::shared_ptr<engine::Texture2D> atlas = runtimeAtlas;
    std::shared_ptr<engine::Material> material = runtimeMaterial;
    ShowSkin(graphic, withClones, repack, sourceMaterial.get(), atlas, material);
    // From here on nothing is left that can reject a part, and the new skin, atlas and material
    // take the place of the old ones together.
    customSkin = std::move(withClones);
    runtimeAtlas = std::move(atlas);
    runtimeMaterial = std::move(material);
    // Comes after the assignments, when the members no longer hold the previous atlas and
    // material.
    engine::Resources::UnloadUnusedAssets();
}

// With repack, the skeleton wears a newly built skin and both references receive new objects;
// otherwise it wears customSkin itself, shared with the caller. The skin is set only after the
// repacking has succeeded, so a failure there leaves the skeleton's skin alone.
void SkeletonSkinChange::ShowSkin(engine::SkeletonFigure& graphic,
                                  const std::shared_ptr<engine::SkeletonSkin>& customSkin,
                                  bool repack, const engine::Material* sourceMaterial,
                                  std::shared_ptr<engine::Texture2D>& runtimeAtlas,
                                  std::shared_ptr<engine::Material>& runtimeMaterial) {
    engine::Skeleton& skeleton = *graphic.GetSkeleton();
    if (repack) {
        engine::SkeletonSkin repackedSkin("repacked skin");
        // The default skin goes in first and the custom one second, so that a custom attachment
        // replaces the default one with the same slot and key, while the other default attachments
        // remain.
        repackedSkin.AddSkin(*skeleton.Data()->DefaultSkin());
        repackedSkin.AddSkin(*customSkin);
        engine::RepackedSkin result =
            engine::RepackSkin(repackedSkin, {"repacked skin", sourceMaterial, 1024, 2});
        runtimeMaterial = std::move(result.material);
        runtimeAtlas = std::move(result.texture);
        skeleton.SetSkin(std::move(result.skin));
    } else {
        skeleton.SetSkin(customSkin);
    }
    // Setting a skin does not by itself refresh every slot; going back to the setup pose makes the
    // slots take their attachments from the new skin.
    skeleton.SetToSetupPose();
    // A step of zero seconds applies the pose without moving the animation on.
    graphic.UpdatePose(0);
    graphic.SetOverrideTexture(runtimeAtlas);
}

}  // namespace Tessel
