/*
 * Checks that textures keep their pixels through PNG encoding and decoding, and that unusable
 * input is refused with an exception naming the texture. WritePng builds input from rows listed
 * top to bottom, while Texture2D counts y from the bottom, so expected rows are flipped between
 * the two. WithHeaderSize then rewrites the header of such a PNG so that its claimed size
 * disagrees with its data. The refusal tests catch FormatError and search its message, because the
 * text tells which check fired.
 */
#include "engine/assets/texture2d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/bundle_format.h"
#include "engine/core/errors.h"

// The test's own copy of the codec, static to this file: it checks our texture's row order
// against what a plain PNG reader and writer see.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

using engine::Color32;
using engine::Texture2D;

// Callback for the PNG writer. The context is the string WritePng passes in; appending to it keeps
// the result right however many pieces the output arrives in.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

// topDown must hold width * height * channels bytes, one byte per channel. The final 0 is the row
// stride and means tightly packed rows. A failed write only marks the test as failed, so the
// string is returned either way.
std::string WritePng(int width, int height, int channels, const std::vector<uint8_t>& topDown) {
    std::string png;
    EXPECT_TRUE(stbi_write_png_to_func(Append, &png, width, height, channels, topDown.data(), 0));
    return png;
}

TEST(Texture2D, EncodedPngRoundTripsAndRunsTopDown) {
    Texture2D texture("gradient", 3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Red varies with x, green with y, and alpha stays below 255 for x > 0, so swapped
            // channels, flipped rows or a dropped alpha would all show. Pixel (2, 1), for example,
            // is {200, 200, 7, 253}.
            texture.SetPixel(x, y,
                             {static_cast<uint8_t>(x * 100), static_cast<uint8_t>(y * 200), 7,
                              static_cast<uint8_t>(255 - x)});
        }
    }
    std::string png = texture.EncodeToPng();

    auto decoded = Texture2D::DecodePng("copy", png);
    ASSERT_EQ(decoded->Width(), 3);
    ASSERT_EQ(decoded->Height(), 2);
    EXPECT_EQ(decoded->Name(), "copy");
    // The four-iterator form of std::equal also fails when the two lengths differ.
    EXPECT_TRUE(std::equal(decoded->Pixels().begin(), decoded->Pixels().end(),
                           texture.Pixels().begin(), texture.Pixels().end()));

    // A plain reader sees the top row (y = 1) first.
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, which makes a pixel 4
    // bytes and a row 3 * 4 = 12 bytes in the offsets below.
    stbi_uc* plain =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &width, &height, &channels, 4);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain[1], 200);                  // green of (0, 1)
    EXPECT_EQ(plain[3 * 4 + 1], 0);            // green of (0, 0), first pixel of the second row
    EXPECT_EQ(plain[3 * 4 + 2 * 4 + 0], 200);  // red of (2, 0)
    stbi_image_free(plain);
}

