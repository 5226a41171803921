#include "engine/render/software/span_kernels.h"

#include "engine/render/software/pixel.h"

#if defined(__x86_64__) || defined(_M_X64)
#define TESSEL_SPAN_X86 1
#include <immintrin.h>
#endif

namespace engine::span {
namespace {

// The reference formulas, pixel by pixel.

void BlendRowsScalar(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f, int count,
                     std::uint32_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = pixel::Compact(pixel::Lerp(pixel::Expand(pixel::Load(row0 + i * 4)),
                                            pixel::Expand(pixel::Load(row1 + i * 4)), f));
    }
}

void LerpAlongScalar(const std::uint8_t* texels, int /*readable*/, std::int32_t start,
                     std::int32_t step, int count, std::uint32_t* out) {
    std::int32_t t = start;
    for (int i = 0; i < count; ++i, t += step) {
        const std::uint8_t* at = texels + static_cast<size_t>(t >> 16) * 4;
        out[i] = pixel::Compact(pixel::Lerp(pixel::Expand(pixel::Load(at)),
                                            pixel::Expand(pixel::Load(at + 4)),
                                            static_cast<std::uint32_t>((t >> 8) & 0xFF)));
    }
}

void BilinearAlongScalar(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f,
                         std::int32_t start, std::int32_t step, int count, std::uint32_t* out) {
    std::int32_t t = start;
    for (int i = 0; i < count; ++i, t += step) {
        size_t at = static_cast<size_t>(t >> 16) * 4;
        std::uint64_t left = pixel::Lerp(pixel::Expand(pixel::Load(row0 + at)),
                                         pixel::Expand(pixel::Load(row1 + at)), f);
        std::uint64_t right = pixel::Lerp(pixel::Expand(pixel::Load(row0 + at + 4)),
                                          pixel::Expand(pixel::Load(row1 + at + 4)), f);
        out[i] =
            pixel::Compact(pixel::Lerp(left, right, static_cast<std::uint32_t>((t >> 8) & 0xFF)));
    }
}

void ModulateScalar(std::uint32_t* pixels, int count, std::uint32_t color) {
    std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF,
                  a = color >> 24;
    for (int i = 0; i < count; ++i) {
        pixels[i] = pixel::Modulate(pixels[i], r, g, b, a);
    }
}

void BlendNormalScalar(std::uint8_t* row, const std::uint32_t* source, int count) {
    for (int i = 0; i < count; ++i, row += 4) {
        std::uint32_t c = source[i];
        std::uint32_t a = pixel::Alpha(c);
        if (a == 255) {
            pixel::Store(row, c);
        } else if (a != 0) {
            std::uint64_t mixed =
                pixel::Expand(c | 0xFF000000u) * a + pixel::Expand(pixel::Load(row)) * (255 - a);
            pixel::Store(row, pixel::Compact(pixel::Divide255(mixed)));
        }
    }
}

void BlendPremultipliedScalar(std::uint8_t* row, const std::uint32_t* source, int count) {
    for (int i = 0; i < count; ++i, row += 4) {
        std::uint32_t c = source[i];
        std::uint32_t a = pixel::Alpha(c);
        if (a == 255) {
            pixel::Store(row, c);
        } else if (c != 0) {
            std::uint64_t sum =
                pixel::Expand(c) + pixel::Divide255(pixel::Expand(pixel::Load(row)) * (255 - a));
            // Colour above its alpha may overflow a lane: saturate it at 255.
            std::uint64_t over = sum & 0x0100010001000100ull;
            pixel::Store(row, pixel::Compact(sum | (over - (over >> 8))));
        }
    }
}

constexpr Kernels kScalar{
    "scalar",       BlendRowsScalar,   LerpAlongScalar,         BilinearAlongScalar,
    ModulateScalar, BlendNormalScalar, BlendPremultipliedScalar};

#if TESSEL_SPAN_X86

// All products below stay within 16 bits: 255 * 256 for the interpolations, 255 * 255 + 255
// for the rounded divisions, so unsigned 16-bit lanes compute the scalar formulas exactly.

// round(x / 255) in 16-bit lanes for x up to 255 * 255.
inline __m128i Divide255Sse2(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha in all four of its 16-bit lanes, for the two pixels of one unpacked half.
inline __m128i SpreadAlphaSse2(__m128i alphas32, bool high) {
    __m128i both = _mm_or_si128(alphas32, _mm_slli_epi32(alphas32, 16));
    return high ? _mm_unpackhi_epi32(both, both) : _mm_unpacklo_epi32(both, both);
}

void BlendRowsSse2(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f, int count,
                   std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(f));
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - f));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + i * 4));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + i * 4));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
    BlendRowsScalar(row0 + i * 4, row1 + i * 4, f, count - i, out + i);
}

