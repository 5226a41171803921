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
    // The largest side of any texture.
    static constexpr int kMaxSize = 16384;
    // The pixel budget of a decoded PNG: 4096 x 4096 pixels, 64 MiB of RGBA. PNGs come in
    // downloaded bundles, where 32 KiB of compressed data can claim 16384 x 16384 pixels (1 GiB
    // of pixels), which a phone does not have; the header is checked before decoding starts.
    static constexpr std::int64_t kMaxDecodedPixelCount = std::int64_t{4096} * 4096;

    // Transparent black. Throws ArgumentError for a negative size or one above kMaxSize.
    Texture2D(std::string name, int width, int height);
    // Takes `rgba` (width * height * 4 bytes, bottom row first); throws ArgumentError when the
    // size does not match.
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba);

    // Decodes a PNG of any colour type into RGBA8, keeping the decoder's buffer as the pixels.
    // Throws FormatError for bytes that are not a PNG, a damaged one, one larger than kMaxSize on
    // a side or kMaxDecodedPixelCount in all, or one whose compressed data inflates to more than
    // its size can hold.
    static std::shared_ptr<Texture2D> DecodePng(std::string name,
                                                std::span<const std::uint8_t> png);
    static std::shared_ptr<Texture2D> DecodePng(std::string name, std::string_view png);
    // Encodes RGBA8 pixels (bottom row first) as a PNG file's bytes.
    static std::string EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
    std::string EncodeToPng() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::span<const std::uint8_t> Pixels() const { return {m_pixels.get(), m_pixelBytes}; }
    std::span<std::uint8_t> MutablePixels() { return {m_pixels.get(), m_pixelBytes}; }

    // Throws IndexOutOfRangeError outside the image.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);

  protected:
    void DestroyNow() override;

  private:
    // Adopts the PNG decoder's buffer of width * height RGBA pixels.
    Texture2D(std::string name, int width, int height, std::shared_ptr<std::uint8_t[]> pixels);

    size_t Offset(int x, int y) const;

    int m_width;
    int m_height;
    std::shared_ptr<std::uint8_t[]> m_pixels;
    size_t m_pixelBytes = 0;
};

}  // namespace engine
