#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/model/character_model.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

namespace model_test {

// The sample character, in model units (its box is 200 x 200): a blue body, a skin-coloured
// face over it, two white eyes and a red mouth on the face, and a dark closed-eye line under
// each eye that shows only while the eyes are shut. Page 0 is a 4 x 4 texture of four colours,
// one a quadrant; page 1 is plain white, for the eyes.
constexpr engine::Color32 kMouthRed{220, 30, 40, 255};
constexpr engine::Color32 kLidDark{30, 20, 20, 255};
constexpr engine::Color32 kBodyBlue{40, 80, 200, 255};
constexpr engine::Color32 kFaceSkin{255, 220, 180, 255};
constexpr engine::Color32 kEyeWhite{250, 250, 250, 255};

struct Quad {
    float x0, y0, x1, y1;
};

// The uvs of one quadrant of page 0 (0 lower-left, 1 lower-right, 2 upper-left, 3 upper-right),
// between the centres of its texels so that filtering stays inside the colour.
inline Quad Quadrant(int which) {
    const float u = (which % 2) * 0.5f;
    const float v = (which / 2) * 0.5f;
    return {u + 0.125f, v + 0.125f, u + 0.375f, v + 0.375f};
}

inline engine::Json Points(Quad q) {
    return engine::Json::array({q.x0, q.y0, q.x0, q.y1, q.x1, q.y1, q.x1, q.y0});
}

inline engine::Json Drawable(const std::string& id, int page, int order, Quad shape, Quad uv) {
    engine::Json drawable = engine::Json::object();
    drawable["id"] = id;
    drawable["page"] = page;
    drawable["order"] = order;
    drawable["vertices"] = Points(shape);
    drawable["uvs"] = Points(uv);
    drawable["triangles"] = engine::Json::array({0, 1, 2, 2, 3, 0});
    return drawable;
}

// An eye that closes to a thin line as "eye_open" goes to 0.
inline engine::Json Eye(const std::string& id, float x) {
    engine::Json eye = Drawable(id, 1, 20, {x, 130, x + 25, 150}, {0.25f, 0.25f, 0.75f, 0.75f});
    eye["keyforms"] = {
        {"parameter", "eye_open"},
        {"keys", {{{"value", 0}, {"vertices", Points({x, 139, x + 25, 141})}}, {{"value", 1}}}}};
    return eye;
}

// The dark line under an eye, seen only while the eye is shut.
inline engine::Json Lid(const std::string& id, float x) {
    engine::Json lid = Drawable(id, 0, 15, {x, 137, x + 25, 143}, Quadrant(1));
    lid["keyforms"] = {{"parameter", "eye_open"},
                       {"keys", {{{"value", 0}, {"opacity", 1}}, {{"value", 1}, {"opacity", 0}}}}};
    return lid;
}

inline engine::Json HeroDescription() {
    engine::Json model = engine::Json::object();
    model["version"] = 1;
    model["size"] = {200, 200};
    model["pages"] = {"hero_skin", "hero_eyes"};
    model["parameters"] = {{{"id", "eye_open"}, {"min", 0}, {"max", 1}, {"default", 1}}};
    model["eyeBlinkParameters"] = {"eye_open"};
    model["drawables"] = {
        Drawable("body", 0, 0, {20, 0, 180, 160}, Quadrant(2)),
        Drawable("face", 0, 10, {50, 80, 150, 180}, Quadrant(3)),
        Lid("lid_l", 70),
        Lid("lid_r", 105),
        Eye("eye_l", 70),
        Eye("eye_r", 105),
        Drawable("mouth", 0, 30, {85, 95, 115, 105}, Quadrant(0)),
    };
    return model;
}

inline std::string Png(int width, int height, const std::vector<engine::Color32>& pixels) {
    std::vector<uint8_t> rgba;
    for (engine::Color32 c : pixels) {
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
    return engine::Texture2D::EncodePng(width, height, rgba);
}

inline std::string SkinPage() {
    std::vector<engine::Color32> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const engine::Color32 quadrant[] = {kMouthRed, kLidDark, kBodyBlue, kFaceSkin};
            pixels.push_back(quadrant[(y / 2) * 2 + x / 2]);
        }
    }
    return Png(4, 4, pixels);
}

// Packs the hero (or another description of the same pages), with any other files of its folder
// (name and content), with tessel-pack into a bundle "art_characters.assetpack" and loads the
// model from it.
class PackedModel {
  public:
    explicit PackedModel(const engine::Json& description = HeroDescription(),
                         const std::map<std::string, std::string>& others = {}) {
        m_source.Write("Art/Characters/hero_skin.png", SkinPage());
        m_source.Write("Art/Characters/hero_eyes.png", Png(2, 2, std::vector(4, kEyeWhite)));
        m_source.Write("Art/Characters/hero.model.json", description.dump());
        for (const auto& [name, content] : others) {
            m_source.Write("Art/Characters/" + name, content);
        }
        Tessel::pack::PackBundles(m_source.Path(), m_out.Path());
        m_bundle = engine::AssetBundle::LoadFromFile(m_out.File("art_characters.assetpack"));
        m_model = m_bundle->LoadAsset<engine::CharacterModel>("hero");
    }
    const std::shared_ptr<engine::CharacterModel>& Model() const { return m_model; }
    const std::shared_ptr<engine::AssetBundle>& Bundle() const { return m_bundle; }

  private:
    tessel_test::TempDir m_source;
    tessel_test::TempDir m_out;
    std::shared_ptr<engine::AssetBundle> m_bundle;
    std::shared_ptr<engine::CharacterModel> m_model;
};

}  // namespace model_test