// a + (b - a) * f / 256 rounded down, as a + mulhi(2 (b - a), 128 f): both factors fit signed
// 16 bits and the high half of the product is the floored quotient.
inline __m128i LerpSse2(__m128i a, __m128i b, __m128i f128) {
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 1), f128));
}

void LerpAlongSse2(const std::uint8_t* texels, int readable, std::int32_t start, std::int32_t step,
                   int count, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i t = _mm_setr_epi32(start, start + step, start + 2 * step, start + 3 * step);
    const __m128i advance = _mm_slli_epi32(_mm_set1_epi32(step), 2);
    int i = 0;
    for (; i + 4 <= count; i += 4, t = _mm_add_epi32(t, advance)) {
        alignas(16) std::int32_t x[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(x), _mm_srli_epi32(t, 16));
        // Each load holds a pixel's two neighbouring texels.
        __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + x[0] * 4));
        __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + x[1] * 4));
        __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + x[2] * 4));
        __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + x[3] * 4));
        __m128i ab01 = _mm_unpacklo_epi32(p0, p1);  // a0 a1 b0 b1
        __m128i ab23 = _mm_unpacklo_epi32(p2, p3);
        __m128i a = _mm_unpacklo_epi64(ab01, ab23);
        __m128i b = _mm_unpackhi_epi64(ab01, ab23);
        // 128 f in both 16-bit halves of each pixel's word.
        __m128i f = _mm_and_si128(_mm_srli_epi32(t, 1), _mm_set1_epi32(0x7F80));
        f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        __m128i lo = LerpSse2(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                              _mm_unpacklo_epi32(f, f));
        __m128i hi = LerpSse2(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                              _mm_unpackhi_epi32(f, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    LerpAlongScalar(texels, readable, start + i * step, step, count - i, out + i);
}

void BilinearAlongSse2(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t fy,
                       std::int32_t start, std::int32_t step, int count, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    __m128i t = _mm_setr_epi32(start, start + step, start + 2 * step, start + 3 * step);
    const __m128i advance = _mm_slli_epi32(_mm_set1_epi32(step), 2);
    auto columns = [&](std::int32_t x) {
        // The pixel's two texels of each row, blended down the column: left then right.
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x * 4));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x * 4));
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                            _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1)),
                              8);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4, t = _mm_add_epi32(t, advance)) {
        alignas(16) std::int32_t x[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(x), _mm_srli_epi32(t, 16));
        __m128i c0 = columns(x[0]), c1 = columns(x[1]), c2 = columns(x[2]), c3 = columns(x[3]);
        // Lefts and rights of two pixels each, in 16-bit lanes.
        __m128i left01 = _mm_unpacklo_epi64(c0, c1), right01 = _mm_unpackhi_epi64(c0, c1);
        __m128i left23 = _mm_unpacklo_epi64(c2, c3), right23 = _mm_unpackhi_epi64(c2, c3);
        __m128i f = _mm_and_si128(_mm_srli_epi32(t, 1), _mm_set1_epi32(0x7F80));
        f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        __m128i lo = LerpSse2(left01, right01, _mm_unpacklo_epi32(f, f));
        __m128i hi = LerpSse2(left23, right23, _mm_unpackhi_epi32(f, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    BilinearAlongScalar(row0, row1, fy, start + i * step, step, count - i, out + i);
}

void ModulateSse2(std::uint32_t* pixels, int count, std::uint32_t color) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i lo = Divide255Sse2(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), k));
        __m128i hi = Divide255Sse2(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
    }
    ModulateScalar(pixels + i, count - i, color);
}

