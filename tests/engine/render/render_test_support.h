/*
 * Small helpers for the rendering tests: reading and comparing pixels, building a rectangle draw,
 * and saving a picture for a person to look at. A test usually fills a mesh and gets a draw item
 * for it, hands that to a rasterizer, then compares pixels of the frame with a tolerance in
 * channel steps.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/draw_list.h"
#include "engine/render/png_file.h"
#include "engine/render/software/software_rasterizer.h"

namespace render_test {

inline engine::Color32 PixelAt(const engine::Texture2D& texture, int x, int y) {
    return texture.GetPixel(x, y);
}

// Channels within `tolerance` of each other.
inline ::testing::AssertionResult Near(engine::Color32 actual, engine::Color32 expected,
                                       int tolerance = 0) {
    // The channels arrive as int, so the difference can go below zero without wrapping.
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
           << int(actual.a) << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ", " << int(expected.a) << ") within " << tolerance;
}

// A draw of a rectangle mesh in target pixels.
inline engine::DrawItem RectItem(engine::Mesh& mesh, engine::Rect rect,
                                 engine::Color32 color = {255, 255, 255, 255},
                                 engine::Rect uv = {0, 0, 1, 1}) {
    // The mesh is emptied first, so one mesh can serve several draws in turn. The item only points
    // to it, so the mesh must outlive the item and stay unchanged until it is drawn.
    mesh.Clear();
    mesh.AddRect(rect, uv, color);
    engine::DrawItem item;
    item.mesh = &mesh;
    return item;
}

// Keeps the picture, enlarged to be looked at, when TESSEL_RENDER_OUT names a folder.
inline void KeepPicture(const engine::RenderTexture& texture, const std::string& name) {
    const char* folder = std::getenv("TESSEL_RENDER_OUT");
    if (!folder) {
        return;
    }
    // Whole-number scale: an 8 x 8 picture grows 50 times, a 100 x 100 one 4 times, and one wider
    // than 400 keeps its size.
    int scale = std::max(1, 400 / std::max(texture.Width(), texture.Height()));
    engine::RenderTexture large("large", texture.Width() * scale, texture.Height() * scale);
    engine::RenderTexture source("source", texture.Width(), texture.Height());
    // The filter has to be set to Point for hard pixel edges, and the given texture is const, so a
    // copy is enlarged instead.
    std::copy(texture.Pixels().begin(), texture.Pixels().end(), source.MutablePixels().begin());
    source.SetFilter(engine::FilterMode::Point);
    engine::SoftwareRasterizer(1, 1).Blit(source, large);
    engine::WritePngFile(large, std::filesystem::path(folder) / (name + ".png"));
}

}  // namespace render_test