TEST(Texture2D, DecodesOtherColourTypesToRgba) {
    // Grey, top pixel black, bottom pixel white; and grey with alpha.
    auto grey = Texture2D::DecodePng("grey", WritePng(1, 2, 1, {0, 255}));
    // The second grey byte, 255, is the bottom row and therefore y = 0. Grey is copied to all
    // three colours, and the missing alpha becomes 255.
    EXPECT_EQ(grey->GetPixel(0, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(grey->GetPixel(0, 1), (Color32{0, 0, 0, 255}));

    auto greyAlpha = Texture2D::DecodePng("ga", WritePng(1, 1, 2, {90, 30}));
    EXPECT_EQ(greyAlpha->GetPixel(0, 0), (Color32{90, 90, 90, 30}));

    auto rgb = Texture2D::DecodePng("rgb", WritePng(1, 1, 3, {1, 2, 3}));
    EXPECT_EQ(rgb->GetPixel(0, 0), (Color32{1, 2, 3, 255}));
}

TEST(Texture2D, EmptyDataChunksDecodeAsIfTheyWereNotThere) {
    const std::string png = WritePng(2, 1, 3, {10, 20, 30, 40, 50, 60});
    // Empty "IDAT" chunks (length 0, type, CRC of the type) before and between the data.
    const std::string empty = std::string("\0\0\0\0IDAT", 8) + "\x35\xaf\x06\x1e";
    // A chunk starts with its 4-byte length, just before the type that find() locates. The
    // signature takes 8 bytes and the IHDR chunk 25, so the type is found at 37 and the chunk
    // starts at 33.
    const size_t firstData = png.find("IDAT") - 4;
    std::string padded = png.substr(0, firstData) + empty + empty + png.substr(firstData);
    auto decoded = Texture2D::DecodePng("padded", padded);
    EXPECT_EQ(decoded->GetPixel(0, 0), (Color32{10, 20, 30, 255}));
    EXPECT_EQ(decoded->GetPixel(1, 0), (Color32{40, 50, 60, 255}));
}

// Each input has to end in a FormatError that names the texture. Any other exception type would
// escape the catch and fail the test.
TEST(Texture2D, RefusesBytesThatAreNoUsablePng) {
    std::string valid = WritePng(2, 2, 4, std::vector<uint8_t>(16, 9));
    std::string huge = valid;
    // IHDR width (big-endian, bytes 16..19) raised to 100000: above the size cap.
    huge[16] = 0;
    // 0x000186A0 is 65536 + 34304 + 160 = 100000. The casts below are there because 0x86 and 0xA0
    // do not fit a signed char.
    huge[17] = 0x01;
    huge[18] = static_cast<char>(0x86);
    huge[19] = static_cast<char>(0xA0);
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& bad : {Case{"empty", ""}, Case{"text", "not a png at all"},
                            Case{"cut", valid.substr(0, valid.size() / 2)},
                            Case{"signature only", valid.substr(0, 8)}, Case{"huge", huge}}) {
        try {
            Texture2D::DecodePng("bad", bad.bytes);
            // Reached only if DecodePng returns. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << bad.what << " was decoded";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find("texture 'bad'"), std::string::npos)
                << error.what();
        }
    }
}

// Rewrites the size in the IHDR chunk (bytes 16..23, big-endian) and its checksum.
std::string WithHeaderSize(std::string png, uint32_t width, uint32_t height) {
    // The first byte written is the most significant: 4097 is 0x1001 and becomes 00 00 10 01.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xFF);
    }
    // A PNG checksum covers the chunk's type and data but not its length. The type starts at byte
    // 12, and 4 + 13 bytes reach byte 28, so the checksum itself sits at 29..32.
    uint32_t crc = engine::detail::Crc32(std::string_view(png).substr(12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    }
    return png;
}

TEST(Texture2D, RefusesPngsBeyondThePixelBudgetBeforeDecoding) {
    // Pins the budget at 16777216 pixels, since the cases below are chosen to lie just around it.
    static_assert(Texture2D::kMaxDecodedPixelCount == 4096 * 4096);
    std::string small = WritePng(2, 2, 4, std::vector<uint8_t>(16, 9));
    struct Case {
        uint32_t width, height;
        const char* problem;
    };
    // 4097 x 4096 is 16781312 pixels, one column over the budget. 16384 x 1025 is 16793600, so
    // only the product is too large. 16385 x 1 has few pixels, but its width alone makes the
    // header unacceptable, and that is reported as an unreadable PNG.
    const Case cases[] = {
        // A few bytes that claim a gigabyte: refused on the header's word alone.
        {16384, 16384, "has 16384x16384 pixels, more than a texture may have (16777216)"},
        {4097, 4096, "has 4097x4096 pixels, more than a texture may have"},
        {16384, 1025, "has 16384x1025 pixels"},
        {16385, 1, "not a readable PNG"},
    };
    for (const Case& c : cases) {
        try {
            Texture2D::DecodePng("big", WithHeaderSize(small, c.width, c.height));
            ADD_FAILURE() << c.width << "x" << c.height << " was decoded";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find("texture 'big'"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
        }
    }
}

TEST(Texture2D, RefusesCompressedDataThatInflatesBeyondTheImage) {
    // The rows of a 2048 x 512 image behind the header of a 1 x 1 one: 4 MiB from 4 KiB.
    std::string png =
        WithHeaderSize(WritePng(2048, 512, 4, std::vector<uint8_t>(2048 * 512 * 4)), 1, 1);
    // Makes sure the input really is small: at least 64 times less than the 4 MiB its rows inflate
    // to. A 1 x 1 RGBA image needs only 5 inflated bytes, a filter byte and four channels.
    ASSERT_LT(png.size(), 64u * 1024);
    try {
        Texture2D::DecodePng("bomb", png);
        ADD_FAILURE() << "decoded";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("texture 'bomb': its compressed data inflates to more than 1x1"),
                  std::string::npos)
            << error.what();
    }
    // The limit is the decoder's only: the next PNG decodes as usual.
    EXPECT_EQ(Texture2D::DecodePng("fine", WritePng(1, 1, 3, {1, 2, 3}))->GetPixel(0, 0),
              (Color32{1, 2, 3, 255}));
}

TEST(Texture2D, ChecksSizesAndPixelPositions) {
    // A 2 x 2 RGBA texture needs 16 bytes, so 15 is one short.
    EXPECT_THROW(Texture2D("t", 2, 2, std::vector<uint8_t>(15)), engine::ArgumentError);
    EXPECT_THROW(Texture2D("t", -1, 2), engine::ArgumentError);
    EXPECT_THROW(Texture2D("t", Texture2D::kMaxSize + 1, 1), engine::ArgumentError);
    // The empty pixel data would match a 0 x 0 image; the size itself is what gets refused.
    EXPECT_THROW(Texture2D::EncodePng(0, 0, {}), engine::ArgumentError);

    Texture2D texture("t", 2, 3);
    EXPECT_EQ(texture.Pixels().size(), 2u * 3u * 4u);
    // A texture made without pixel data starts as transparent black.
    EXPECT_EQ(texture.GetPixel(1, 2), (Color32{0, 0, 0, 0}));
    // Each position is one step outside a 2 x 3 texture, whose last valid pixel is (1, 2). Reading
    // and writing must refuse the same positions.
    for (auto [x, y] : {std::pair{2, 0}, std::pair{0, 3}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_THROW(texture.GetPixel(x, y), engine::IndexOutOfRangeError) << x << "," << y;
        EXPECT_THROW(texture.SetPixel(x, y, {}), engine::IndexOutOfRangeError) << x << "," << y;
    }
}

}  // namespace
