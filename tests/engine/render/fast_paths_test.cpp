// The rasterizer's fast paths against its general path: the same draws with fast paths on and
// off leave the same pixels, stencil values and pixel counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/software/software_rasterizer.h"
#include "render_test_support.h"

namespace {

using engine::BlendMode;
using engine::Color32;
using engine::DrawItem;
using engine::Material;
using engine::Mesh;
using engine::MeshVertex;
using engine::Rect;
using engine::RenderTexture;
using engine::SoftwareRasterizer;
using engine::StencilState;

// A small deterministic generator, so that every run draws the same scenes.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    int Int(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    // Whole, half, 1/256 and arbitrary fractions of a pixel.
    float Position(float lo, float hi) {
        float v = lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f;
        switch (Next() % 4) {
            case 0:
                return std::round(v);
            case 1:
                return std::round(v * 2) / 2;
            case 2:
                return std::round(v * 256) / 256;
            default:
                return v;
        }
    }
    Color32 Colour() {
        std::uint32_t c = Next();
        switch (Next() % 4) {
            case 0:
                return {255, 255, 255, 255};
            case 1:
                return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c >> 16), 255};
            default:
                return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 3)};
        }
    }

  private:
    std::uint32_t m_state;
};

// Texels with opaque, transparent and translucent patches.
std::shared_ptr<engine::Texture2D> Picture(Dice& dice, int width, int height) {
    auto texture = std::make_shared<engine::Texture2D>("picture", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color32 c = dice.Colour();
            int patch = (x / 3 + y / 2) % 3;
            c.a = patch == 0 ? 255 : patch == 1 ? 0 : c.a;
            texture->SetPixel(x, y, c);
        }
    }
    return texture;
}

struct Scene {
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<DrawItem> items;
};