void BlendNormalSse2(std::uint8_t* row, const std::uint32_t* source, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i full = _mm_set1_epi16(255);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i sa = _mm_and_si128(s, alphaBits);
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBits));
        std::uint8_t* at = row + i * 4;
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) {
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i alphas = _mm_srli_epi32(s, 24);
        __m128i color = _mm_or_si128(s, alphaBits);
        __m128i alo = SpreadAlphaSse2(alphas, false);
        __m128i ahi = SpreadAlphaSse2(alphas, true);
        __m128i lo =
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(color, zero), alo),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alo)));
        __m128i hi =
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(color, zero), ahi),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, ahi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_packus_epi16(Divide255Sse2(lo), Divide255Sse2(hi)));
    }
    BlendNormalScalar(row + i * 4, source + i, count - i);
}

void BlendPremultipliedSse2(std::uint8_t* row, const std::uint32_t* source, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i full = _mm_set1_epi16(255);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        std::uint8_t* at = row + i * 4;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) {
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i alphas = _mm_srli_epi32(s, 24);
        __m128i lo = _mm_add_epi16(
            _mm_unpacklo_epi8(s, zero),
            Divide255Sse2(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero),
                                          _mm_sub_epi16(full, SpreadAlphaSse2(alphas, false)))));
        __m128i hi = _mm_add_epi16(
            _mm_unpackhi_epi8(s, zero),
            Divide255Sse2(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero),
                                          _mm_sub_epi16(full, SpreadAlphaSse2(alphas, true)))));
        // The pack saturates lanes above 255, as the scalar blend does.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(lo, hi));
    }
    BlendPremultipliedScalar(row + i * 4, source + i, count - i);
}

constexpr Kernels kSse2{"sse2",       BlendRowsSse2,   LerpAlongSse2,         BilinearAlongSse2,
                        ModulateSse2, BlendNormalSse2, BlendPremultipliedSse2};

// The same computations eight pixels at a time. Unpacks and packs work within 128-bit halves,
// so each half keeps its four pixels in order.
#define TESSEL_AVX2 __attribute__((target("avx2")))

TESSEL_AVX2 inline __m256i LoadAvx2(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}
TESSEL_AVX2 inline void StoreAvx2(void* at, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(at), value);
}
// The pixels after the last whole group of eight go as one masked group: its lanes past the end
// are neither read nor written.
TESSEL_AVX2 inline __m256i TailMaskAvx2(int valid) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
TESSEL_AVX2 inline __m256i MaskedLoadAvx2(const void* at, __m256i mask) {
    return _mm256_maskload_epi32(static_cast<const int*>(at), mask);
}
TESSEL_AVX2 inline void MaskedStoreAvx2(void* at, __m256i mask, __m256i value) {
    _mm256_maskstore_epi32(static_cast<int*>(at), mask, value);
}

TESSEL_AVX2 inline __m256i Divide255Avx2(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

TESSEL_AVX2 inline __m256i LerpAvx2(__m256i a, __m256i b, __m256i f128) {
    return _mm256_add_epi16(a,
                            _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 1), f128));
}

// The bytes of the low (or high) halves of a and b in 16-bit lanes, blended down by the weight
// 128 f: (a (256 - f) + b f) / 256 rounded down.
TESSEL_AVX2 inline __m256i DownAvx2(__m256i a, __m256i b, __m256i f128, bool high) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i ae = high ? _mm256_unpackhi_epi8(a, zero) : _mm256_unpacklo_epi8(a, zero);
    __m256i be = high ? _mm256_unpackhi_epi8(b, zero) : _mm256_unpacklo_epi8(b, zero);
    return LerpAvx2(ae, be, f128);
}

// Eight texels of two rows blended down, back to bytes.
TESSEL_AVX2 inline __m256i ColumnsAvx2(__m256i a, __m256i b, __m256i f128) {
    return _mm256_packus_epi16(DownAvx2(a, b, f128, false), DownAvx2(a, b, f128, true));
}

TESSEL_AVX2 void BlendRowsAvx2(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t f,
                               int count, std::uint32_t* out) {
    const __m256i f128 = _mm256_set1_epi16(static_cast<short>(f * 128));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        StoreAvx2(out + i, ColumnsAvx2(LoadAvx2(row0 + i * 4), LoadAvx2(row1 + i * 4), f128));
    }
    if (i < count) {
        __m256i mask = TailMaskAvx2(count - i);
        MaskedStoreAvx2(out + i, mask,
                        ColumnsAvx2(MaskedLoadAvx2(row0 + i * 4, mask),
                                    MaskedLoadAvx2(row1 + i * 4, mask), f128));
    }
}

