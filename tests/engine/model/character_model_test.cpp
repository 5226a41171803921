/*
 * Tests character models from their JSON description to a posed instance. The first two tests take
 * a well-formed packed model and check its contents, then its shape as a parameter moves between
 * keyforms. The other two run one table of broken descriptions through both ways in, loading from
 * a bundle and packing from source files, and expect an error that names the exact place. Each row
 * changes one thing in a good description, so the reported error can only come from that change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/model/character_model.h"
#include "engine/model/model_instance.h"
#include "tests/engine/model/model_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

namespace {

using engine::AssetType;
using engine::CharacterModel;
using engine::Color32;
using engine::Json;
using engine::ModelInstance;
using engine::Vector2;
using namespace model_test;

using ModelFiles = tessel_test::EngineTest;

// The texel the uv falls on.
Color32 Sample(const engine::Texture2D& texture, Vector2 uv) {
    // The cast truncates, which selects the texel that contains the point. A uv of exactly 1 would
    // give an index one past the last texel, so uvs must stay below 1 here.
    return texture.GetPixel(static_cast<int>(uv.x * texture.Width()),
                            static_cast<int>(uv.y * texture.Height()));
}

TEST_F(ModelFiles, PackedModelsKeepTheirDrawablesParametersAndPages) {
    PackedModel packed;
    ASSERT_TRUE(packed.Model());
    const CharacterModel& model = *packed.Model();
    EXPECT_EQ(model.Size(), Vector2(200, 200));
    ASSERT_EQ(model.Parameters().size(), 1u);
    EXPECT_EQ(model.Parameters()[0].id, "eye_open");
    EXPECT_EQ(model.Parameters()[0].defaultValue, 1.0f);
    // Blink parameters are kept as indices into Parameters(), not as names; 0 is "eye_open".
    EXPECT_EQ(model.EyeBlinkParameters(), std::vector<int>{0});

    struct Expected {
        const char* name;
        int order;
        Color32 colour;  // what its uvs show of the combined pages
    };
    // Listed in the model's own order, since the loop also expects FindDrawable to return the
    // row's index.
    const Expected expected[] = {
        {"body", 0, kBodyBlue},   {"face", 10, kFaceSkin},  {"lid_l", 15, kLidDark},
        {"lid_r", 15, kLidDark},  {"eye_l", 20, kEyeWhite}, {"eye_r", 20, kEyeWhite},
        {"mouth", 30, kMouthRed},
    };
    ASSERT_EQ(model.Drawables().size(), std::size(expected));
    // Two pages become one texture: the 4 x 4 and the 2 x 2 stacked, each with its border.
    EXPECT_EQ(model.PageCount(), 2);
    ASSERT_TRUE(model.Texture());
    EXPECT_EQ(model.Texture()->Width(), 4 + 2 * CharacterModel::kPagePadding);
    // The pages are stacked, so their heights add up (4 + 2) with padding above and below each,
    // four in all. The width needs just the wider page and two paddings.
    EXPECT_EQ(model.Texture()->Height(), 4 + 2 + 4 * CharacterModel::kPagePadding);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& drawable = model.Drawables()[i];
        SCOPED_TRACE(drawable.name);
        EXPECT_EQ(drawable.name, expected[i].name);
        EXPECT_EQ(drawable.drawOrder, expected[i].order);
        EXPECT_EQ(model.FindDrawable(expected[i].name), static_cast<int>(i));
        // The description's uvs refer to a single page, so they have to be mapped into the
        // combined texture. Finding the expected colour at every uv shows that each drawable still
        // points at its own page.
        for (Vector2 uv : drawable.uvs) {
            EXPECT_EQ(Sample(*model.Texture(), uv), expected[i].colour);
        }
    }
    // An unknown drawable name gives -1, whereas an unknown parameter name throws.
    EXPECT_EQ(model.FindDrawable("tail"), -1);
}

TEST_F(ModelFiles, InstancesFollowTheirParametersBetweenKeyforms) {
    PackedModel packed;
    ModelInstance hero(packed.Model());
    const int eye = hero.FindDrawable("eye_l");
    const int lid = hero.FindDrawable("lid_l");
    // Drawn by order, the model's order among equals; the mouth is in front.
    std::vector<std::string> drawn;
    // The two lids share order 15 and the two eyes share 20, so these pairs show that equal orders
    // keep the model's sequence.
    for (int d : hero.DrawingOrder()) {
        drawn.push_back(hero.DrawableName(d));
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"body", "face", "lid_l", "lid_r", "eye_l", "eye_r",
                                               "mouth"}));

    struct Case {
        float set;
        float value;      // as kept: clamped to 0..1
        float eyeBottom;  // the eye's lower edge: 130 open, 139 shut
        float lidOpacity;
    };
    // Positions and opacity are blended linearly between the keys at 0 and 1. At 0.5 the lower
    // edge is 130 + 0.5 * 9 = 134.5 and the lid is half visible. Values outside the range are
    // clamped first, so -3 acts as 0 and 7 as 1.
    const Case cases[] = {
        {1, 1, 130, 0}, {0.5f, 0.5f, 134.5f, 0.5f}, {0, 0, 139, 1}, {-3, 0, 139, 1}, {7, 1, 130, 0},
    };
    // One instance goes through all the cases, so each row also checks that nothing of the
    // previous pose remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        hero.SetParameterValue("eye_open", c.set);
        EXPECT_EQ(hero.ParameterValue("eye_open"), c.value);
        // Vertex 0 lies on the eye's lower edge and vertex 1 on its upper edge. At 0.5 they are at
        // 134.5 and 145.5.
        EXPECT_NEAR(hero.Positions(eye)[0].y, c.eyeBottom, 1e-4);
        // The upper edge comes down as far as the lower one goes up: 150 to 141.
        EXPECT_NEAR(hero.Positions(eye)[1].y, 150 - (c.eyeBottom - 130), 1e-4);
        EXPECT_NEAR(hero.Opacity(lid), c.lidOpacity, 1e-6);
        // Drawables without keyforms keep their shape.
        EXPECT_EQ(hero.Opacity(hero.FindDrawable("face")), 1.0f);
    }
    // The revision moves with every change and only then.
    const auto revision = hero.Revision();
    // The last case left the value at 1, so this sets what is already there and must not count as
    // a change.
    hero.SetParameterValue("eye_open", 1);
    EXPECT_EQ(hero.Revision(), revision);
    hero.SetParameterValue("eye_open", 0.25f);
    EXPECT_GT(hero.Revision(), revision);

    EXPECT_THROW(hero.SetParameterValue("mouth_open", 1), engine::ArgumentError);
    // NaN cannot be clamped into a range, so it is refused like an unknown name. A refused call
    // leaves the earlier 0.25 in place.
    EXPECT_THROW(hero.SetParameterValue("eye_open", std::nanf("")), engine::ArgumentError);
    EXPECT_EQ(hero.ParameterValue("eye_open"), 0.25f);
    // The model has seven drawables, so 7 is the first index past the end.
    EXPECT_THROW(hero.Opacity(7), engine::IndexOutOfRangeError);
    EXPECT_THROW(hero.DrawableName(-1), engine::IndexOutOfRangeError);
}

// A description with one change made by `edit`.
Json Edited(const std::function<void(Json&)>& edit) {
    // A fresh description for each call, so that the edits of different rows never add up.
    Json model = HeroDescription();
    edit(model);
    return model;
}

struct BadFile {
    // Used for the trace alone, to tell which row failed.
    const char* what;
    Json description;
    const char* error;  // what the message says after "CharacterModel 'hero': "
    // What the packer says instead, where it checks the file before the model is read.
    const char* packError = nullptr;
};

// Places in the messages are positions in the JSON arrays, counted from 0. Vertices and uvs are
// flat lists of x and y, and a uv out of range is reported at the start of its pair: the row that
// changes uvs[3] expects uvs[2]. The value 1e300 is finite as a double but far beyond what a float
// holds, so it fails the check for finite numbers.
std::vector<BadFile> BadFiles() {
    return {
        {"not an object", Json::array(), "a model description must be a JSON object",
         "the description must be a JSON object"},
        {"later version", Edited([](Json& m) { m["version"] = 2; }),
         "version: version 2 is not supported"},
        {"no drawables", Edited([](Json& m) { m.erase("drawables"); }), "'drawables' is missing"},
        {"unknown key", Edited([](Json& m) { m["colour"] = 1; }), "unknown key 'colour'"},
        {"flat size", Edited([](Json& m) {
             m["size"] = {200, 0};
         }),
         "size: width and height must be above 0"},
        {"missing page", Edited([](Json& m) { m["pages"][1] = "hero_hair"; }),
         "pages[1]: the Texture2D 'hero_hair' it names is not in the bundle",
         "the Texture2D 'hero_hair' it refers to is not in its folder"},
        {"page out of range", Edited([](Json& m) { m["drawables"][6]["page"] = 2; }),
         "drawables[6] 'mouth'.page: must lie between 0 and 1"},
        {"triangle past the vertices",
         Edited([](Json& m) { m["drawables"][1]["triangles"][4] = 4; }),
         "drawables[1] 'face'.triangles[4]: must lie between 0 and 3"},
        {"negative index", Edited([](Json& m) { m["drawables"][1]["triangles"][0] = -1; }),
         "drawables[1] 'face'.triangles[0]: must lie between 0 and 3"},
        {"half a triangle", Edited([](Json& m) { m["drawables"][0]["triangles"].push_back(1); }),
         "drawables[0] 'body'.triangles: must hold three vertex indices for every triangle"},
        {"odd vertices", Edited([](Json& m) { m["drawables"][0]["vertices"].push_back(1); }),
         "drawables[0] 'body'.vertices: must hold an x and a y for every vertex"},
        {"too few uvs", Edited([](Json& m) {
             // Four numbers make two points, but the drawable has four vertices and needs a uv for
             // each.
             m["drawables"][0]["uvs"] = {0, 0, 1, 1};
         }),
         "drawables[0] 'body'.uvs: has 2 points for 4 vertices"},
        {"uv outside", Edited([](Json& m) { m["drawables"][0]["uvs"][3] = 1.5; }),
         "drawables[0] 'body'.uvs[2]: uvs must lie between 0 and 1"},
        {"huge number", Edited([](Json& m) { m["drawables"][0]["vertices"][5] = 1e300; }),
         "drawables[0] 'body'.vertices[5]: must be a finite number"},
        {"text for a number", Edited([](Json& m) { m["drawables"][0]["vertices"][0] = "20"; }),
         "drawables[0] 'body'.vertices[0]: must be a number"},
        {"name twice", Edited([](Json& m) { m["drawables"][1]["id"] = "body"; }),
         "drawables[1] 'body': the id is taken by an earlier drawable"},
        {"opacity above 1", Edited([](Json& m) { m["drawables"][1]["opacity"] = 1.5; }),
         "drawables[1] 'face'.opacity: must lie between 0 and 1"},
        {"keyform of no parameter",
         Edited([](Json& m) { m["drawables"][4]["keyforms"]["parameter"] = "eye_shut"; }),
         "drawables[4] 'eye_l'.keyforms.parameter: there is no parameter 'eye_shut'"},
        {"keyform of another shape", Edited([](Json& m) {
             // Two numbers make one point. A keyform must give a position for every vertex of its
             // drawable, because vertices are blended one by one.
             m["drawables"][4]["keyforms"]["keys"][0]["vertices"] = {1, 2};
         }),
         "drawables[4] 'eye_l'.keyforms.keys[0].vertices: has 1 points for the drawable's 4"},
        {"keys out of order",
         Edited([](Json& m) { m["drawables"][4]["keyforms"]["keys"][1]["value"] = 0; }),
         "drawables[4] 'eye_l'.keyforms.keys[1].value: key values must rise from key to key"},
        {"empty range", Edited([](Json& m) { m["parameters"][0]["max"] = 0; }),
         "parameters[0] 'eye_open': 'min' must be below 'max'"},
        {"blink of no parameter", Edited([](Json& m) { m["eyeBlinkParameters"] = {"wink"}; }),
         "eyeBlinkParameters[0]: there is no parameter 'wink'"},
    };
}

TEST_F(ModelFiles, BadModelFilesAreFormatErrorsThatNameTheAssetAndThePlace) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.what);
        engine::AssetBundleWriter writer("art_characters.assetpack");
        // Both pages are present and good, so the description is the only thing that can fail.
        writer.AddPng("hero_skin", SkinPage());
        writer.AddPng("hero_eyes", Png(2, 2, std::vector(4, kEyeWhite)));
        writer.AddJson("hero", AssetType::CharacterModel, bad.description);
        // Outside the try block on purpose: opening the bundle must succeed in spite of the bad
        // model, and the error may come only when that asset is loaded.
        auto bundle = engine::AssetBundle::LoadFromMemory(writer.ToBytes());
        try {
            bundle->LoadAsset("hero", AssetType::CharacterModel);
            // Reached only when the load did not throw. Without it, a description that was wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            const std::string expected =
                std::string("asset bundle 'art_characters.assetpack': CharacterModel 'hero': ") +
                bad.error;
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // message must begin with the bundle, the asset and the place, and may go on after
            // that.
            EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
        }
        // The rest of the bundle is as good as before.
        auto page = bundle->LoadAsset<engine::Texture2D>("hero_skin");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetPixel(3, 3), kFaceSkin);
        // The next round loads a bundle of the same name, so this one goes first, together with
        // what was loaded from it. The page must not be used after this.
        bundle->Unload(true);
    }
}

TEST_F(ModelFiles, ThePackerRefusesBadModelFilesWithTheFileAndThePlace) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.what);
        // New folders for every row, so no file of an earlier round can satisfy or spoil the
        // checks.
        tessel_test::TempDir source;
        tessel_test::TempDir out;
        // The file names without their extension are the names by which the description refers to
        // its pages.
        source.Write("Art/Characters/hero_skin.png", SkinPage());
        source.Write("Art/Characters/hero_eyes.png", Png(2, 2, std::vector(4, kEyeWhite)));
        source.Write("Art/Characters/hero.model.json", bad.description.dump());
        try {
            Tessel::pack::PackBundles(source.Path(), out.Path());
            ADD_FAILURE() << "no error";
        } catch (const Tessel::pack::PackError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Art/Characters/hero.model.json: "), std::string::npos)
                << message;
            // Searches anywhere in the message, since the packer puts the file's path in front.
            // Rows without a packError expect the loader's wording here too.
            EXPECT_NE(message.find(bad.packError ? bad.packError : bad.error), std::string::npos)
                << message;
        }
        // The folder Art/Characters would become this bundle. A refused model must not leave one
        // behind, not even with the good pages in it.
        EXPECT_FALSE(out.Exists("art_characters.assetpack"));
    }
}

}  // namespace
