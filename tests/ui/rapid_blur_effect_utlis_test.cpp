/*
 * Runs the camera blur on the software renderer, once through whole frames and otherwise by
 * calling OnRenderedImage on textures made by hand. The blur sits on the camera's object, builds
 * its material from the shader it is given, shrinks the image, blurs it between two pooled targets
 * and stretches it back. Without a shader it has no material and copies the image. MakeCamera must
 * come before Bar, since it sets the canvas the bars are placed on, and a Step must pass before
 * Frame shows a change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/effect_shaders.h"
#include "engine/render/render_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/software/software_rasterizer.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/rapid_blur_effect_utlis.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::RenderTexture;
using Tessel::RapidBlurEffectUtlis;

std::shared_ptr<engine::Shader> BlurShader() {
    return std::make_shared<engine::Shader>(std::string(engine::kBlurShaderName));
}

class BlurEffect : public tessel_test::EngineTest {
  protected:
    // A camera drawing a camera-mode canvas over the whole screen.
    engine::Camera* MakeCamera() {
        auto* camera = GameObject::Create("camera")->AddComponent<engine::Camera>();
        camera->SetOrthographic(true);
        camera->SetBackgroundColor({0, 0, 0, 1});
        auto* canvas = GameObject::Create("canvas")->AddComponent<engine::Canvas>();
        canvas->SetRenderMode(engine::CanvasRenderMode::ScreenCamera);
        canvas->SetWorldCamera(camera);
        canvas->SetPlaneDistance(10);
        m_canvas = &canvas->GetTransform();
        return camera;
    }
    void Bar(const std::string& name, engine::Rect place, engine::Color color) {
        tessel_test::PlaceRect(*m_canvas, name, place)
            ->GetGameObject()
            .AddComponent<engine::Image>()
            ->SetColor(color);
    }
    // Holds whatever the last Step drew, so it has to be read again after a change and another
    // Step.
    const RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }

    engine::Transform* m_canvas = nullptr;
};

TEST_F(BlurEffect, ACameraWithTheBlurShowsItsSharpPatternSoftened) {
    engine::Screen::SetResolution(160, 96);
    engine::Camera* camera = MakeCamera();
    // White bars 16 pixels wide on black, and a red square.
    for (int x = 0; x < 160; x += 32) {
        Bar("bar", {static_cast<float>(x), 0, 16, 48}, {1, 1, 1, 1});
    }
    Bar("square", {64, 56, 32, 32}, {1, 0, 0, 1});
    Step();
    // The sharp frame is probed before the blur exists, so the softened edge further down can only
    // come from the blur.
    ui_test::ExpectProbes(Frame(), {{8, 24, {255, 255, 255, 255}}, {24, 24, {0, 0, 0, 255}}},
                          "sharp");

    auto* blur = camera->GetGameObject().AddComponent<RapidBlurEffectUtlis>();
    blur->SetShader(BlurShader());
    Step();
    ASSERT_NE(blur->CurMaterial, nullptr);
    const RenderTexture& frame = Frame();
    // Across a bar's edge (x = 16) the brightness falls smoothly: no pixel is pure anymore near
    // it, and it falls from left to right.
    int previous = 256;
    for (int x = 12; x <= 20; ++x) {
        int value = frame.GetPixel(x, 24).r;
        EXPECT_GT(value, 0) << x;
        EXPECT_LT(value, 255) << x;
        EXPECT_LE(value, previous) << x;
        previous = value;
    }
    // The square bleeds red into the black around it, but stays red in the middle.
    Color32 middle = frame.GetPixel(80, 72);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g, 30);
    // Two pixels left of the square, whose left edge is at x = 64; the sharp picture is black
    // there.
    EXPECT_GT(frame.GetPixel(62, 72).r, 20);
    ui_test::ExpectPicture(frame, m_data.Path(), "blurred bars",
                           {{150, 90, {0, 0, 0, 255}}, {80, 72, middle}});
}

TEST_F(BlurEffect, DownsamplingByTwoWorksOnQuarterSizeTargetsAndZeroIterationsOnlyScaleBack) {
    engine::Screen::SetResolution(64, 64);
    engine::Camera* camera = MakeCamera();
    auto* blur = camera->GetGameObject().AddComponent<RapidBlurEffectUtlis>();
    blur->SetShader(BlurShader());
    Step();

    // With the default shift of 2 the working size is 1080 >> 2 by 1920 >> 2, that is 270 x 480.
    RenderTexture source("source", 1080, 1920);
    for (int y = 0; y < 1920; ++y) {
        for (int x = 0; x < 1080; ++x) {
            // Red is a checkerboard of 40 pixel squares and green a ramp along y, so an image that
            // is shifted or upside down would not match.
            auto v = static_cast<std::uint8_t>(((x / 40) + (y / 40)) % 2 ? 255 : 0);
            source.SetPixel(x, y, {v, static_cast<std::uint8_t>(y % 256), 0, 255});
        }
    }
    RenderTexture destination("destination", 1080, 1920);
    engine::RenderTexturePool& pool = engine::CanvasDrawing::Current().Temporaries();
    blur->OnRenderedImage(source, destination);
    // The two default iterations share the same two targets; the count does not grow with the
    // number of iterations.
    EXPECT_EQ(pool.CountOfSize(270, 480), 2u) << "one blurred image, one for the step between";
    EXPECT_EQ(pool.InUseCount(), 0u) << "every temporary is given back";

    // No iterations: the pass-0 copy at a quarter of the size, stretched back.
    blur->BlurIterations = 0;
    blur->OnRenderedImage(source, destination);
    engine::SoftwareRasterizer raster(1, 1);
    RenderTexture small("small", 270, 480);
    RenderTexture expected("expected", 1080, 1920);
    // The reference uses the blur's own material after OnRenderedImage has run, so both
    // downsampling passes work with the same shader values.
    raster.Blit(source, small, blur->CurMaterial.get(), engine::kBlurDownsamplePass);
    raster.Blit(small, expected, nullptr);
    // Steps of 37 and 41 drift against the 40 pixel squares, so the samples fall at varying places
    // inside them and not always on the same spot.
    for (int y = 0; y < 1920; y += 37) {
        for (int x = 0; x < 1080; x += 41) {
            ASSERT_EQ(destination.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
        }
    }
    // The default spread of 2 is scaled by 1 / (1 << 2), the same factor as the image.
    EXPECT_FLOAT_EQ(blur->CurMaterial->GetFloat("_DownSampleValue"), 2 * 0.25f);
}

TEST_F(BlurEffect, WithoutAMaterialTheImagePassesAndOddSettingsStaySafe) {
    engine::Screen::SetResolution(32, 32);
    engine::Camera* camera = MakeCamera();
    auto* blur = camera->GetGameObject().AddComponent<RapidBlurEffectUtlis>();
    Step();
    RenderTexture source("source", 30, 20);
    source.Clear({10, 20, 30, 255});
    source.SetPixel(3, 4, {250, 0, 0, 255});
    RenderTexture destination("destination", 30, 20);
    blur->OnRenderedImage(source, destination);
    EXPECT_EQ(destination.GetPixel(3, 4), (Color32{250, 0, 0, 255}));
    EXPECT_EQ(blur->CurMaterial, nullptr);

    // Shifted past every side, or below zero: targets of at least a pixel, the image survives.
    blur->SetShader(BlurShader());
    // 30 >> 31 is already 0, and shifting an int by 40 or by a negative count is undefined in C++,
    // so these values must be bounded before they reach a shift. The negative case also gets a
    // negative iteration count.
    for (int shift : {40, 31, -3}) {
        blur->DownSampleNum = shift;
        blur->BlurIterations = shift < 0 ? -2 : 1;
        blur->OnRenderedImage(source, destination);
        Color32 seen = destination.GetPixel(15, 10);
        EXPECT_EQ(seen.a, 255) << shift;
        // Blue is 30 everywhere except at the one marked pixel, where it is 0, so averaging may
        // lower it a little; hence the margin.
        EXPECT_NEAR(seen.b, 30, 10) << shift;
    }
}

TEST_F(BlurEffect, ADeviceWithoutImageEffectsDisablesTheBlurWhenItStarts) {
    engine::RenderDevice::SetSupportsImageEffects(false);
    engine::Camera* camera = MakeCamera();
    auto* blur = camera->GetGameObject().AddComponent<RapidBlurEffectUtlis>();
    Step();
    // The flag is static and would carry over into later tests, so it is put back as soon as the
    // blur has started and before anything is checked.
    engine::RenderDevice::SetSupportsImageEffects(true);
    EXPECT_FALSE(blur->Enabled());
    // Disabling also takes the blur off the camera's list of image hooks, so the camera draws
    // without it.
    EXPECT_TRUE(camera->ImageHooks().empty());
}

}  // namespace
