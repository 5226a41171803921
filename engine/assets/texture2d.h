#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color32&) const = default;
};

// An RGBA8 image. Pixel coordinates start at the bottom-left pixel (x to the right, y up), and
// the pixel array holds the rows bottom row first; PNG files, whose rows run top down, are
// flipped on the way in and out. Destroying the texture (a bundle unloaded with its objects)
// frees the pixels.
class Texture2D : public Object {
  public:
    // Larger images are refused: decoding a crafted header must not allocate gigabytes.
    static constexpr int kMaxSize = 16384;

    // Transparent black. Throws ArgumentError for a negative size or one above kMaxSize.
    Texture2D(std::string name, int width, int height);
    // Takes `rgba` (width * height * 4 bytes, bottom row first); throws ArgumentError when the
    // size does not match.
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba);

    // Decodes a PNG of any colour type into RGBA8. Throws FormatError for bytes that are not a
    // PNG, a damaged one, or one larger than kMaxSize.
    static std::shared_ptr<Texture2D> DecodePng(std::string name,
                                                std::span<const std::uint8_t> png);
    static std::shared_ptr<Texture2D> DecodePng(std::string name, std::string_view png);
    // Encodes RGBA8 pixels (bottom row first) as a PNG file's bytes.
    static std::string EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
    std::string EncodeToPng() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::span<const std::uint8_t> Pixels() const { return m_pixels; }
    std::span<std::uint8_t> MutablePixels() { return m_pixels; }

    // Throws IndexOutOfRangeError outside the image.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);

  protected:
    void DestroyNow() override;

  private:
    size_t Offset(int x, int y) const;

    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace engine
