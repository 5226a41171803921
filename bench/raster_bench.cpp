// A full portrait UI frame on one core: a background, panels, about two hundred icons, and three
// scroll areas whose contents are masked by the stencil.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/png_file.h"
#include "engine/render/software/software_rasterizer.h"

namespace {

using namespace engine;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// An image with a gradient, a pattern and soft transparent corners, as UI art has.
std::shared_ptr<Texture2D> MakeImage(int size, int seed) {
    auto image = std::make_shared<Texture2D>("image", size, size);
    float radius = size * 0.2f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // cx and cy measure how far the pixel lies beyond the centres of the corner circles,
            // and are 0 between them. For size 32 the radius is 6.4, so pixel (0, 0) gets 6.4 for
            // both, lies about 2.65 outside the circle and ends up fully transparent.
            float cx = std::max({radius - x, x - (size - 1 - radius), 0.0f});
            float cy = std::max({radius - y, y - (size - 1 - radius), 0.0f});
            float outside = std::sqrt(cx * cx + cy * cy) - radius;
            // The half makes the edge one pixel wide: alpha is 1 from half a pixel inside the
            // outline and 0 from half a pixel outside. The outermost rows and columns lie on the
            // outline and get about 0.5, so straight edges blend too.
            float alpha = std::clamp(0.5f - outside, 0.0f, 1.0f);
            // One 8 by 8 block in five is striped, along diagonals that the seed shifts.
            bool stripe = ((x / 8 + y / 8 + seed) % 5) == 0;
            image->SetPixel(x, y,
                            {static_cast<std::uint8_t>(x * 255 / size),
                             static_cast<std::uint8_t>((y * 255 / size + seed * 40) % 256),
                             static_cast<std::uint8_t>(stripe ? 255 : 90),
                             static_cast<std::uint8_t>(alpha * 255)});
        }
    }
    return image;
}

struct Scene {
    std::vector<std::shared_ptr<Material>> materials;
    // The draw list keeps plain pointers to these meshes. Each mesh has its own heap block, so the
    // pointers stay valid when the vector grows or the scene is returned by value.
    std::vector<std::unique_ptr<Mesh>> meshes;
    DrawList list;

    Mesh& NewRect(Rect rect, Color32 color = {255, 255, 255, 255}) {
        meshes.push_back(std::make_unique<Mesh>());
        meshes.back()->AddRect(rect, {0, 0, 1, 1}, color);
        return *meshes.back();
    }
    void Add(const Mesh& mesh, const Material* material, StencilState stencil = {},
             std::uint8_t colorMask = kColorWriteAll) {
        DrawItem item;
        item.mesh = &mesh;
        item.material = material;
        item.stencil = stencil;
        item.colorMask = colorMask;
        list.Add(item);
    }
};

// Every call builds the same 200 draws: 4 for the background and panels, 3 * 22 for the scroll
// areas and 130 loose icons. coveredPixels receives the summed rectangle areas before clipping or
// masking, with each mask counted once though it is drawn twice.
Scene BuildScene(std::uint64_t* coveredPixels) {
    Scene scene;
    auto shader = std::make_shared<Shader>(std::string(kDefaultUiShaderName));
    const int sizes[] = {32, 64, 128, 256, 512, 1024};
    // Sizes repeat after six images, so materials 4 and 10 are both 512 pixels wide and material 5
    // is 1024.
    for (int i = 0; i < 12; ++i) {
        auto material = std::make_shared<Material>("image", shader);
        material->SetTexture(kMainTextureName, MakeImage(sizes[i % 6], i));
        scene.materials.push_back(material);
    }
    std::uint32_t state = 7;
    // A fixed seed and wrapping unsigned arithmetic keep the layout identical between runs. The
    // low 8 bits are dropped because they repeat quickly in such a generator. The result is in 0
    // to range - 1.
    auto next = [&](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    double area = 0;
    auto rect = [&](Rect r) {
        area += r.width * r.height;
        return r;
    };

    // Background and four panels.
    scene.Add(scene.NewRect(rect({0, 0, kWidth, kHeight})), scene.materials[5].get());
    for (int i = 0; i < 3; ++i) {
        scene.Add(scene.NewRect(rect({40, 80.0f + i * 600, 1000, 300}), {255, 255, 255, 230}),
                  scene.materials[4 + (i % 2) * 6].get());
    }
    // Three scroll areas, each a mask with twenty items, some reaching past its edges.
    int items = 4;
    for (int area_ = 0; area_ < 3; ++area_) {
        Rect view{60, 120.0f + area_ * 600, 960, 360};
        const Mesh& mask = scene.NewRect(rect(view));
        // The mask writes no colour, only stencil, and must come before the items that test
        // against it.
        scene.Add(mask, nullptr, StencilState::PushMask(1), kColorWriteNone);
        for (int i = 0; i < 20; ++i, ++items) {
            // Columns start at x = 10 and the last ends at 1120, while the view spans 60 to 1020,
            // so both sides cut items off.
            float x = view.x - 50 + (i % 10) * 110.0f;
            float y = view.y - 30 + (i / 10) * 200.0f;
            scene.Add(scene.NewRect(rect({x, y, 120, 120})),
                      scene.materials[static_cast<size_t>(next(12))].get(),
                      StencilState::InsideMasks(1));
        }
        // The same mesh undoes the mask over the same pixels, so the next area starts at depth 0
        // again.
        scene.Add(mask, nullptr, StencilState::PopMask(1), kColorWriteNone);
        items += 2;
    }
    // Icons and buttons over everything, some tinted.
    while (items < 200) {
        float size = 40.0f + static_cast<float>(next(140));
        // Braced initialisers run left to right, so the order of the random draws is fixed. Height
        // is 0.5 to 1.49 times the width.
        Rect r{static_cast<float>(next(kWidth - 60)), static_cast<float>(next(kHeight - 60)), size,
               size * (0.5f + next(100) / 100.0f)};
        Color32 tint = next(3) == 0 ? Color32{255, 200, 120, 255} : Color32{255, 255, 255, 255};
        scene.Add(scene.NewRect(rect(r), tint),
                  scene.materials[static_cast<size_t>(next(12))].get());
        ++items;
    }
    *coveredPixels = static_cast<std::uint64_t>(area);
    return scene;
}

void BM_RasterizeUiFrame(benchmark::State& state) {
    std::uint64_t area = 0;
    Scene scene = BuildScene(&area);
    SoftwareRasterizer raster(kWidth, kHeight);
    for (auto _ : state) {
        // Resetting in each iteration makes pixels_drawn below the figure for one frame, not a sum
        // over the run.
        raster.ResetStatistics();
        raster.Clear(nullptr, Color::Black());
        raster.Submit(scene.list);
        benchmark::DoNotOptimize(raster.FrameBuffer().Pixels().data());
    }
    state.counters["draws"] = static_cast<double>(scene.list.Items().size());
    state.counters["screens"] = static_cast<double>(area) / (kWidth * kHeight);
    state.counters["pixels_drawn"] = static_cast<double>(raster.PixelsDrawn());
    // When the variable is set, the last frame is saved for viewing, after the timed loop has
    // ended.
    if (const char* path = std::getenv("TESSEL_RASTER_BENCH_PNG")) {
        WritePngFile(raster.FrameBuffer(), path);
    }
}
BENCHMARK(BM_RasterizeUiFrame)->Unit(benchmark::kMillisecond);

}  // namespace
