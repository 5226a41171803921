#include "engine/assets/texture2d.h"

#include <cstring>
#include <limits>

#include "engine/core/errors.h"

// The one definition of the PNG codec. Static, so it can clash with no other copy of it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace engine {
namespace {

static_assert(Texture2D::kMaxSize == STBI_MAX_DIMENSIONS);

void CheckSize(int width, int height) {
    if (width < 0 || height < 0 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) {
        throw ArgumentError("a texture of " + std::to_string(width) + "x" + std::to_string(height) +
                            " pixels is not supported (at most " +
                            std::to_string(Texture2D::kMaxSize) + " on a side)");
    }
}

size_t ByteCount(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// Swaps rows: bottom-first storage against the top-down rows of PNG.
void FlipRows(std::uint8_t* pixels, int width, int height) {
    size_t stride = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> row(stride);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels + stride * top;
        std::uint8_t* b = pixels + stride * bottom;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

}  // namespace

Texture2D::Texture2D(std::string name, int width, int height)
    : Object(std::move(name)), m_width(width), m_height(height) {
    CheckSize(width, height);
    m_pixels.assign(ByteCount(width, height), 0);
}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : Object(std::move(name)), m_width(width), m_height(height), m_pixels(std::move(rgba)) {
    CheckSize(width, height);
    if (m_pixels.size() != ByteCount(width, height)) {
        throw ArgumentError("texture '" + Name() + "': " + std::to_string(m_pixels.size()) +
                            " bytes of pixels for " + std::to_string(width) + "x" +
                            std::to_string(height) + " RGBA pixels");
    }
}

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::string name,
                                                std::span<const std::uint8_t> png) {
    if (png.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw FormatError("texture '" + name + "': the PNG is too large");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                             &height, &channels, 4);
    if (!decoded) {
        throw FormatError("texture '" + name + "' is not a readable PNG (" + stbi_failure_reason() +
                          ")");
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> owned(decoded, stbi_image_free);
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) {
        throw FormatError("texture '" + name + "' has an unsupported size");
    }
    std::vector<std::uint8_t> pixels(decoded, decoded + ByteCount(width, height));
    FlipRows(pixels.data(), width, height);
    return std::make_shared<Texture2D>(std::move(name), width, height, std::move(pixels));
}

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::string name, std::string_view png) {
    return DecodePng(std::move(name),
                     std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
}

std::string Texture2D::EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
    CheckSize(width, height);
    if (width == 0 || height == 0) {
        throw ArgumentError("an empty image cannot be written as PNG");
    }
    if (rgba.size() != ByteCount(width, height)) {
        throw ArgumentError("EncodePng: " + std::to_string(rgba.size()) + " bytes for " +
                            std::to_string(width) + "x" + std::to_string(height) + " RGBA pixels");
    }
    // stb writes rows in memory order; a negative stride from the last row writes them top down.
    size_t stride = static_cast<size_t>(width) * 4;
    const std::uint8_t* topRow = rgba.data() + stride * static_cast<size_t>(height - 1);
    std::string png;
    if (!stbi_write_png_to_func(AppendToString, &png, width, height, 4, topRow,
                                -static_cast<int>(stride))) {
        throw IoError("EncodePng: the PNG encoder failed");
    }
    return png;
}

std::string Texture2D::EncodeToPng() const {
    return EncodePng(m_width, m_height, m_pixels);
}

size_t Texture2D::Offset(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixels.empty()) {
        throw IndexOutOfRangeError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ") is outside texture '" + Name() + "' of " +
                                   std::to_string(m_width) + "x" + std::to_string(m_height));
    }
    return (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
}

Color32 Texture2D::GetPixel(int x, int y) const {
    const std::uint8_t* p = m_pixels.data() + Offset(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 color) {
    std::uint8_t* p = m_pixels.data() + Offset(x, y);
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void Texture2D::DestroyNow() {
    Object::DestroyNow();
    std::vector<std::uint8_t>().swap(m_pixels);
}

}  // namespace engine
