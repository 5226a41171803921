/*
 * Tests the skeleton runtime against the small sample skeleton, with positions given in pixels at
 * 100 a unit. Poses flow one way: an animation state is advanced with Update, Apply writes it to
 * the skeleton's bones and slots, and UpdateWorldTransforms turns that into the world positions
 * the helpers read. Later tests cover looking up, wearing and merging skins. The last two build
 * assets from JSON, either made in code or broken on purpose by text replacement, and check that
 * errors name the offending place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/errors.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_animation_state.h"
#include "engine/skeleton/skeleton_asset.h"
#include "tests/engine/skeleton/skeleton_samples.h"

namespace {

using engine::Skeleton;
using engine::SkeletonAnimationState;
using engine::Vector2;

// Compares a bone's world position, scaled from units to pixels, with the expected one. A missing
// bone ends the helper early instead of dereferencing null. The label tells apart several calls
// for the same bone in one test.
void ExpectBoneAt(const Skeleton& skeleton, const char* name, Vector2 pixels,
                  const std::string& label) {
    auto bone = skeleton.FindBone(name);
    ASSERT_TRUE(bone) << name;
    EXPECT_NEAR(bone->WorldX() * 100, pixels.x, 1e-3) << label << ": " << name;
    EXPECT_NEAR(bone->WorldY() * 100, pixels.y, 1e-3) << label << ": " << name;
}

// The corners an attachment covers, in pixels.
std::vector<Vector2> Corners(const Skeleton& skeleton, const char* slotName) {
    const auto& slots = skeleton.Slots();
    int index = skeleton.FindSlotIndex(slotName);
    // The named slot must exist and show an attachment, as neither is checked here. The positions
    // follow the bone's last computed world transform, so call UpdateWorldTransforms after a
    // change of pose.
    const engine::SkeletonSlot& slot = slots[static_cast<size_t>(index)];
    std::vector<Vector2> positions(static_cast<size_t>(slot.attachment->VertexCount()));
    slot.attachment->WorldPositions(*slot.bone, positions.data());
    for (Vector2& p : positions) {
        p = p * 100;
    }
    return positions;
}

void ExpectNear(const std::vector<Vector2>& seen, const std::vector<Vector2>& expected,
                const std::string& label) {
    // The sizes must match before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(seen.size(), expected.size()) << label;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].x, expected[i].x, 1e-3) << label << " vertex " << i;
        EXPECT_NEAR(seen[i].y, expected[i].y, 1e-3) << label << " vertex " << i;
    }
}

TEST(SkeletonTest, SetupPosePlacesBonesAndAttachmentsAndFlipsMirrorThem) {
    auto data = skeleton_test::LoadSample();
    Skeleton skeleton(data);
    // A new skeleton already stands in its setup pose, so no UpdateWorldTransforms is needed yet.
    // Bone offsets add up along the parents: the arm is at x 10, y 20 + 30 = 50, and the head at y
    // 20 + 60 = 80.
    ExpectBoneAt(skeleton, "arm", {10, 50}, "setup");
    ExpectBoneAt(skeleton, "head", {0, 80}, "setup");
    // The region is centred 20 above the body bone at y 20, so its 40 pixels of height cover y
    // 20..60. Corners run from bottom left through top left and top right to bottom right.
    ExpectNear(Corners(skeleton, "body"), {{-10, 20}, {-10, 60}, {10, 60}, {10, 20}}, "body");
    ExpectNear(Corners(skeleton, "arm"), {{10, 46}, {10, 54}, {34, 54}, {34, 46}}, "arm");
    // The mesh's uvs span its region of the page.
    const auto& armUvs = skeleton.Slots()[1].attachment->Uvs();
    // The arm's region starts at column 16 of the 64-pixel page and is 24 x 8, so uv 0 maps to 16
    // / 64 and uv 1 to 40 / 64 across and 8 / 64 up.
    EXPECT_NEAR(armUvs[0].x, 16.0f / 64, 1e-6);
    EXPECT_NEAR(armUvs[2].x, 40.0f / 64, 1e-6);
    EXPECT_NEAR(armUvs[2].y, 8.0f / 64, 1e-6);

    skeleton.SetFlipX(true);
    // The flip reaches the bones' world positions through this call, so it has to come before the
    // checks.
    skeleton.UpdateWorldTransforms();
    ExpectBoneAt(skeleton, "arm", {-10, 50}, "flipped on x");
    ExpectNear(Corners(skeleton, "arm"), {{-10, 46}, {-10, 54}, {-34, 54}, {-34, 46}},
               "arm flipped on x");
    skeleton.SetFlipY(true);
    skeleton.UpdateWorldTransforms();
    ExpectBoneAt(skeleton, "head", {0, -80}, "flipped on both");
    // Mirroring on both axes equals half a turn. It may be reported as 180 or -180, hence the
    // absolute value.
    EXPECT_NEAR(std::abs(skeleton.FindBone("arm")->WorldRotation()), 180, 1e-3);
}

TEST(SkeletonTest, AnimationsInterpolateLoopAndChangeAttachmentsOnTracks) {
    auto data = skeleton_test::LoadSample();
    Skeleton skeleton(data);
    SkeletonAnimationState state(data);
    state.SetAnimation(0, "wave", false);
    // Half way between the keys 0 degrees at 0 s and 90 degrees at 1 s gives 45 degrees.
    state.Update(0.5f);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransforms();
    EXPECT_NEAR(skeleton.FindBone("arm")->WorldRotation(), 45, 1e-3);
    // The arm's tip turns about its bone.
    float tip = 24 * std::sqrt(0.5f);
    // Corner 2 is 24, 4 from the arm bone. Turned by 45 degrees its x becomes (24 - 4) * 0.7071 =
    // 14.14, and the bone adds 10, giving about 24.14.
    EXPECT_NEAR(Corners(skeleton, "arm")[2].x, 10 + tip - 4 * std::sqrt(0.5f), 1e-3);

    // Past the end a non-looping animation holds its last key.
    state.Update(2);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransforms();
    EXPECT_NEAR(skeleton.FindBone("arm")->WorldRotation(), 90, 1e-3);
    EXPECT_TRUE(state.GetCurrent(0)->Complete());

    // A second track plays over the first; a looping one wraps around its two seconds.
    state.SetAnimation(1, "walk", true);
    // 2.5 s into a two-second loop is 0.5 s, half way to the key at x 10, so the body stands at 5.
    // Track 0 moves on too and keeps holding its end.
    state.Update(2.5f);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransforms();
    ExpectBoneAt(skeleton, "body", {5, 20}, "walk at 0.5 s");
    EXPECT_EQ(skeleton.Slots()[2].attachment->Name(), "head");
    // The total of 3.25 s wraps to 1.25 s. The body is a quarter of the way back from 10 to 0, at
    // 7.5, and the "hand" key at 1 s has taken effect.
    state.Update(0.75f);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransforms();
    ExpectBoneAt(skeleton, "body", {7.5f, 20}, "walk at 1.25 s");
    EXPECT_EQ(skeleton.Slots()[2].attachment->Name(), "hand");
    ExpectBoneAt(skeleton, "head", {7.5f, 80}, "the head follows the body");

    // Puts back the attachments as well as the bones: the head slot shows "head" again without an
    // animation being applied.
    skeleton.SetToSetupPose();
    skeleton.UpdateWorldTransforms();
    ExpectBoneAt(skeleton, "body", {0, 20}, "setup again");
    EXPECT_EQ(skeleton.Slots()[2].attachment->Name(), "head");

    // Both an unknown animation name and a negative track are refused.
    EXPECT_THROW(state.SetAnimation(0, "dance", true), engine::ArgumentError);
    EXPECT_THROW(state.SetAnimation(-1, "wave", true), engine::ArgumentError);
}

TEST(SkeletonTest, SkinsAreFoundSetAppendedAndAnswerAttachmentsBySlotAndName) {
    auto data = skeleton_test::LoadSample();
    Skeleton skeleton(data);
    ASSERT_TRUE(data->FindSkin("alt"));
    EXPECT_FALSE(data->FindSkin("missing"));
    EXPECT_EQ(data->DefaultSkin()->Name(), "default");

    // Wearing a skin swaps the attachments shown under the same name.
    skeleton.SetSkin("alt");
    // An attachment's name and its picture's name can differ: "alt" has an attachment called
    // "head" that shows the atlas region "hand".
    EXPECT_EQ(skeleton.Slots()[2].attachment->Picture().name, "hand");
    // What the skin lacks comes from the default skin.
    EXPECT_EQ(skeleton.GetAttachment("body", "body")->Picture().name, "body");
    EXPECT_THROW(skeleton.SetSkin("missing"), engine::ArgumentError);

    // Appending copies entries and replaces those under the same key.
    engine::SkeletonSkin merged("merged");
    merged.AddSkin(*data->DefaultSkin());
    merged.AddSkin(*data->FindSkin("alt"));
    // The default skin brings four entries: body, arm, head and hand. The one entry of "alt" has
    // the key of the default "head", so it replaces that entry and the count stays at 4.
    EXPECT_EQ(merged.GetEntries().size(), 4u);
    EXPECT_EQ(merged.GetAttachment(2, "head")->Picture().name, "hand");
    EXPECT_EQ(merged.GetAttachment(2, "hand")->Picture().name, "hand");
    // The slot index is part of the key, so "head" is not found under the body's slot 0.
    EXPECT_FALSE(merged.GetAttachment(0, "head"));

    skeleton.SetAttachment("head", "");
    EXPECT_FALSE(skeleton.Slots()[2].attachment);
    skeleton.SetAttachment("head", "hand");
    EXPECT_EQ(skeleton.Slots()[2].attachment->Name(), "hand");
    EXPECT_THROW(skeleton.SetAttachment("tail", "hand"), engine::ArgumentError);
    // "arm" is an attachment of the skin, but under another slot, so the head slot cannot take it.
    EXPECT_THROW(skeleton.SetAttachment("head", "arm"), engine::ArgumentError);
}

TEST(SkeletonDataTest, DescriptionsBuiltInCodeReadAsParsedOnes) {
    // Numbers made in code are signed integers where parsed ones are unsigned.
    engine::Json skeleton = engine::ParseJson(skeleton_test::kSkeletonJson, "skeleton");
    engine::Json atlas = engine::ParseJson(skeleton_test::kAtlasJson, "atlas");
    // A reference into the description, used again below to spoil one index. It stays valid as
    // long as the objects and arrays around it are not replaced.
    engine::Json& triangles = skeleton["skins"]["default"]["arm"]["arm"]["triangles"];
    triangles = engine::Json::array({0, 1, 2, 2, 3, 0});
    // The same value the parsed atlas holds, so a difference in the outcome could come just from
    // the number's type.
    atlas["regions"][1]["x"] = 16;
    auto page = skeleton_test::MakePage();
    auto data =
        engine::SkeletonAsset::FromJson("hero", skeleton, atlas, skeleton_test::PageResolver(page));
    EXPECT_EQ(data->DefaultSkin()->GetAttachment(1, "arm")->Triangles().size(), 6u);
    // A negative index has to be refused as it stands; converted to unsigned it would become a
    // huge index.
    triangles[5] = -1;
    EXPECT_THROW(
        engine::SkeletonAsset::FromJson("hero", skeleton, atlas, skeleton_test::PageResolver(page)),
        engine::FormatError);
}

TEST(SkeletonDataTest, BadDescriptionsFailNamingThePlace) {
    struct Case {
        std::string from, to;  // a replacement in the sample skeleton
        std::string error;
    };
    // Replaces the first match only, so each `from` carries enough of its surroundings to hit the
    // intended place. For instance, "y": 20 alone would hit the body bone before the body's
    // region. A lambda that returns a value cannot use ASSERT, hence EXPECT; with no match,
    // replace then throws std::out_of_range.
    auto skeletonWith = [](const Case& c) {
        std::string text(skeleton_test::kSkeletonJson);
        size_t at = text.find(c.from);
        EXPECT_NE(at, std::string::npos) << c.from;
        return text.replace(at, c.from.size(), c.to);
    };
    // Each case breaks one rule of an otherwise valid skeleton. The parent 'head' does exist, but
    // at bones[3], after the arm at bones[2]. The mesh has four vertices, so index 9 is out of
    // range, four indices do not divide into triangles, and three uv pairs are one too few.
    const std::vector<Case> cases{
        {R"("parent": "body", "x": 10)", R"("parent": "head", "x": 10)",
         "skeleton 'hero': bones[2] 'arm': the parent 'head' is not an earlier bone"},
        {R"({"name": "root"})", R"({"name": "root"}, {"name": "root"})",
         "bones[1] 'root': a second bone of that name"},
        {R"("bone": "arm", "attachment": "arm")", R"("bone": "leg", "attachment": "arm")",
         "slots[1] 'arm': the bone 'leg' is not a bone of the skeleton"},
        {R"("type": "mesh", "vertices")", R"("type": "curve", "vertices")",
         "'skins' 'default': 'arm': 'arm': unknown attachment type 'curve'"},
        {R"("triangles": [0, 1, 2, 2, 3, 0])", R"("triangles": [0, 1, 2, 2, 3, 9])",
         "'triangles' must hold indices of its vertices"},
        {R"("triangles": [0, 1, 2, 2, 3, 0])", R"("triangles": [0, 1, 2, 2])",
         "'triangles' must hold three indices a triangle"},
        {R"("uvs": [0, 0, 0, 1, 1, 1, 1, 0])", R"("uvs": [0, 0, 0, 1, 1, 1])",
         "'vertices' and 'uvs' must have as many pairs"},
        {R"("uvs": [0, 0, 0, 1, 1, 1, 1, 0])", R"("uvs": [0, 0, 0, 1, 1, 1, 2, 0])",
         "'uvs' must lie from 0 to 1"},
        {R"("region": "hand", "width")", R"("region": "foot", "width")",
         "the atlas has no region 'foot'"},
        {R"({"time": 1, "angle": 90})", R"({"time": -1, "angle": 90})",
         "key times must start at 0 or later and never go back"},
        {R"({"time": 1, "name": "hand"})", R"({"time": 1, "name": "wing"})",
         "no skin has the attachment 'wing' for this slot"},
        {R"("y": 20, "width": 20)", R"("y": "up", "width": 20)", "'y' must be a number"},
        {R"("pixelsPerUnit": 100)", R"("pixelsPerUnit": 0)", "'pixelsPerUnit' must be above 0"},
        {R"("pixelsPerUnit": 100)", R"("pixelsPerUnit": 100, "ik": [])", "unknown key 'ik'"},
        {R"("attachment": "head"})", R"("attachment": "hat"})",
         "slots[2] 'head': no skin has its attachment 'hat'"},
        {R"("bones": {"arm")", R"("bones": {"leg")", "'animations' 'wave': 'bones' 'leg'"},
    };
    for (const Case& c : cases) {
        std::string text = skeletonWith(c);
        try {
            skeleton_test::LoadSkeleton(text);
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const engine::FormatError& error) {
            // The message is searched for the expected text, so a case may give just the part that
            // matters.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << error.what() << "\n  expected: " << c.error;
        }
    }

    // The widened arm would end at column 16 + 50 = 66 of a 64-pixel page. 'villain' fails because
    // the sample's resolver answers to the page's own name, "hero", and returns null otherwise.
    const std::vector<Case> atlasCases{
        {R"("width": 24, "height": 8)", R"("width": 50, "height": 8)",
         "skeleton 'hero': atlas: regions[1] 'arm': leaves its page (64 x 64 pixels)"},
        {R"("pages": ["hero"])", R"("pages": ["villain"])",
         "atlas: pages[0]: the Texture2D 'villain' it refers to is not in the bundle"},
        {R"("page": 0, "x": 40)", R"("page": 1, "x": 40)", "'page' 1 is not a page of the atlas"},
        {R"("x": 16, "y": 0,)", R"("x": -16, "y": 0,)", "'x' must be a whole number from 0"},
    };
    for (const Case& c : atlasCases) {
        std::string atlas(skeleton_test::kAtlasJson);
        size_t at = atlas.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        atlas.replace(at, c.from.size(), c.to);
        try {
            skeleton_test::LoadSkeleton(skeleton_test::kSkeletonJson, atlas);
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << error.what() << "\n  expected: " << c.error;
        }
    }
}

}  // namespace
