/*
 * Checks how a skin's attachments can be re-dressed with sprites and then packed into a single
 * atlas texture. The first test clones a region and a mesh over a sprite and compares sizes, uvs,
 * materials and mesh parents. The fixture tests feed such clones, or the sample's default skin, to
 * RepackSkin. They then compare pixels picture by picture, measure the padding, draw a figure
 * wearing the result, and expect ArgumentError for skins that cannot be packed. Sample geometry
 * and colours come from skeleton_samples.h, so the expected numbers here depend on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/skeleton/skeleton_repack.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::AttachmentPicture;
using engine::Color32;
using engine::PictureAttachment;
using engine::ShapeAttachment;
using engine::SkeletonAttachment;

constexpr Color32 kPurple{128, 0, 255, 255};
constexpr Color32 kCyan{0, 255, 255, 255};

// A 40 x 20 texture: purple with a cyan right half in the sprite's rectangle (8, 4, 24, 12).
std::shared_ptr<engine::Sprite> MakeSprite() {
    // The sprite starts 8 columns and 4 rows into its texture, so code that forgot the rectangle's
    // offset would copy unpainted pixels or get the wrong uvs. Its two halves are 12 columns each,
    // 8..19 purple and 20..31 cyan.
    auto texture = std::make_shared<engine::Texture2D>("shirt", 40, 20);
    skeleton_test::FillRect(*texture, 8, 4, 12, 12, kPurple);
    skeleton_test::FillRect(*texture, 20, 4, 12, 12, kCyan);
    return std::make_shared<engine::Sprite>("shirt", texture, engine::Rect{8, 4, 24, 12});
}

// Compares two pictures by offsets from their own corners, since the same pixels usually lie at
// different places in the atlas and in the source texture. The sizes are asserted first because
// the loops use the first picture's size for both. A failed ASSERT leaves just this helper, and
// the calling test goes on.
void ExpectSamePixels(const AttachmentPicture& seen, const AttachmentPicture& original,
                      const std::string& label) {
    ASSERT_EQ(seen.width, original.width) << label;
    ASSERT_EQ(seen.height, original.height) << label;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            ASSERT_EQ(seen.texture->GetPixel(seen.x + x, seen.y + y),
                      original.texture->GetPixel(original.x + x, original.y + y))
                << label << " at " << x << "," << y;
        }
    }
}

// Covers cloning on its own, without the engine fixture: a region first, then a mesh, then a clone
// of a clone, and last a null sprite.
TEST(SkeletonCloneTest, ClonesShowTheSpriteAtItsOwnSizeWithTheSourceMaterial) {
    auto data = skeleton_test::LoadSample();
    auto sprite = MakeSprite();
    engine::Material source("skin source", nullptr);
    // 0.25 is exact in binary floating point, so the value carried over to the clone can be
    // compared with EXPECT_EQ.
    source.SetFloat("_Glow", 0.25f);

    auto body = data->DefaultSkin()->GetAttachment(0, "body");
    auto clone = engine::CloneAttachmentWithSprite(*body, sprite.get(), &source);
    ASSERT_EQ(clone->GetKind(), SkeletonAttachment::Kind::Region);
    EXPECT_EQ(clone->Name(), "body");
    EXPECT_EQ(clone->Picture().texture, sprite->Texture());
    EXPECT_EQ(clone->Picture().x, 8);
    EXPECT_EQ(clone->Picture().width, 24);
    EXPECT_EQ(clone->Picture().material->GetFloat("_Glow"), 0.25f);
    // The source material was given no texture, so the main texture found here was set by the
    // cloning.
    EXPECT_EQ(clone->Picture().material->GetTexture(engine::kMainTextureName), sprite->Texture());
    // The body showed 16 x 32 pixels as 20 x 40: the 24 x 12 sprite shows as 30 x 15.
    const auto& placement = static_cast<const PictureAttachment&>(*clone).Placement();
    EXPECT_NEAR(placement.width * 100, 30, 1e-4);
    EXPECT_NEAR(placement.height * 100, 15, 1e-4);
    // The offset from the bone stays at the original 20 pixels, so the smaller picture keeps the
    // body's centre.
    EXPECT_NEAR(placement.y * 100, 20, 1e-4);
    // Uv 2 is the top right corner: the sprite ends at column 8 + 24 = 32 of 40 and at row 4 + 12
    // = 16 of 20.
    EXPECT_NEAR(clone->Uvs()[2].x, 32.0f / 40, 1e-6);
    EXPECT_NEAR(clone->Uvs()[2].y, 16.0f / 20, 1e-6);

    // A mesh becomes a linked mesh: the same shape over the sprite, the original its parent.
    auto arm = data->DefaultSkin()->GetAttachment(1, "arm");
    auto linked = engine::CloneAttachmentWithSprite(*arm, sprite.get(), &source);
    const auto& mesh = static_cast<const ShapeAttachment&>(*linked);
    EXPECT_EQ(mesh.Shape(), static_cast<const ShapeAttachment&>(*arm).Shape());
    EXPECT_EQ(mesh.ParentMesh(), std::static_pointer_cast<const ShapeAttachment>(arm));
    // The mesh's first uv is 0, 0 within its region, which lands on the sprite's left edge at
    // column 8.
    EXPECT_NEAR(mesh.Uvs()[0].x, 8.0f / 40, 1e-6);
    // A clone of the clone links to the same parent.
    auto again = engine::CloneAttachmentWithSprite(*linked, sprite.get(), nullptr);
    EXPECT_EQ(static_cast<const ShapeAttachment&>(*again).ParentMesh(), mesh.ParentMesh());
    // With no source material the clone still has a material of its own, but one without a shader.
    EXPECT_FALSE(again->Picture().material->GetShader());

    EXPECT_THROW(engine::CloneAttachmentWithSprite(*body, nullptr, &source), engine::ArgumentError);
}

// Adds nothing to EngineTest; the tests below use its m_data and Step.
class SkeletonRepackTest : public tessel_test::EngineTest {};

TEST_F(SkeletonRepackTest, ASkinRepacksIntoOneAtlasWithItsPixelsAndPadding) {
    auto data = skeleton_test::LoadSample();
    auto sprite = MakeSprite();
    engine::Material source("skin source", nullptr);
    source.SetFloat("_Glow", 0.25f);
    engine::SkeletonSkin skin("repacked skin");
    // The default skin goes in first and the body is replaced afterwards. In the other order
    // AddSkin would put the default body back, because it overwrites entries under the same key.
    skin.AddSkin(*data->DefaultSkin());
    skin.SetAttachment(0, "body",
                       engine::CloneAttachmentWithSprite(
                           *data->DefaultSkin()->GetAttachment(0, "body"), sprite.get(), &source));

    // The options are the name given to the skin, texture and material, the source material, the
    // largest atlas side and the padding in pixels.
    engine::RepackedSkin result = engine::RepackSkin(skin, {"repacked skin", &source, 1024, 2});
    ASSERT_TRUE(result.texture);
    EXPECT_EQ(result.texture->Name(), "repacked skin");
    EXPECT_EQ(result.material->Name(), "repacked skin");
    EXPECT_EQ(result.material->GetFloat("_Glow"), 0.25f);
    EXPECT_EQ(result.material->GetTexture(engine::kMainTextureName), result.texture);
    // Pictures of 24 x 12, 24 x 8, 16 x 16 and 8 x 8 (each with its padding) fit in 64 x 64.
    EXPECT_EQ(result.texture->Width(), 64);
    EXPECT_EQ(result.texture->Height(), 64);
    EXPECT_EQ(result.skin->Name(), "repacked skin");
    // Asserted before the loop, which walks the result's entries and so would not notice one that
    // had been dropped.
    ASSERT_EQ(result.skin->GetEntries().size(), skin.GetEntries().size());

    std::vector<AttachmentPicture> placed;
    for (const auto& [key, attachment] : result.skin->GetEntries()) {
        const AttachmentPicture& picture = attachment->Picture();
        EXPECT_EQ(picture.texture, result.texture);
        EXPECT_EQ(picture.material, result.material);
        // Both skins are looked up with the same slot index and attachment name, so repacking has
        // to keep the keys.
        auto original = skin.GetAttachment(key.first, key.second);
        ExpectSamePixels(picture, original->Picture(), key.second);
        placed.push_back(picture);
    }
    // "head" and "hand" of the head slot differ; the "hand" region is shared by nobody else.
    // No two distinct pictures come closer than the padding.
    for (size_t i = 0; i < placed.size(); ++i) {
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const auto& a = placed[i];
            const auto& b = placed[j];
            if (a.x == b.x && a.y == b.y) {
                continue;  // the same picture shown twice
            }
            // A gap on one axis is enough. With a at x 0 and 24 wide, b passes on x from column 26
            // on.
            bool apart = a.x + a.width + 2 <= b.x || b.x + b.width + 2 <= a.x ||
                         a.y + a.height + 2 <= b.y || b.y + b.height + 2 <= a.y;
            EXPECT_TRUE(apart) << a.name << " and " << b.name;
        }
    }

    // The atlas as a picture: the body is now the sprite, purple and cyan.
    auto bodyPicture = result.skin->GetAttachment(0, "body")->Picture();
    auto headPicture = result.skin->GetAttachment(2, "head")->Picture();
    // Probes count from each picture's corner: column 2 is in the purple half, column 20 in the
    // cyan half that starts at 12, and 8, 8 is the middle of the head. The atlas corner 63, 63
    // must stay unpainted.
    ui_test::ExpectPicture(*result.texture, m_data.Path(), "repacked_atlas",
                           {{bodyPicture.x + 2, bodyPicture.y + 2, kPurple},
                            {bodyPicture.x + 20, bodyPicture.y + 10, kCyan},
                            {headPicture.x + 8, headPicture.y + 8, skeleton_test::kBlue},
                            {63, 63, skeleton_test::kNone}});
}

TEST_F(SkeletonRepackTest, ARepackedSkinDrawsAsTheAtlasDidAndOversizeSkinsAreRefused) {
    engine::Screen::SetResolution(200, 100);
    auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    auto* rect = tessel_test::PlaceRect(canvas->GetTransform(), "hero", {100, 5, 1, 1});
    auto* graphic = rect->GetGameObject().AddComponent<engine::SkeletonFigure>();
    graphic->SetSkeletonAsset(skeleton_test::LoadSample());
    engine::RepackedSkin result = engine::RepackSkin(*graphic->GetSkeletonAsset()->DefaultSkin(),
                                                     {"packed", nullptr, 1024, 2});
    // The repacked uvs point into the new atlas, so the figure needs the new skin and the atlas as
    // its texture together. A pose update of zero seconds then leaves the setup pose in place for
    // the frame drawn by Step.
    graphic->GetSkeleton()->SetSkin(result.skin);
    graphic->GetSkeleton()->SetSlotsToSetupPose();
    graphic->SetOverrideTexture(result.texture);
    graphic->UpdatePose(0);
    Step(0);
    const auto& frame = engine::CanvasDrawing::Current().FrameBuffer();
    // The figure stands at 100, 5, so sample positions shift by that much: the body covers y
    // 25..65, the arm x 110..134 and y 51..59, the head y 77..93.
    EXPECT_EQ(frame.GetPixel(100, 40), skeleton_test::kRed);
    EXPECT_EQ(frame.GetPixel(120, 55), skeleton_test::kGreen);
    EXPECT_EQ(frame.GetPixel(100, 85), skeleton_test::kBlue);

    // Too large for the atlas, alone or together.
    auto wide = std::make_shared<engine::Texture2D>("wide", 1100, 4);
    engine::Sprite wideSprite("wide", wide, {0, 0, 1100, 4});
    engine::SkeletonSkin tooWide("too wide");
    tooWide.SetAttachment(0, "body",
                          engine::CloneAttachmentWithSprite(*result.skin->GetAttachment(0, "body"),
                                                            &wideSprite, nullptr));
    EXPECT_THROW(engine::RepackSkin(tooWide, {"x", nullptr, 1024, 2}), engine::ArgumentError);
    try {
        // The body takes the full 32 rows and 16 of the 32 columns, which leaves no room for the
        // 24-wide arm. The count of 4 includes "hand", which the setup pose does not show.
        engine::RepackSkin(*graphic->GetSkeletonAsset()->DefaultSkin(), {"x", nullptr, 32, 2});
        ADD_FAILURE() << "packed into 32 x 32";
    } catch (const engine::ArgumentError& error) {
        EXPECT_STREQ(error.what(),
                     "skin 'default': its 4 pictures do not fit in one 32 x 32 atlas");
    }
    EXPECT_THROW(engine::RepackSkin(engine::SkeletonSkin("empty"), {"x", nullptr, 1024, 2}),
                 engine::ArgumentError);

    // A sprite whose bundle was unloaded with its objects has no pixels left to copy.
    auto gone = std::make_shared<engine::Texture2D>("gone", 8, 8);
    engine::Sprite goneSprite("gone", gone, {0, 0, 8, 8});
    engine::SkeletonSkin withGone("with gone");
    // The clone is made while the texture still exists, so the error expected below has to come
    // from RepackSkin.
    withGone.SetAttachment(0, "body",
                           engine::CloneAttachmentWithSprite(*result.skin->GetAttachment(0, "body"),
                                                             &goneSprite, nullptr));
    engine::Object::DestroyImmediate(gone.get());
    try {
        engine::RepackSkin(withGone, {"x", nullptr, 1024, 2});
        ADD_FAILURE() << "packed an unloaded texture";
    } catch (const engine::ArgumentError& error) {
        EXPECT_STREQ(error.what(),
                     "skin 'with gone': the texture of picture 'gone' has been unloaded");
    }
}

}  // namespace
