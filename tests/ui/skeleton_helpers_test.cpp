/*
 * Exercises the components that dress, animate and follow a skeleton drawn on a canvas. Sprites
 * travel from an asset bundle through the resource manager into a custom skin, which is normally
 * repacked into one atlas, put on the skeleton and checked by pixel probes of the drawn frame.
 * Other tests check playing an animation by name, objects that follow a bone, and settings that
 * come from a layout or a copy. The manager is reached through a process-wide facade, so the
 * fixture resets it before and after each test. Components begin their work in a frame, so
 * settings are made before the first Step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/resources/resource_test_support.h"
#include "tests/support/ui_placement.h"
#include "ui/bone_follower_graphic.h"
#include "ui/skeleton_animation_preview.h"
#include "ui/skeleton_play_anim_by_name.h"
#include "ui/skeleton_skin_change.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/ui_components.h"

namespace {

using engine::AssetType;
using engine::Color32;
using engine::GameObject;
using engine::Json;
using engine::SkeletonFigure;
using engine::Vector3;
using skeleton_test::kBlue;
using skeleton_test::kGreen;
using skeleton_test::kRed;
using Tessel::AppFacade;
using Tessel::ManagerName;

// Black is the empty canvas. The other three colours appear only on the bundle's sprites, so a
// probe tells a replaced part from an original one.
constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kPurple{128, 0, 255, 255};
constexpr Color32 kCyan{0, 255, 255, 255};
constexpr Color32 kOrange{255, 128, 0, 255};

// The sample skeleton on a 200 x 100 canvas, its origin at pixel (100, 5), beside the
// asset-bundle manager with the bundle art_ui_clothes: "shirt" (the 24 x 12 rectangle at (8, 4)
// of a 40 x 20 texture, purple on the left, cyan on the right) and "boots" (8 x 4, orange).
class SkeletonHelpersTest : public tessel_test::ResourceTest {
  protected:
    SkeletonHelpersTest() {
        // The facade outlives a test, so a manager registered by an earlier one must be dropped
        // before this fixture adds its own.
        AppFacade::Reset();
        AppFacade::Instance().AddManager(ManagerName::Resource, m_manager);
        engine::Texture2D shirt("shirt", 40, 20);
        // Columns 8 to 19 are purple and 20 to 31 are cyan. The area around them stays unpainted,
        // so a wrong offset or size would show in the probes.
        skeleton_test::FillRect(shirt, 8, 4, 12, 12, kPurple);
        skeleton_test::FillRect(shirt, 20, 4, 12, 12, kCyan);
        engine::Texture2D boots("boots", 8, 4);
        skeleton_test::FillRect(boots, 0, 0, 8, 4, kOrange);
        engine::AssetBundleWriter clothes("art_ui_clothes.assetpack");
        clothes.AddTexture("shirt", shirt);
        // The sprite shares its name with the texture it cuts from; the asset type tells them
        // apart.
        clothes.AddJson("shirt", AssetType::Sprite,
                        Json{{"texture", "shirt"}, {"rect", {8, 4, 24, 12}}});
        clothes.AddTexture("boots", boots);
        // Has no rectangle, so the sprite covers the whole 8 x 4 texture.
        clothes.AddJson("boots", AssetType::Sprite, Json{{"texture", "boots"}});
        Write(clothes, "art_ui_clothes.assetpack");
        WriteManifest({{"art_ui_clothes.assetpack", {}}});
        EXPECT_TRUE(Initialize());

        // Set before the canvas is created, so that one canvas unit is one pixel in the probes.
        engine::Screen::SetResolution(200, 100);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        auto* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), "hero", {100, 5, 1, 1});
        m_hero = &rect->GetGameObject();
        m_graphic = m_hero->AddComponent<SkeletonFigure>();
        m_graphic->SetSkeletonAsset(skeleton_test::LoadSample());
    }
    // Runs before the base class is torn down, so the facade does not keep a manager that is going
    // away.
    ~SkeletonHelpersTest() override { AppFacade::Reset(); }

    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path) {
        std::shared_ptr<engine::Sprite> sprite;
        // The callback has run by the time the call returns, which is why it may write to a local
        // variable. An asset that is not a sprite leaves the result null and fails the test.
        m_manager->LoadSpriteAssetSync(path, {}, [&](const std::shared_ptr<engine::Object>& o) {
            sprite = std::dynamic_pointer_cast<engine::Sprite>(o);
        });
        EXPECT_TRUE(sprite) << path;
        return sprite;
    }

    // Holds what the latest frame drew, so a change becomes visible here only after another Step.
    const engine::Texture2D& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    engine::Canvas* m_canvas = nullptr;
    GameObject* m_hero = nullptr;
    SkeletonFigure* m_graphic = nullptr;
};

// The sample's setup pose as drawn: body, arm and head in their colours.
const std::vector<ui_test::Probe> kSetupProbes{
    {100, 40, kRed}, {120, 55, kGreen}, {100, 85, kBlue}, {140, 80, kBlack}, {100, 70, kBlack}};

TEST_F(SkeletonHelpersTest, ASkinChangeWithoutSpritesRepacksTheDefaultSkinAfterASecond) {
    auto* change = m_hero->AddComponent<Tessel::SkeletonSkinChange>();
    Step(0.25);  // starts, and waits
    Step(0.25);
    Step(0.25);
    Step(0.25);
    EXPECT_FALSE(change->runtimeAtlas);
    // The first frame only begins the wait. The three after it add up to 0.75 s, and this one
    // completes the second.
    Step(0.25);
    ASSERT_TRUE(change->runtimeAtlas);
    EXPECT_EQ(change->runtimeAtlas->Name(), "repacked skin");
    EXPECT_EQ(change->runtimeMaterial->GetTexture("_MainTex"), change->runtimeAtlas);
    // The source material was taken from the atlas: the page's.
    EXPECT_EQ(change->sourceMaterial, m_graphic->Materials()[0]);
    EXPECT_EQ(m_graphic->GetSkeleton()->Skin()->Name(), "repacked skin");
    EXPECT_EQ(m_graphic->OverrideTexture(), change->runtimeAtlas);
    // Drawing from one texture needs every slot to point into the new atlas, including slots whose
    // part was not replaced.
    for (const auto& slot : m_graphic->GetSkeleton()->Slots()) {
        EXPECT_EQ(slot.attachment->Picture().texture, change->runtimeAtlas);
    }
    // Draws a frame without moving time on.
    Step(0);
    // Repacking moves the pictures to other places in a texture but must not alter the drawing, so
    // the setup pose's probes still hold.
    ui_test::ExpectPicture(Frame(), m_data.Path(), "skin_change_default", kSetupProbes);
}

TEST_F(SkeletonHelpersTest, ReplacedPartsShowTheirSpritesFromOneAtlasHoldingEveryPicture) {
    auto* change = m_hero->AddComponent<Tessel::SkeletonSkinChange>();
    auto source = std::make_shared<engine::Material>("skin material", nullptr);
    // An arbitrary property that can reach the runtime material only if that is made from the
    // source material given here.
    source->SetFloat("_Glow", 0.5f);
    change->sourceMaterial = source;
    change->up_body_s_Sprite = LoadSprite("Art/UI/Clothes/shirt");
    change->up_body_s_Slot = "body";
    change->up_body_s_Key = "body";
    change->shoe_s_l_Sprite = LoadSprite("Art/UI/Clothes/boots");
    change->shoe_s_l_Slot = "arm";
    change->shoe_s_l_Key = "arm";
    // Called directly, so the one-second wait of the component's own start is not involved.
    change->Apply();

    ASSERT_TRUE(change->customSkin);
    EXPECT_EQ(change->customSkin->Name(), "custom skin");
    // Only the two replaced parts are in the custom skin. The head comes from the base skin, yet
    // the atlas must hold it too, as checked below.
    EXPECT_EQ(change->customSkin->GetEntries().size(), 2u);
    EXPECT_EQ(change->runtimeMaterial->GetFloat("_Glow"), 0.5f);
    // The region table of the atlas: each attachment's picture holds its source's pixels.
    const engine::Texture2D& atlas = *change->runtimeAtlas;
    std::vector<ui_test::Probe> probes;
    for (const auto& slot : m_graphic->GetSkeleton()->Slots()) {
        const engine::AttachmentPicture& picture = slot.attachment->Picture();
        ASSERT_EQ(picture.texture, change->runtimeAtlas) << picture.name;
        Color32 corner = atlas.GetPixel(picture.x, picture.y);
        // The last pixel inside the picture is at x + width - 1; one further would belong to a
        // neighbour or to padding.
        Color32 far = atlas.GetPixel(picture.x + picture.width - 1, picture.y + picture.height - 1);
        probes.push_back({picture.x, picture.y, corner});
        probes.push_back({picture.x + picture.width - 1, picture.y + picture.height - 1, far});
        // A replaced part carries its sprite's name instead of the slot's. Purple first and cyan
        // last also show that the shirt was not mirrored on its way into the atlas.
        if (picture.name == "shirt") {
            EXPECT_EQ(corner, kPurple);
            EXPECT_EQ(far, kCyan);
        } else if (picture.name == "boots") {
            EXPECT_EQ(corner, kOrange);
        } else {
            EXPECT_EQ(picture.name, "head");
            EXPECT_EQ(corner, kBlue);
        }
    }
    ui_test::ExpectPicture(atlas, m_data.Path(), "skin_change_atlas", probes);

    // The shirt is 24 x 12 pixels, shown at the body's 1.25 units a pixel: 30 x 15 around
    // (100, 45); the boots stretch over the arm's mesh.
    Step(0);
    // The shirt spans x 85 to 115 with its colours meeting at 100, so 90 is purple and 110 is
    // cyan. Its lower edge is at 45 - 7.5 = 37.5, so the probe at height 30 hits the empty canvas.
    ui_test::ExpectPicture(Frame(), m_data.Path(), "skin_change_drawn",
                           {{90, 45, kPurple},
                            {110, 45, kCyan},
                            {100, 30, kBlack},
                            {120, 55, kOrange},
                            {100, 85, kBlue}});

    // Applying again keeps what was replaced.
    change->up_body_s_Sprite = nullptr;
    change->Apply();
    EXPECT_EQ(change->customSkin->GetEntries().size(), 2u);
    // Slot 0 is the body's. It still shows the shirt although the sprite field is now null: a null
    // sprite means no new replacement, not a return to the original.
    EXPECT_EQ(m_graphic->GetSkeleton()->Slots()[0].attachment->Picture().name, "shirt");
}

// A failing part must leave no partial result, even when another part of the same change is valid.
TEST_F(SkeletonHelpersTest, PartsNamingUnknownSlotsOrAttachmentsReplaceNothing) {
    auto* change = m_hero->AddComponent<Tessel::SkeletonSkinChange>();
    struct Case {
        std::string slot, key, baseSkin, error;
    };
    // The first two cases fail on the slot and on the attachment within a known slot. The third
    // names a valid part but a base skin that does not exist.
    const std::vector<Case> cases{
        {"tail", "tail", "default", "part shoe_s_r: skeleton 'hero' has no slot 'tail'"},
        {"arm", "claw", "default",
         "part shoe_s_r: skin 'default' has no attachment 'claw' in slot 'arm'"},
        {"arm", "arm", "winter", "skeleton 'hero' has no skin 'winter'"},
    };
    // This part is correct in every case, so a skin applied before the other part was checked
    // would be noticed below.
    change->up_body_s_Sprite = LoadSprite("Art/UI/Clothes/shirt");
    change->up_body_s_Slot = "body";
    change->up_body_s_Key = "body";
    for (const Case& c : cases) {
        change->shoe_s_r_Sprite = LoadSprite("Art/UI/Clothes/boots");
        change->shoe_s_r_Slot = c.slot;
        change->shoe_s_r_Key = c.key;
        change->baseSkinName = c.baseSkin;
        try {
            change->Apply();
            // Reached only if nothing was thrown; the remaining cases still run.
            ADD_FAILURE() << "applied " << c.slot << "/" << c.key;
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        EXPECT_FALSE(change->customSkin);
        // No skin was put on the skeleton, so it goes on showing its setup attachments.
        EXPECT_FALSE(m_graphic->GetSkeleton()->Skin());
    }
    // Through its start: the error ends the routine, is logged, and the skeleton draws on.
    engine::LogCapture log;
    auto* started = GameObject::Create("other", m_canvas->GetTransform());
    auto* hidden = started->AddComponent<SkeletonFigure>();
    hidden->SetSkeletonAsset(skeleton_test::LoadSample());
    // Fully transparent, so that this second figure adds nothing to the frame and the probes at
    // the end see only the hero.
    hidden->SetColor({1, 1, 1, 0});
    auto* failing = started->AddComponent<Tessel::SkeletonSkinChange>();
    failing->up_body_s_Sprite = LoadSprite("Art/UI/Clothes/shirt");
    // The key is left unset, as the unknown slot is reported before the key matters.
    failing->up_body_s_Slot = "tail";
    // One frame to start and four to wait a second, with one to spare.
    for (int i = 0; i < 6; ++i) {
        Step(0.25);
    }
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "has no slot 'tail'"));
    EXPECT_FALSE(failing->runtimeAtlas);
    ui_test::ExpectProbes(Frame(), kSetupProbes, "after the failed change");
}

// Replacing happens in two steps: SetChangeSkin loads a sprite and stores it in a custom skin, and
// ToChangeSkin repacks that skin and puts it on the skeleton.
TEST_F(SkeletonHelpersTest, TheUtilityLoadsSpritesThroughTheManagerAndShowsThemOnRequest) {
    auto* util = m_hero->AddComponent<Tessel::SkeletonSkinChangeUtil>();
    util->SetChangeSkin("Art/UI/Clothes/shirt", "body", "body");
    EXPECT_EQ(util->baseSkinName, "default");
    ASSERT_TRUE(util->skinSprite);
    EXPECT_EQ(util->skinSprite->Name(), "shirt");
    EXPECT_EQ(util->SourceMaterial(), m_graphic->Materials()[0]);
    // Prepared, not shown yet.
    EXPECT_EQ(m_graphic->GetSkeleton()->Slots()[0].attachment->Picture().name, "body");
    // Answers from the prepared custom skin, while the skeleton itself still shows the old part.
    EXPECT_EQ(util->GetAttachmentImgName("body", "body"), "shirt");

    // Adds to the same custom skin, so one ToChangeSkin below shows both parts.
    util->SetChangeSkin("Art/UI/Clothes/boots", "arm", "arm");
    EXPECT_EQ(util->GetAttachmentImgName("arm", "arm"), "boots");
    util->ToChangeSkin();
    ASSERT_TRUE(util->RuntimeAtlas());
    EXPECT_EQ(m_graphic->OverrideTexture(), util->RuntimeAtlas());
    EXPECT_EQ(m_graphic->GetSkeleton()->Slots()[0].attachment->Picture().name, "shirt");
    Step(0);
    ui_test::ExpectProbes(Frame(), {{90, 45, kPurple}, {120, 55, kOrange}, {100, 85, kBlue}},
                          "the utility's skin");

    struct Case {
        std::string path, slot, key, error;
    };
    // The hat comes last on purpose: the check after the loop expects the sprite left by the
    // latest load, which is none.
    const std::vector<Case> cases{
        {"Art/UI/Clothes/shirt", "tail", "body", "has no slot 'tail'"},
        {"Art/UI/Clothes/shirt", "body", "cape", "has no attachment 'cape' in slot 'body'"},
        {"Art/UI/Clothes/hat", "body", "body", "no sprite loaded from 'Art/UI/Clothes/hat'"},
    };
    for (const Case& c : cases) {
        try {
            util->SetChangeSkin(c.path, c.slot, c.key);
            ADD_FAILURE() << "prepared " << c.path << " " << c.slot << "/" << c.key;
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        // A failed call neither adds an entry nor removes the two prepared earlier.
        EXPECT_EQ(util->CustomSkin()->GetEntries().size(), 2u);
    }
    EXPECT_FALSE(util->skinSprite);  // the hat did not load
    // The head exists in the skeleton but was never replaced, so the custom skin has no entry for
    // it.
    EXPECT_THROW(util->GetAttachmentImgName("head", "head"), engine::ArgumentError);
    // An asset of another type counts as no sprite.
    util->LoadAssetCallbck(std::make_shared<engine::Texture2D>("not a sprite", 1, 1));
    EXPECT_FALSE(util->skinSprite);

    // Without the manager there is nothing to load with.
    AppFacade::Reset();
    // A different error type than for a bad path, slot or key, so callers can tell a missing
    // manager from wrong arguments.
    EXPECT_THROW(util->SetChangeSkin("Art/UI/Clothes/shirt", "body", "body"),
                 engine::MissingReferenceError);
}

// The decision rests on the component's own record of the current name, not on what the track is
// playing. An equal name or an empty one leaves the track alone.
TEST_F(SkeletonHelpersTest, PlayingByNameStartsOnlyAnAnimationItHasNotStarted) {
    struct Case {
        std::optional<std::string> current;
        std::string play;
        std::string expected;  // on track 0 afterwards
        float time;            // its time afterwards
    };
    // The graphic plays "walk" 0.5 s in before the component starts.
    const std::vector<Case> cases{
        {std::nullopt, "wave", "wave", 0},
        {"walk", "walk", "walk", 0.5f},
        {"walk", "wave", "wave", 0},
        {"wave", "", "walk", 0.5f},
    };
    for (const Case& c : cases) {
        auto* rect = tessel_test::PlaceRect(m_canvas->GetTransform(), "player", {0, 0, 1, 1});
        auto* graphic = rect->GetGameObject().AddComponent<SkeletonFigure>();
        graphic->SetSkeletonAsset(skeleton_test::LoadSample());
        graphic->GetAnimationState()->SetAnimation(0, "walk", true);
        // Moves the animation off its beginning, so that a restart would show as time 0.
        graphic->GetAnimationState()->Update(0.5f);
        graphic->SetEnabled(false);  // holds the time while the component starts
        auto* play = rect->GetGameObject().AddComponent<Tessel::SkeletonPlayAnimByName>();
        // Both names are set before the frame in which the component starts and compares them.
        play->curAnimatioName = c.current;
        play->playAnimationName = c.play;
        Step(0.1);
        const engine::SkeletonTrack* track = graphic->GetAnimationState()->GetCurrent(0);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->animation->Name(), c.expected) << c.play;
        EXPECT_NEAR(track->time, c.time, 1e-5) << c.play;
        // Holds for both outcomes: the kept "walk" was started as a loop above, and a newly
        // started animation loops as well.
        EXPECT_TRUE(track->loop);
        EXPECT_EQ(play->AnimationState(), graphic->GetAnimationState());
        // The record takes over the requested name, whether or not that animation had to be
        // started.
        if (!c.play.empty()) {
            EXPECT_EQ(play->curAnimatioName, c.play);
        }
        // Removes this case's player, so that the next case starts with a single figure of that
        // name.
        GameObject::DestroyImmediate(&rect->GetGameObject());
    }
}

TEST_F(SkeletonHelpersTest, AFollowerSitsOnItsBoneTurnedAndMirroredAsItsOptionsSay) {
    m_graphic->GetAnimationState()->SetAnimation(0, "wave", false);
    m_graphic->SetEnabled(false);  // posed by hand below
    m_graphic->UpdatePose(0.5f);   // the arm at (10, 50) turned by 45 degrees

    auto* child = GameObject::Create("badge", m_hero->GetTransform());
    // A child of the skeleton's object can take the bone's position as its own local position,
    // which is why the checks below read it directly.
    auto* onChild = child->AddComponent<Tessel::BoneFollowerGraphic>();
    onChild->boneName = "arm";
    onChild->SetSkeletonGraphic(m_graphic);
    // Setting the graphic initialises the follower at once, without a frame.
    ASSERT_TRUE(onChild->valid);
    ASSERT_TRUE(onChild->bone);
    EXPECT_EQ(onChild->bone->Name(), "arm");
    auto* sibling = GameObject::Create("label", m_canvas->GetTransform());
    // x and y are to be overwritten by the bone's position; z must stay 7, since following z is
    // switched off.
    sibling->GetTransform().SetLocalPosition({3, 4, 7});
    auto* onSibling = sibling->AddComponent<Tessel::BoneFollowerGraphic>();
    onSibling->boneName = "head";
    onSibling->followBoneRotation = false;
    onSibling->followZPosition = false;
    onSibling->SetSkeletonGraphic(m_graphic);
    // Followers move during a frame; no time passes, so the pose set by hand stays.
    Step(0);

    const engine::Transform& onBone = child->GetTransform();
    EXPECT_NEAR(onBone.LocalPosition().x, 10, 1e-3);
    EXPECT_NEAR(onBone.LocalPosition().y, 50, 1e-3);
    EXPECT_NEAR(onBone.LocalEulerAngles().z, 45, 1e-2);
    // The label is not below the skeleton's object, so its position is converted into that
    // object's space before it is compared with the bone's (0, 80).
    Vector3 head = m_hero->GetTransform().InverseTransformPoint(sibling->GetTransform().Position());
    EXPECT_NEAR(head.x, 0, 1e-3);
    EXPECT_NEAR(head.y, 80, 1e-3);
    EXPECT_NEAR(sibling->GetTransform().Position().z, 7, 1e-3);
    EXPECT_NEAR(sibling->GetTransform().LocalEulerAngles().z, 0, 1e-3);

    // Mirrored: the badge moves to the left and is mirrored too, its x axis still along the
    // bone; without following the flip it only turns with the bone.
    m_graphic->GetSkeleton()->SetFlipX(true);
    // A flip takes effect in the bones only when the pose is computed again.
    m_graphic->UpdatePose(0);
    Step(0);
    EXPECT_NEAR(onBone.LocalPosition().x, -10, 1e-3);
    EXPECT_NEAR(onBone.LocalScale().x, -1, 1e-6);
    // A and C are the first column of the bone's matrix, the direction of its x axis. Mirrored
    // from 45 degrees, that is about (-0.71, 0.71).
    Vector3 axis = onBone.LocalToWorldMatrix().MultiplyVector({1, 0, 0});
    auto bone = m_graphic->GetSkeleton()->FindBone("arm");
    EXPECT_NEAR(axis.x, bone->A(), 1e-3);
    EXPECT_NEAR(axis.y, bone->C(), 1e-3);
    onChild->followSkeletonFlip = false;
    Step(0);
    EXPECT_NEAR(onBone.LocalScale().x, -1, 1e-6);  // left as it was
    // The direction (-0.71, 0.71) lies at 135 degrees. Without the mirrored scale, the whole turn
    // has to be in the rotation.
    EXPECT_NEAR(onBone.LocalEulerAngles().z, 135, 1e-2);

    // The local scale follows the bone's when asked.
    onChild->followLocalScale = true;
    // Set without computing the pose again, so the follower must read the bone's local scale and
    // not its world matrix. The result is +2, because the flip is no longer followed.
    m_graphic->GetSkeleton()->FindBone("arm")->scaleX = 2;
    Step(0);
    EXPECT_NEAR(onBone.LocalScale().x, 2, 1e-6);
}

// A follower is valid once it has a skeleton, even if the named bone is not in it. The missing
// bone is logged, and a later SetBone can put it right.
TEST_F(SkeletonHelpersTest, AFollowerWithoutItsSkeletonOrBoneWaitsAndReports) {
    engine::LogCapture log;
    auto* badge = GameObject::Create("badge", m_hero->GetTransform());
    auto* follower = badge->AddComponent<Tessel::BoneFollowerGraphic>();
    EXPECT_FALSE(follower->valid);
    Step(0);  // initialises again, still without a skeleton
    EXPECT_FALSE(follower->valid);
    EXPECT_FALSE(follower->SetBone("arm"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Bone not found: arm"));

    // Assigns the field directly instead of calling SetSkeletonGraphic, so the follower
    // initialises itself in the next frame.
    follower->SkeletonGraphic = m_graphic;
    follower->boneName = "tail";
    Step(0);
    EXPECT_TRUE(follower->valid);
    EXPECT_FALSE(follower->bone);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Bone not found: tail"));
    // Finding a bone returns true and the follower goes on from there: the next frame puts the
    // badge at the head's height of 80.
    EXPECT_TRUE(follower->SetBone("head"));
    Step(0);
    EXPECT_NEAR(badge->GetTransform().LocalPosition().y, 80, 1e-3);
    // A bone kept past its skeleton still reads its last pose and name.
    std::shared_ptr<engine::SkeletonBone> kept = follower->bone;
    {
        auto* other = GameObject::Create("other", m_canvas->GetTransform());
        auto* graphic = other->AddComponent<SkeletonFigure>();
        graphic->SetSkeletonAsset(skeleton_test::LoadSample());
        kept = graphic->GetSkeleton()->FindBone("arm");
        // Destroys the figure and its skeleton while the shared pointer still holds a bone. The
        // parent has to stay readable as well.
        GameObject::DestroyImmediate(other);
    }
    EXPECT_EQ(kept->Name(), "arm");
    EXPECT_EQ(kept->Parent()->Name(), "body");
    // Bone coordinates are in skeleton units, drawn at 100 pixels each, so the arm's 0.5 is a
    // height of 50 on the canvas.
    EXPECT_NEAR(kept->WorldY() * 100, 50, 1e-3);
    // New data makes new bones: the follower finds its bone in them.
    m_graphic->SetSkeletonAsset(skeleton_test::LoadSample());
    Step(0);
    Step(0);
    // Compares the objects and not the names: a stale bone from the old data would also be called
    // "head".
    EXPECT_EQ(follower->bone, m_graphic->GetSkeleton()->FindBone("head"));
}

}  // namespace

namespace {

TEST_F(SkeletonHelpersTest, LayoutsConfigureTheHelpersAndCopiesKeepTheirSettings) {
    // Makes the component type names used in the layout below known, so it has to come before the
    // layout is instantiated.
    Tessel::RegisterUiComponents();
    auto data = skeleton_test::LoadSample();
    auto shirt = LoadSprite("Art/UI/Clothes/shirt");
    // Stands in for asset loading and answers for one skeleton and one sprite; anything else
    // resolves to null. It hands out the same shared objects each time, so the checks can compare
    // pointers.
    auto resolve = [&](std::string_view name, AssetType type) -> std::shared_ptr<engine::Object> {
        if (type == AssetType::SkeletonAsset && name == "hero") {
            return data;
        }
        return type == AssetType::Sprite && name == "shirt" ? shirt : nullptr;
    };
    constexpr const char* kLayout = R"({"root": {"name": "Hero", "components": [
        {"type": "RectTransform"},
        {"type": "SkeletonFigure", "id": "graphic",
         "settings": {"skeletonAsset": {"$asset": "hero", "type": "SkeletonAsset"}}},
        {"type": "SkeletonSkinChange", "settings": {"baseSkinName": "alt", "repack": false,
         "shoe_s_r_Sprite": {"$asset": "shirt", "type": "Sprite"}, "shoe_s_r_Slot": "head",
         "shoe_s_r_Key": "head"}},
        {"type": "SkeletonPlayAnimByName", "settings": {"playAnimationName": "walk",
         "curAnimatioName": "wave"}},
        {"type": "SkeletonSkinChangeUtil", "settings": {"baseSkinName": "alt"}},
        {"type": "SkeletonAnimationPreview", "settings": {"animationName": "wave"}}],
      "children": [{"name": "Badge", "components": [{"type": "BoneFollowerGraphic",
        "settings": {"SkeletonGraphic": {"$ref": "graphic"}, "boneName": "head",
                     "followZPosition": false}}]}]}})";
    auto layout = engine::ObjectTemplate::FromJson("hero", kLayout, resolve);
    GameObject* made = engine::Instantiate(*layout, &m_canvas->GetTransform());
    // Copied before any frame has run, so the copy is made from the configured values and not from
    // state that a started component has changed.
    GameObject* copy = engine::Instantiate(*made, &m_canvas->GetTransform());
    // Also ahead of the first frame: once started, the player records "walk" in place of the
    // "wave" expected here.
    for (GameObject* hero : {made, copy}) {
        auto* change = hero->GetComponent<Tessel::SkeletonSkinChange>();
        EXPECT_EQ(change->baseSkinName, "alt");
        EXPECT_FALSE(change->repack);
        EXPECT_EQ(change->shoe_s_r_Sprite, shirt);
        EXPECT_EQ(change->shoe_s_r_Slot, "head");
        EXPECT_EQ(hero->GetComponent<Tessel::SkeletonPlayAnimByName>()->curAnimatioName, "wave");
        EXPECT_EQ(hero->GetComponent<Tessel::SkeletonSkinChangeUtil>()->baseSkinName, "alt");
        EXPECT_EQ(hero->GetComponent<Tessel::SkeletonAnimationPreview>()->animationName, "wave");
        auto* follower = hero->GetTransform()
                             .Find("Badge")
                             ->GetGameObject()
                             .GetComponent<Tessel::BoneFollowerGraphic>();
        // The reference is resolved within each hero, so the copy's follower must point to the
        // copy's figure and not to the original's.
        EXPECT_EQ(follower->SkeletonGraphic.Get(), hero->GetComponent<SkeletonFigure>());
        EXPECT_FALSE(follower->followZPosition);
    }
    // Starts the components and lets the follower initialise from its configured reference.
    Step(0.1);
    auto* follower = made->GetTransform()
                         .Find("Badge")
                         ->GetGameObject()
                         .GetComponent<Tessel::BoneFollowerGraphic>();
    EXPECT_TRUE(follower->valid);
    // The recorded name "wave" differs from "walk", so "walk" was started. The preview's "wave"
    // has not taken over track 0.
    EXPECT_EQ(
        made->GetComponent<SkeletonFigure>()->GetAnimationState()->GetCurrent(0)->animation->Name(),
        "walk");
    // A second later the custom skin, not repacked, is worn: the alt skin's head is the shirt
    // (the slot itself shows "hand" by then, as "walk" says).
    for (int i = 0; i < 5; ++i) {
        // Together 1.25 s after the frame that started the components, enough for the one-second
        // wait.
        Step(0.25);
    }
    engine::Skeleton& skeleton = *made->GetComponent<SkeletonFigure>()->GetSkeleton();
    // With repacking on, the name would be "repacked skin"; here the custom skin is worn directly.
    EXPECT_EQ(skeleton.Skin()->Name(), "custom skin");
    // Looks the attachment up in the skin by slot and key, so the result does not depend on what
    // the animation shows in that slot.
    EXPECT_EQ(skeleton.GetAttachment("head", "head")->Picture().name, "shirt");
}

}  // namespace
