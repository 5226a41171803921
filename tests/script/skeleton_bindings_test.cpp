// The skeleton helpers as scripts reach them: the skin-change utility's members, the bone
// follower's functions and fields, and the skeleton graphic and bones they hand out.
#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/canvas.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

// Builds the scene in C++ so that the script starts from a loaded skeleton: a canvas holds Hero
// with its figure, and Badge hangs below Hero.
class SkeletonBindings : public tessel_test::LuaChecksTest {
  protected:
    SkeletonBindings() : LuaChecksTest("skeleton_bindings") {
        engine::Screen::SetResolution(200, 100);
        auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        auto* rect = tessel_test::PlaceRect(canvas->GetTransform(), "Hero", {100, 5, 1, 1});
        // The asset is set here, so the script's first check finds the graphic valid without
        // loading anything itself.
        rect->GetGameObject().AddComponent<engine::SkeletonFigure>()->SetSkeletonAsset(
            skeleton_test::LoadSample());
        // A child of Hero, so the localPosition that the follower writes to Badge is measured from
        // the figure's own transform.
        engine::GameObject::Create("Badge", rect->GetTransform());
    }
};

// One script runs through it all, and its order matters: UpdatePose poses the skeleton before the
// follower reads a bone, and the follower turns valid only when it is given the graphic.
TEST_F(SkeletonBindings, ScriptsDriveTheFollowerAndReadTheSkinChangeUtility) {
    // The failed SetBone("tail") must leave boneName alone as well as the bone, because Initialize
    // later finds arm again from that name after the bone is set to nil. LateUpdate is called by
    // hand, so no engine frame is needed; the bone's worldX of 0.1 becomes a local x of 10, a
    // hundred canvas units to one skeleton unit. Both error checks search for plain text, and
    // ToChangeSkin still has to work after those failures.
    Lua(R"lua(
        local hero = GameObject.Find("Hero")
        local graphic = hero:GetComponent("SkeletonFigure")
        check(graphic and graphic.valid, "the skeleton graphic")
        graphic:SetAnimation(0, "wave", false)
        graphic:UpdatePose(0.5)

        local badge = GameObject.Find("Badge")
        local follower = badge:AddComponent("BoneFollowerGraphic")
        check(follower.initializeOnAwake and not follower.valid, "not yet following")
        follower:SetSkeletonGraphic(graphic)
        check(follower.valid and follower.SkeletonGraphic == graphic, "following the graphic")
        check(follower:SetBone("arm") and follower.boneName == "arm", "the arm's slot")
        local bone = follower.bone
        check(bone.name == "arm" and near(bone.worldX, 0.1) and near(bone.worldRotation, 45),
              "the bone, in skeleton units and degrees")
        check(not follower:SetBone("tail"), "no such slot")
        check(follower.bone.name == "arm", "keeps what it followed")
        follower.followBoneRotation = false
        follower.followZPosition = false
        follower.followLocalScale = true
        follower.followSkeletonFlip = false
        follower:LateUpdate()
        check(near(badge.transform.localPosition.x, 10) and near(badge.transform.localPosition.y, 50),
              "placed on the bone by its entry point")
        follower.bone = nil
        follower:Initialize()
        check(follower.bone.name == "arm", "initialising takes the bone of boneName again")

        local util = hero:AddComponent("SkeletonSkinChangeUtil")
        check(util.baseSkinName == "" and util.skinSprite == nil, "nothing loaded")
        util.baseSkinName = "alt"
        util:LoadAssetCallbck(nil)
        check(util.skinSprite == nil, "the callback clears the sprite")
        local message = errorOf(function() util:GetAttachmentImgName("body", "body") end)
        check(message:find("the custom skin has no attachment 'body' in slot 'body'", 1, true),
              message)
        message = errorOf(function() util:SetChangeSkin("Art/UI/Clothes/shirt", "body", "body") end)
        check(message:find("ResourceManager", 1, true), message)
        util:ToChangeSkin()
        check(graphic.mainTexture.width == 64, "the default skin repacked into one atlas")
        check(Tessel.LuaHelper.GetType("BoneFollowerGraphic") ~= nil, "a known shell class")
    )lua");
}

}  // namespace
