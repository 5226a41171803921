#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/skeleton/skeleton_skin.h"

namespace engine {
class SkeletonFigure;
}

namespace Tessel {

// Re-skins the skeleton graphic beside it from a layout: each of the 19 body parts names a
// sprite, a slot and an attachment of the base skin; one second after it starts, every part with
// a sprite replaces that attachment with a copy showing the sprite, and the skeleton's attachments
// are repacked into one atlas (see SkeletonSkinChangeUtil for the script-driven form).
class SkeletonSkinChange : public engine::Behaviour {
  public:
    // One replacement: the members of a part.
    struct Part {
        std::string_view name;
        std::shared_ptr<engine::Sprite> SkeletonSkinChange::*sprite;
        std::string SkeletonSkinChange::*slot;
        std::string SkeletonSkinChange::*key;
    };
    // The parts in the order they are applied.
    static const std::array<Part, 19>& Parts();

    std::string baseSkinName = "default";
    // Empty: the first material of the skeleton's atlas, filled in by Apply.
    std::shared_ptr<engine::Material> sourceMaterial;
    std::shared_ptr<engine::Sprite> up_body_s_Sprite;
    std::string up_body_s_Slot;
    std::string up_body_s_Key;
    std::shared_ptr<engine::Sprite> up_body_d_Sprite;
    std::string up_body_d_Slot;
    std::string up_body_d_Key;
    std::shared_ptr<engine::Sprite> up_body_left_up_Sprite;
    std::string up_body_left_up_Slot;
    std::string up_body_left_up_Key;
    std::shared_ptr<engine::Sprite> up_body_left_down_Sprite;
    std::string up_body_left_down_Slot;
    std::string up_body_left_down_Key;
    std::shared_ptr<engine::Sprite> up_body_right_up_Sprite;
    std::string up_body_right_up_Slot;
    std::string up_body_right_up_Key;
    std::shared_ptr<engine::Sprite> up_body_right_down_Sprite;
    std::string up_body_right_down_Slot;
    std::string up_body_right_down_Key;
    std::shared_ptr<engine::Sprite> down_body_briefs_Sprite;
    std::string down_body_briefs_Slot;
    std::string down_body_briefs_Key;
    std::shared_ptr<engine::Sprite> down_body_left_leg_l_Sprite;
    std::string down_body_left_leg_l_Slot;
    std::string down_body_left_leg_l_Key;
    std::shared_ptr<engine::Sprite> down_body_left_leg_s_Sprite;
    std::string down_body_left_leg_s_Slot;
    std::string down_body_left_leg_s_Key;
    std::shared_ptr<engine::Sprite> down_body_right_leg_l_Sprite;
    std::string down_body_right_leg_l_Slot;
    std::string down_body_right_leg_l_Key;
    std::shared_ptr<engine::Sprite> down_body_right_leg_s_Sprite;
    std::string down_body_right_leg_s_Slot;
    std::string down_body_right_leg_s_Key;
    std::shared_ptr<engine::Sprite> down_body_left_leg_pants_Sprite;
    std::string down_body_left_leg_pants_Slot;
    std::string down_body_left_leg_pants_Key;
    std::shared_ptr<engine::Sprite> down_body_right_leg_pants_Sprite;
    std::string down_body_right_leg_pants_Slot;
    std::string down_body_right_leg_pants_Key;
    std::shared_ptr<engine::Sprite> down_body_l_skirt_back_Sprite;
    std::string down_body_l_skirt_back_Slot;
    std::string down_body_l_skirt_back_Key;
    std::shared_ptr<engine::Sprite> down_body_l_skirt_front_Sprite;
    std::string down_body_l_skirt_front_Slot;
    std::string down_body_l_skirt_front_Key;
    std::shared_ptr<engine::Sprite> down_body_l_skirt_Sprite;
    std::string down_body_l_skirt_Slot;
    std::string down_body_l_skirt_Key;
    std::shared_ptr<engine::Sprite> down_body_s_skirt_Sprite;
    std::string down_body_s_skirt_Slot;
    std::string down_body_s_skirt_Key;
    std::shared_ptr<engine::Sprite> shoe_s_l_Sprite;
    std::string shoe_s_l_Slot;
    std::string shoe_s_l_Key;
    std::shared_ptr<engine::Sprite> shoe_s_r_Sprite;
    std::string shoe_s_r_Slot;
    std::string shoe_s_r_Key;
    bool repack = true;
    std::shared_ptr<engine::SkeletonSkin> customSkin;
    std::shared_ptr<engine::Texture2D> runtimeAtlas;
    std::shared_ptr<engine::Material> runtimeMaterial;

    // Makes the replacements and shows the result (see the class comment). Throws
    // engine::MissingReferenceError without an initialised skeleton graphic beside it, and
    // engine::ArgumentError for a part whose slot, base skin or attachment does not exist, or
    // when the skin does not fit in one atlas; nothing is replaced then.
    void Apply();

    // The graphic beside it, whose skeleton it re-skins.
    engine::SkeletonFigure& Graphic() const;

    // The repacked (or custom) skin worn, the skeleton in its setup pose drawn once with the
    // atlas; shared by the utility component.
    static void ShowSkin(engine::SkeletonFigure& graphic,
                         const std::shared_ptr<engine::SkeletonSkin>& customSkin, bool repack,
                         const engine::Material* sourceMaterial,
                         std::shared_ptr<engine::Texture2D>& runtimeAtlas,
                         std::shared_ptr<engine::Material>& runtimeMaterial);

  protected:
    void Start() override;

  private:
    engine::Routine ApplyAfterASecond();
};

}  // namespace Tessel