// The positions of eight samples from `at` on, `step` apart; lanes from `valid` on repeat the
// last valid one, so that nothing past the run is read.
TESSEL_AVX2 inline __m256i PositionsAvx2(std::int32_t at, std::int32_t step, __m256i steps,
                                         int valid) {
    __m256i t = _mm256_add_epi32(_mm256_set1_epi32(at), steps);
    if (valid < 8) {
        __m256i past = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm256_set1_epi32(valid - 1));
        t = _mm256_blendv_epi8(t, _mm256_set1_epi32(at + (valid - 1) * step), past);
    }
    return t;
}

// 128 f in both 16-bit halves of each sample's word, f = (t >> 8) & 255.
TESSEL_AVX2 inline __m256i WeightsAvx2(__m256i t) {
    __m256i f = _mm256_and_si256(_mm256_srli_epi32(t, 1), _mm256_set1_epi32(0x7F80));
    return _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
}

// Each sample's left texel a and right texel b (one word per sample) lerped by its weight.
TESSEL_AVX2 inline __m256i LerpTexelsAvx2(__m256i a, __m256i b, __m256i t) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i f = WeightsAvx2(t);
    __m256i lo = LerpAvx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                          _mm256_unpacklo_epi32(f, f));
    __m256i hi = LerpAvx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                          _mm256_unpackhi_epi32(f, f));
    return _mm256_packus_epi16(lo, hi);
}

// The texels at `index` (0 to 15) of the sixteen from `from`; `high` marks indices above 7.
TESSEL_AVX2 inline __m256i PickAvx2(const std::uint8_t* from, __m256i index, __m256i high) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(LoadAvx2(from), index),
                              _mm256_permutevar8x32_epi32(LoadAvx2(from + 32), index), high);
}

// Eight samples at positions t along a row of `readable` texels whose texels lie within
// `kWindow` texels from `base`: two loaded windows and permutes (three for seventeen texels)
// replace gathers, unless the windows would read past the row. Samples at most one texel apart
// lie within nine texels, at most two apart within seventeen; kWindow 0 always gathers.
template <int kWindow>
TESSEL_AVX2 inline __m256i LerpBlockAvx2(const std::uint8_t* texels, int readable,
                                         std::int32_t base, __m256i t) {
    __m256i x = _mm256_srli_epi32(t, 16);
    if (kWindow > 0 && base + kWindow <= readable) {
        __m256i index = _mm256_sub_epi32(x, _mm256_set1_epi32(base));
        const std::uint8_t* window = texels + base * 4;
        if constexpr (kWindow == 9) {
            return LerpTexelsAvx2(_mm256_permutevar8x32_epi32(LoadAvx2(window), index),
                                  _mm256_permutevar8x32_epi32(LoadAvx2(window + 4), index), t);
        }
        __m256i high = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
        return LerpTexelsAvx2(PickAvx2(window, index, high), PickAvx2(window + 4, index, high), t);
    }
    return LerpTexelsAvx2(_mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), x, 4),
                          _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels + 4), x, 4),
                          t);
}

template <int kWindow>
TESSEL_AVX2 void LerpAlongWindowsAvx2(const std::uint8_t* texels, int readable, std::int32_t start,
                                      std::int32_t step, int count, std::uint32_t* out) {
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    // A group's lowest texel is its first sample's, or its last's when stepping back.
    const std::int32_t lowest = step < 0 ? 7 * step : 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        std::int32_t at = start + i * step;
        StoreAvx2(out + i, LerpBlockAvx2<kWindow>(texels, readable, (at + lowest) >> 16,
                                                  _mm256_add_epi32(_mm256_set1_epi32(at), steps)));
    }
    if (i < count) {
        std::int32_t at = start + i * step;
        int valid = count - i;
        std::int32_t base = (step < 0 ? at + (valid - 1) * step : at) >> 16;
        MaskedStoreAvx2(
            out + i, TailMaskAvx2(valid),
            LerpBlockAvx2<kWindow>(texels, readable, base, PositionsAvx2(at, step, steps, valid)));
    }
}

TESSEL_AVX2 void LerpAlongAvx2(const std::uint8_t* texels, int readable, std::int32_t start,
                               std::int32_t step, int count, std::uint32_t* out) {
    // Eight samples reach over 7 |step| past the first one's texel, plus its fraction.
    std::int64_t reach = ((static_cast<std::int64_t>(step < 0 ? -step : step) * 7) >> 16) + 1;
    if (reach <= 7) {
        LerpAlongWindowsAvx2<9>(texels, readable, start, step, count, out);
    } else if (reach <= 15) {
        LerpAlongWindowsAvx2<17>(texels, readable, start, step, count, out);
    } else {
        LerpAlongWindowsAvx2<0>(texels, readable, start, step, count, out);
    }
}

