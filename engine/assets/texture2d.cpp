#include "engine/assets/texture2d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/errors.h"

namespace {

// The most that one allocation of the PNG decoder may take on this thread, set for each decode
// from the size in the header: compressed data that inflates beyond what the image can hold (a
// small header over a zlib bomb) then fails at once instead of taking gigabytes.
thread_local size_t t_pngAllocationLimit = std::numeric_limits<size_t>::max();
thread_local bool t_pngAllocationRefused = false;

void* PngAllocate(size_t size) {
    if (size > t_pngAllocationLimit) {
        t_pngAllocationRefused = true;
        return nullptr;
    }
    return std::malloc(size);
}

void* PngReallocate(void* block, size_t size) {
    if (size > t_pngAllocationLimit) {
        t_pngAllocationRefused = true;
        return nullptr;
    }
    return std::realloc(block, size);
}

}  // namespace

// The one definition of the PNG codec. Static, so it can clash with no other copy of it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) PngAllocate(size)
#define STBI_REALLOC(block, size) PngReallocate(block, size)
#define STBI_FREE(block) std::free(block)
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

// The PNG without its empty "IDAT" chunks, when it has any; nothing otherwise. They carry no
// data, but the decoder copies an empty first one into a buffer it has not made yet (a null
// pointer handed to memcpy).
std::optional<std::vector<std::uint8_t>> WithoutEmptyDataChunks(std::span<const std::uint8_t> png) {
    constexpr size_t kSignature = 8;
    constexpr size_t kFrame = 12;  // length, type and CRC
    auto lengthAt = [&](size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    };
    auto isEmptyData = [&](size_t at) {
        return lengthAt(at) == 0 && std::memcmp(png.data() + at + 4, "IDAT", 4) == 0;
    };
    bool found = false;
    for (size_t at = kSignature; at + kFrame <= png.size(); at += kFrame + lengthAt(at)) {
        if (isEmptyData(at)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> kept(png.begin(), png.begin() + kSignature);
    size_t at = kSignature;
    for (; at + kFrame <= png.size(); at += kFrame + lengthAt(at)) {
        const size_t end = std::min(png.size(), at + kFrame + lengthAt(at));
        if (!isEmptyData(at)) {
            kept.insert(kept.end(), png.begin() + at, png.begin() + end);
        }
    }
    if (at < png.size()) {
        kept.insert(kept.end(), png.begin() + at, png.end());
    }
    return kept;
}

void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

}  // namespace

Texture2D::Texture2D(std::string name, int width, int height)
    : Object(std::move(name)), m_width(width), m_height(height) {
    CheckSize(width, height);
    m_pixelBytes = ByteCount(width, height);
    m_pixels = std::make_shared<std::uint8_t[]>(m_pixelBytes);
}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : Object(std::move(name)), m_width(width), m_height(height) {
    CheckSize(width, height);
    if (rgba.size() != ByteCount(width, height)) {
        throw ArgumentError("texture '" + Name() + "': " + std::to_string(rgba.size()) +
                            " bytes of pixels for " + std::to_string(width) + "x" +
                            std::to_string(height) + " RGBA pixels");
    }
    m_pixelBytes = rgba.size();
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::move(rgba));
    m_pixels = std::shared_ptr<std::uint8_t[]>(owner, owner->data());
}

Texture2D::Texture2D(std::string name, int width, int height,
                     std::shared_ptr<std::uint8_t[]> pixels)
    : Object(std::move(name)),
      m_width(width),
      m_height(height),
      m_pixels(std::move(pixels)),
      m_pixelBytes(ByteCount(width, height)) {}

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::string name,
                                                std::span<const std::uint8_t> png) {
    if (png.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw FormatError("texture '" + name + "': the PNG is too large");
    }
    auto length = static_cast<int>(png.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header alone decides whether decoding may start.
    if (!stbi_info_from_memory(png.data(), length, &width, &height, &channels)) {
        throw FormatError("texture '" + name + "' is not a readable PNG (" + stbi_failure_reason() +
                          ")");
    }
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize ||
        std::int64_t{width} * height > kMaxDecodedPixelCount) {
        throw FormatError("texture '" + name + "' has " + size +
                          " pixels, more than a texture may have (" +
                          std::to_string(kMaxDecodedPixelCount) + ")");
    }
    // The decoder's largest buffers for this size: the inflated rows (16-bit samples of four
    // channels and a filter byte a row), which it may double while growing, and the compressed
    // data it gathers.
    size_t inflated = ByteCount(width, height) * 2 + static_cast<size_t>(height);
    struct Limit {
        explicit Limit(size_t bytes) {
            t_pngAllocationLimit = bytes;
            t_pngAllocationRefused = false;
        }
        ~Limit() { t_pngAllocationLimit = std::numeric_limits<size_t>::max(); }
    } limit(2 * inflated + 2 * png.size() + 65536);
    const std::optional<std::vector<std::uint8_t>> cleaned = WithoutEmptyDataChunks(png);
    if (cleaned) {
        png = *cleaned;
        length = static_cast<int>(png.size());
    }
    stbi_uc* decoded = stbi_load_from_memory(png.data(), length, &width, &height, &channels, 4);
    if (!decoded) {
        if (t_pngAllocationRefused) {
            throw FormatError("texture '" + name + "': its compressed data inflates to more than " +
                              size + " pixels can hold");
        }
        throw FormatError("texture '" + name + "' is not a readable PNG (" + stbi_failure_reason() +
                          ")");
    }
    // The decoder's buffer becomes the pixels: no second copy of the image is made.
    std::shared_ptr<std::uint8_t[]> pixels(decoded, stbi_image_free);
    FlipRows(pixels.get(), width, height);
    return std::shared_ptr<Texture2D>(
        new Texture2D(std::move(name), width, height, std::move(pixels)));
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
    return EncodePng(m_width, m_height, Pixels());
}

size_t Texture2D::Offset(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixelBytes == 0) {
        throw IndexOutOfRangeError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ") is outside texture '" + Name() + "' of " +
                                   std::to_string(m_width) + "x" + std::to_string(m_height));
    }
    return (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
}

Color32 Texture2D::GetPixel(int x, int y) const {
    const std::uint8_t* p = m_pixels.get() + Offset(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 color) {
    std::uint8_t* p = m_pixels.get() + Offset(x, y);
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void Texture2D::DestroyNow() {
    Object::DestroyNow();
    m_pixels.reset();
    m_pixelBytes = 0;
}

}  // namespace engine