// Quads in every orientation and winding, rotated and scaled, with flat and per-corner colours,
// over plain and render textures (point and bilinear, clamped and repeated), in both blend modes,
// through stencil masks, clip rectangles and colour masks. Some meshes hold two triangles that
// share an edge from the same side, which overlap and so must be drawn one after the other.
// Upright images at one texel a pixel and minified several texels a pixel follow, which the
// sampler takes its own ways (blending whole texel rows, reading samples far apart).
Scene MakeScene(std::uint32_t seed, int width, int height) {
    Dice dice(seed);
    Scene scene;
    auto shader = std::make_shared<engine::Shader>("UI/Default");
    for (int i = 0; i < 4; ++i) {
        auto material = std::make_shared<Material>("material", shader);
        if (i == 1) {
            material->SetTexture("_MainTex", Picture(dice, dice.Int(1, 9), dice.Int(1, 9)));
        } else if (i == 2) {
            auto target =
                std::make_shared<RenderTexture>("target", dice.Int(2, 40), dice.Int(2, 40));
            target->SetFilter(dice.Int(0, 1) ? engine::FilterMode::Point
                                             : engine::FilterMode::Bilinear);
            target->SetWrap(dice.Int(0, 1) ? engine::WrapMode::Repeat : engine::WrapMode::Clamp);
            auto pixels = Picture(dice, target->Width(), target->Height());
            std::copy(pixels->Pixels().begin(), pixels->Pixels().end(),
                      target->MutablePixels().begin());
            material->SetTexture("_MainTex", target);
        } else if (i == 3) {
            material->SetTexture("_MainTex", Picture(dice, dice.Int(30, 200), dice.Int(20, 90)));
            material->SetColor("_Color", {0.9f, 0.6f, 1.0f, 0.8f});
        }
        scene.materials.push_back(material);
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int d = 0; d < 24; ++d) {
        auto mesh = std::make_unique<Mesh>();
        Rect rect{dice.Position(-0.3f * w, w), dice.Position(-0.3f * h, h),
                  dice.Position(0, 1.2f * w), dice.Position(0, 1.2f * h)};
        Rect uv{dice.Position(-0.5f, 0.5f), dice.Position(-0.5f, 0.5f), dice.Position(-1.5f, 2),
                dice.Position(-1.5f, 2)};
        auto corners = engine::RectCorners(rect, uv, dice.Colour());
        int shape = dice.Int(0, 4);
        if (shape == 1) {
            for (MeshVertex& corner : corners) {
                corner.color = dice.Colour();
            }
        }
        int turn = dice.Int(0, 3);
        mesh->AddQuad(corners[turn], corners[(turn + 1) % 4], corners[(turn + 2) % 4],
                      corners[(turn + 3) % 4]);
        if (shape == 2) {
            // The other winding.
            std::swap(mesh->indices[1], mesh->indices[2]);
        } else if (shape == 3) {
            // (a, b, c) then (a, b, d): c and d lie on the same side of the side ab, so the
            // two overlap, in different colours.
            mesh->indices = {0, 1, 2, 0, 1, 3};
            mesh->vertices[2].color = {255, 40, 0, 160};
            mesh->vertices[3].color = {0, 90, 255, 100};
        } else if (shape == 4) {
            // A row of quads, as a sliced image has.
            Rect slice{rect.x, rect.y, rect.width / 3, rect.height};
            for (int k = 1; k < 3; ++k) {
                slice.x += slice.width;
                mesh->AddRect(slice, uv, dice.Colour());
            }
        }
        DrawItem item;
        item.mesh = mesh.get();
        item.material =
            dice.Int(0, 5) ? scene.materials[static_cast<size_t>(dice.Int(0, 3))].get() : nullptr;
        item.blend = dice.Int(0, 2) ? BlendMode::Normal : BlendMode::Premultiplied;
        switch (dice.Int(0, 6)) {
            case 0:
                item.stencil = StencilState::PushMask(1);
                item.colorMask = dice.Int(0, 1) ? engine::kColorWriteNone : engine::kColorWriteAll;
                break;
            case 1:
                item.stencil = StencilState::InsideMasks(1);
                break;
            case 2:
                item.stencil = StencilState::OutsideMasks(1);
                break;
            case 3:
                item.stencil = StencilState::PopMask(1);
                break;
            default:
                break;
        }
        if (dice.Int(0, 4) == 0) {
            item.colorMask = engine::kColorWriteRed | engine::kColorWriteAlpha;
        }
        if (dice.Int(0, 3) == 0) {
            item.clip = engine::PixelRect{dice.Int(-3, width / 2), dice.Int(-3, height / 2),
                                          dice.Int(1, width), dice.Int(1, height)};
        }
        if (dice.Int(0, 3) == 0) {
            // Turned and scaled about the middle of the target.
            float angle = dice.Position(0, 6.3f), scale = dice.Position(0.5f, 1.5f);
            item.toTarget.At(0, 0) = std::cos(angle) * scale;
            item.toTarget.At(0, 1) = -std::sin(angle) * scale;
            item.toTarget.At(1, 0) = std::sin(angle) * scale;
            item.toTarget.At(1, 1) = std::cos(angle) * scale;
            item.toTarget.At(0, 3) = w / 2;
            item.toTarget.At(1, 3) = h / 2;
        }
        scene.items.push_back(item);
        scene.meshes.push_back(std::move(mesh));
    }
    // Upright images at one texel a pixel, on texel centres or between two rows of them, and
    // squeezed to a few texels' width a pixel, in flat colours, some through a stencil mask.
    auto exact = std::make_shared<Material>("material", shader);
    const int exactWidth = dice.Int(8, 30), exactHeight = dice.Int(4, 12);
    exact->SetTexture("_MainTex", Picture(dice, exactWidth, exactHeight));
    auto squeezed = std::make_shared<Material>("material", shader);
    squeezed->SetTexture("_MainTex", Picture(dice, dice.Int(200, 400), dice.Int(3, 9)));
    scene.materials.push_back(exact);
    scene.materials.push_back(squeezed);
    for (int d = 0; d < 8; ++d) {
        auto mesh = std::make_unique<Mesh>();
        Rect rect{static_cast<float>(dice.Int(-10, width - 5)),
                  static_cast<float>(dice.Int(-5, height - 3)) + (dice.Int(0, 1) ? 0.5f : 0.0f),
                  static_cast<float>(exactWidth), static_cast<float>(exactHeight)};
        bool squeeze = d % 2 == 1;
        if (squeeze) {
            rect.width = dice.Position(6, 40);
            rect.height = dice.Position(3, 20);
        }
        mesh->AddRect(rect, {0, 0, 1, 1}, dice.Colour());
        DrawItem item;
        item.mesh = mesh.get();
        item.material = squeeze ? squeezed.get() : exact.get();
        if (dice.Int(0, 2) == 0) {
            item.stencil = StencilState::InsideMasks(1);
        }
        scene.items.push_back(item);
        scene.meshes.push_back(std::move(mesh));
    }
    return scene;
}

TEST(SoftwareRasterizerFastPaths, DrawWhatTheGeneralPathDraws) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const int width = 37 + static_cast<int>(seed % 7) * 5,
                  height = 29 + static_cast<int>(seed % 5) * 7;
        Scene scene = MakeScene(seed, width, height);
        SoftwareRasterizer fast(width, height), general(width, height);
        general.SetFastPaths(false);
        ASSERT_TRUE(fast.FastPaths());
        for (SoftwareRasterizer* raster : {&fast, &general}) {
            raster->Clear(nullptr, {0.2f, 0.3f, 0.4f, 0.5f}, 0);
            for (const DrawItem& item : scene.items) {
                raster->Draw(item);
            }
        }
        const RenderTexture& a = fast.FrameBuffer();
        const RenderTexture& b = general.FrameBuffer();
        EXPECT_EQ(fast.PixelsDrawn(), general.PixelsDrawn()) << "seed " << seed;
        int wrong = 0;
        for (int y = 0; y < height && wrong < 5; ++y) {
            for (int x = 0; x < width && wrong < 5; ++x) {
                if (!(a.GetPixel(x, y) == b.GetPixel(x, y))) {
                    ++wrong;
                    ADD_FAILURE()
                        << "seed " << seed << " pixel " << x << ", " << y << ": "
                        << render_test::Near(a.GetPixel(x, y), b.GetPixel(x, y)).message();
                }
            }
        }
        ASSERT_TRUE(std::equal(a.StencilValues().begin(), a.StencilValues().end(),
                               b.StencilValues().begin(), b.StencilValues().end()))
            << "seed " << seed;
        if (seed == 1) {
            render_test::KeepPicture(a, "fast_paths_scene");
        }
    }
}

}  // namespace