// The texel pairs (left, right) of two samples of one row at the byte offsets in the low and
// high halves of `offsets`, by plain loads (on the processors measured they beat gathers),
// widened to 16-bit lanes: the first sample's pair in the low 128 bits, the second's above.
TESSEL_AVX2 inline __m256i TexelPairsAvx2(const std::uint8_t* row, std::uint64_t offsets) {
    __m128i first =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + (offsets & 0xFFFFFFFFu)));
    __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + (offsets >> 32)));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(first, second));
}

TESSEL_AVX2 inline __m256i BilinearBlockAvx2(const std::uint8_t* row0, const std::uint8_t* row1,
                                             __m256i down, __m256i t) {
    // Byte offsets of the samples' left texels, (t >> 16) * 4, two to a 64-bit word.
    __m256i offsets = _mm256_slli_epi32(_mm256_srli_epi32(t, 16), 2);
    __m128i low = _mm256_castsi256_si128(offsets);
    __m128i high = _mm256_extracti128_si256(offsets, 1);
    const std::uint64_t pairs[4] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                                    static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)),
                                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                                    static_cast<std::uint64_t>(_mm_extract_epi64(high, 1))};
    // Down the columns first: samples 0 and 1 in columns[0], 2 and 3 in columns[1], ...
    __m256i columns[4];
    for (int i = 0; i < 4; ++i) {
        columns[i] = LerpAvx2(TexelPairsAvx2(row0, pairs[i]), TexelPairsAvx2(row1, pairs[i]), down);
    }
    // Then along the row, the samples ordered 0 2 | 1 3 and 4 6 | 5 7 as the lefts and rights
    // pair up, their weights alike.
    __m256i f =
        _mm256_permutevar8x32_epi32(WeightsAvx2(t), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    __m256i lo =
        LerpAvx2(_mm256_unpacklo_epi64(columns[0], columns[1]),
                 _mm256_unpackhi_epi64(columns[0], columns[1]), _mm256_unpacklo_epi32(f, f));
    __m256i hi =
        LerpAvx2(_mm256_unpacklo_epi64(columns[2], columns[3]),
                 _mm256_unpackhi_epi64(columns[2], columns[3]), _mm256_unpackhi_epi32(f, f));
    // Packed as 0 2 4 6 | 1 3 5 7.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi),
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

TESSEL_AVX2 void BilinearAlongAvx2(const std::uint8_t* row0, const std::uint8_t* row1,
                                   std::uint32_t fy, std::int32_t start, std::int32_t step,
                                   int count, std::uint32_t* out) {
    // The weight of row1 as LerpAvx2 takes it.
    const __m256i down = _mm256_set1_epi16(static_cast<short>(fy * 128));
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    __m256i t = _mm256_add_epi32(_mm256_set1_epi32(start), steps);
    // Eight steps, wrapping as the lanes do where a short run's step is huge.
    const __m256i advance = _mm256_slli_epi32(_mm256_set1_epi32(step), 3);
    int i = 0;
    for (; i + 8 <= count; i += 8, t = _mm256_add_epi32(t, advance)) {
        StoreAvx2(out + i, BilinearBlockAvx2(row0, row1, down, t));
    }
    if (i < count) {
        int valid = count - i;
        MaskedStoreAvx2(out + i, TailMaskAvx2(valid),
                        BilinearBlockAvx2(row0, row1, down,
                                          PositionsAvx2(start + i * step, step, steps, valid)));
    }
}

// Each channel times the matching one of k (the colour's channels in 16-bit lanes), over 255.
TESSEL_AVX2 inline __m256i TintAvx2(__m256i p, __m256i k) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = Divide255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), k));
    __m256i hi = Divide255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), k));
    return _mm256_packus_epi16(lo, hi);
}

TESSEL_AVX2 void ModulateAvx2(std::uint32_t* pixels, int count, std::uint32_t color) {
    const __m256i k =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color)), _mm256_setzero_si256());
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        StoreAvx2(pixels + i, TintAvx2(LoadAvx2(pixels + i), k));
    }
    if (i < count) {
        __m256i mask = TailMaskAvx2(count - i);
        MaskedStoreAvx2(pixels + i, mask, TintAvx2(MaskedLoadAvx2(pixels + i, mask), k));
    }
}

TESSEL_AVX2 inline __m256i SpreadAlphaAvx2(__m256i alphas32, bool high) {
    __m256i both = _mm256_or_si256(alphas32, _mm256_slli_epi32(alphas32, 16));
    return high ? _mm256_unpackhi_epi32(both, both) : _mm256_unpacklo_epi32(both, both);
}

TESSEL_AVX2 inline __m256i NormalOverAvx2(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i full = _mm256_set1_epi16(255);
    __m256i alphas = _mm256_srli_epi32(s, 24);
    __m256i color = _mm256_or_si256(s, alphaBits);
    __m256i alo = SpreadAlphaAvx2(alphas, false);
    __m256i ahi = SpreadAlphaAvx2(alphas, true);
    __m256i lo = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(color, zero), alo),
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, alo)));
    __m256i hi = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(color, zero), ahi),
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, ahi)));
    return _mm256_packus_epi16(Divide255Avx2(lo), Divide255Avx2(hi));
}

TESSEL_AVX2 void BlendNormalAvx2(std::uint8_t* row, const std::uint32_t* source, int count) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = LoadAvx2(source + i);
        __m256i sa = _mm256_and_si256(s, alphaBits);
        std::uint8_t* at = row + i * 4;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaBits)) == -1) {
            StoreAvx2(at, s);
        } else if (!_mm256_testz_si256(sa, sa)) {
            StoreAvx2(at, NormalOverAvx2(s, LoadAvx2(at)));
        }
    }
    if (i < count) {
        // The formula leaves opaque and transparent pixels as the shortcuts above do.
        __m256i mask = TailMaskAvx2(count - i);
        std::uint8_t* at = row + i * 4;
        MaskedStoreAvx2(at, mask,
                        NormalOverAvx2(MaskedLoadAvx2(source + i, mask), MaskedLoadAvx2(at, mask)));
    }
}

TESSEL_AVX2 inline __m256i PremultipliedOverAvx2(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    __m256i alphas = _mm256_srli_epi32(s, 24);
    __m256i lo = _mm256_add_epi16(
        _mm256_unpacklo_epi8(s, zero),
        Divide255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero),
                                         _mm256_sub_epi16(full, SpreadAlphaAvx2(alphas, false)))));
    __m256i hi = _mm256_add_epi16(
        _mm256_unpackhi_epi8(s, zero),
        Divide255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero),
                                         _mm256_sub_epi16(full, SpreadAlphaAvx2(alphas, true)))));
    // The pack saturates lanes above 255, as the scalar blend does.
    return _mm256_packus_epi16(lo, hi);
}

TESSEL_AVX2 void BlendPremultipliedAvx2(std::uint8_t* row, const std::uint32_t* source, int count) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = LoadAvx2(source + i);
        std::uint8_t* at = row + i * 4;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBits), alphaBits)) ==
            -1) {
            StoreAvx2(at, s);
        } else if (!_mm256_testz_si256(s, s)) {
            StoreAvx2(at, PremultipliedOverAvx2(s, LoadAvx2(at)));
        }
    }
    if (i < count) {
        __m256i mask = TailMaskAvx2(count - i);
        std::uint8_t* at = row + i * 4;
        MaskedStoreAvx2(
            at, mask,
            PremultipliedOverAvx2(MaskedLoadAvx2(source + i, mask), MaskedLoadAvx2(at, mask)));
    }
}

constexpr Kernels kAvx2{"avx2",       BlendRowsAvx2,   LerpAlongAvx2,         BilinearAlongAvx2,
                        ModulateAvx2, BlendNormalAvx2, BlendPremultipliedAvx2};

#endif

}  // namespace

const Kernels& Scalar() {
    return kScalar;
}

const Kernels* Sse2() {
#if TESSEL_SPAN_X86
    return &kSse2;
#else
    return nullptr;
#endif
}

const Kernels* Avx2() {
#if TESSEL_SPAN_X86
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &kAvx2 : nullptr;
#else
    return nullptr;
#endif
}

const Kernels& Active() {
    static const Kernels& chosen = Avx2() ? *Avx2() : Sse2() ? *Sse2() : Scalar();
    return chosen;
}

}  // namespace engine::span
