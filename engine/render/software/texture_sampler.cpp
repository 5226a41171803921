#include "engine/render/software/texture_sampler.h"

#include <algorithm>
#include <cmath>

#include "engine/render/software/pixel.h"
#include "engine/render/software/span_kernels.h"

namespace engine {
namespace {

// Texel coordinates in 16.16 fixed point; wide enough for uvs far outside 0..1.
using Fixed = std::int64_t;
constexpr double kOne = 65536.0;

// Finite and bounded, so the fixed-point conversion cannot overflow.
Fixed ToFixed(double texels) {
    if (!(texels > -1e9 && texels < 1e9)) {
        return 0;
    }
    return static_cast<Fixed>(std::floor(texels * kOne));
}

struct Clamped {
    int size;
    int operator()(Fixed i) const { return static_cast<int>(std::clamp<Fixed>(i, 0, size - 1)); }
};
struct Repeated {
    int size;
    int operator()(Fixed i) const {
        Fixed r = i % size;
        return static_cast<int>(r < 0 ? r + size : r);
    }
};

template <class Address>
void PointSpan(const std::uint8_t* pixels, int width, Address ax, Address ay, Fixed tx, Fixed ty,
               Fixed dx, Fixed dy, int count, std::uint32_t* out) {
    size_t stride = static_cast<size_t>(width) * 4;
    if (dy == 0) {
        const std::uint8_t* row = pixels + stride * static_cast<size_t>(ay(ty >> 16));
        for (int i = 0; i < count; ++i, tx += dx) {
            out[i] = pixel::Load(row + static_cast<size_t>(ax(tx >> 16)) * 4);
        }
        return;
    }
    for (int i = 0; i < count; ++i, tx += dx, ty += dy) {
        out[i] = pixel::Load(pixels + stride * static_cast<size_t>(ay(ty >> 16)) +
                             static_cast<size_t>(ax(tx >> 16)) * 4);
    }
}

template <class Address>
void BilinearSpan(const std::uint8_t* pixels, int width, Address ax, Address ay, Fixed tx, Fixed ty,
                  Fixed dx, Fixed dy, int count, std::uint32_t* out) {
    size_t stride = static_cast<size_t>(width) * 4;
    for (int i = 0; i < count; ++i, tx += dx, ty += dy) {
        Fixed x = tx >> 16;
        Fixed y = ty >> 16;
        auto fx = static_cast<std::uint32_t>((tx >> 8) & 0xFF);
        auto fy = static_cast<std::uint32_t>((ty >> 8) & 0xFF);
        size_t x0 = static_cast<size_t>(ax(x)) * 4;
        size_t x1 = static_cast<size_t>(ax(x + 1)) * 4;
        const std::uint8_t* row0 = pixels + stride * static_cast<size_t>(ay(y));
        const std::uint8_t* row1 = pixels + stride * static_cast<size_t>(ay(y + 1));
        std::uint64_t bottom = pixel::Lerp(pixel::Expand(pixel::Load(row0 + x0)),
                                           pixel::Expand(pixel::Load(row0 + x1)), fx);
        std::uint64_t top = pixel::Lerp(pixel::Expand(pixel::Load(row1 + x0)),
                                        pixel::Expand(pixel::Load(row1 + x1)), fx);
        out[i] = pixel::Compact(pixel::Lerp(bottom, top, fy));
    }
}

// Samples i in [lo, hi) of t + d * i that satisfy 0 <= value < limit.
void InsideRange(Fixed t, Fixed d, Fixed limit, int count, int& lo, int& hi) {
    auto floorDivide = [](Fixed a, Fixed b) {
        Fixed q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    };
    Fixed first = 0, end = count;
    if (d == 0) {
        if (t < 0 || t >= limit) {
            end = 0;
        }
    } else if (d > 0) {
        first = -floorDivide(t, d);        // ceil(-t / d)
        end = -floorDivide(t - limit, d);  // ceil((limit - t) / d)
    } else {
        end = floorDivide(t, -d) + 1;
        first = floorDivide(t - limit, -d) + 1;
    }
    lo = static_cast<int>(std::clamp<Fixed>(std::max<Fixed>(first, lo), 0, count));
    hi = static_cast<int>(std::clamp<Fixed>(std::min<Fixed>(end, hi), lo, count));
}

// Bilinear samples that need no edge handling, along a texel row, where each sample moves at
// most this far: the texel columns are blended with the next row once, then along the run.
constexpr Fixed kMostRowStep = 2 << 16;
constexpr int kRowChunk = 256;
// With room for the windows of eight texels the kernels may read past the last one.
constexpr int kRowChunkTexels = kRowChunk * 2 + 2 + 8;
constexpr int kWidestForKernels = 1 << 14;

// The same samples far apart: only the columns they read are blended, each kept while the
// samples stay between the same columns.
void BilinearRowSparse(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t fy,
                       Fixed tx, Fixed dx, int count, std::uint32_t* out) {
    auto column = [&](Fixed x) {
        size_t at = static_cast<size_t>(x) * 4;
        return pixel::Lerp(pixel::Expand(pixel::Load(row0 + at)),
                           pixel::Expand(pixel::Load(row1 + at)), fy);
    };
    Fixed cached = tx >> 16;
    std::uint64_t left = column(cached);
    std::uint64_t right = column(cached + 1);
    for (int i = 0; i < count; ++i, tx += dx) {
        Fixed x = tx >> 16;
        if (x != cached) {
            if (x == cached + 1) {
                left = right;
                right = column(x + 1);
            } else {
                left = column(x);
                right = column(x + 1);
            }
            cached = x;
        }
        out[i] =
            pixel::Compact(pixel::Lerp(left, right, static_cast<std::uint32_t>((tx >> 8) & 0xFF)));
    }
}

void BilinearRowInside(const std::uint8_t* pixels, int width, Fixed tx, Fixed ty, Fixed dx,
                       int count, std::uint32_t* out) {
    size_t stride = static_cast<size_t>(width) * 4;
    const std::uint8_t* row0 = pixels + stride * static_cast<size_t>(ty >> 16);
    const std::uint8_t* row1 = row0 + stride;
    auto fy = static_cast<std::uint32_t>((ty >> 8) & 0xFF);
    const span::Kernels& kernels = span::Active();
    if (dx > kMostRowStep || dx < -kMostRowStep) {
        // The kernels step in 32 bits.
        if (width <= kWidestForKernels) {
            kernels.bilinearAlong(row0, row1, fy, static_cast<std::int32_t>(tx),
                                  static_cast<std::int32_t>(dx), count, out);
        } else {
            BilinearRowSparse(row0, row1, fy, tx, dx, count, out);
        }
        return;
    }
    alignas(32) std::uint32_t blended[kRowChunkTexels];
    for (int done = 0; done < count;) {
        int n = std::min(kRowChunk, count - done);
        Fixed first = tx + dx * done;
        Fixed last = first + dx * (n - 1);
        Fixed lo = std::min(first, last) >> 16;
        Fixed hi = (std::max(first, last) >> 16) + 1;
        // Texels up to eight past the last one read let the kernels load whole windows.
        int readable = static_cast<int>(std::min<Fixed>(hi - lo + 9, width - lo));
        const std::uint8_t* texels = row0 + static_cast<size_t>(lo) * 4;
        if (fy != 0) {
            // With no weight on the next row the blend is the row itself.
            kernels.blendRows(texels, row1 + static_cast<size_t>(lo) * 4, fy, readable, blended);
            texels = reinterpret_cast<const std::uint8_t*>(blended);
        }
        kernels.lerpAlong(texels, readable, static_cast<std::int32_t>(first - (lo << 16)),
                          static_cast<std::int32_t>(dx), n, out + done);
        done += n;
    }
}

struct Unchecked {
    int operator()(Fixed i) const { return static_cast<int>(i); }
};

}  // namespace

TextureSampler::TextureSampler(const Texture2D* texture)
    : TextureSampler(texture, texture ? TextureSampling::Of(*texture) : TextureSampling{}) {}

TextureSampler::TextureSampler(const Texture2D* texture, TextureSampling sampling)
    : m_sampling(sampling) {
    if (texture && texture->Width() > 0 && texture->Height() > 0 && !texture->Pixels().empty()) {
        m_pixels = texture->Pixels().data();
        m_width = texture->Width();
        m_height = texture->Height();
    }
}

std::uint32_t TextureSampler::Sample(Vector2 uv) const {
    std::uint32_t out;
    SampleSpan(uv, {}, 1, &out);
    return out;
}

void TextureSampler::SampleSpan(Vector2 uv, Vector2 step, int count, std::uint32_t* out) const {
    if (!m_pixels) {
        std::fill(out, out + count, pixel::Pack(255, 255, 255, 255));
        return;
    }
    // Bilinear weights are measured from the texel centre below and left of the sample.
    double shift = m_sampling.filter == FilterMode::Bilinear ? 0.5 : 0.0;
    Fixed tx = ToFixed(static_cast<double>(uv.x) * m_width - shift);
    Fixed ty = ToFixed(static_cast<double>(uv.y) * m_height - shift);
    Fixed dx = ToFixed(static_cast<double>(step.x) * m_width);
    Fixed dy = ToFixed(static_cast<double>(step.y) * m_height);
    bool point = m_sampling.filter == FilterMode::Point;
    if (!point && m_width > 1 && m_height > 1) {
        // The samples whose four texels all lie inside the image need no wrapping or clamping.
        int lo = 0, hi = count;
        InsideRange(tx, dx, static_cast<Fixed>(m_width - 1) << 16, count, lo, hi);
        InsideRange(ty, dy, static_cast<Fixed>(m_height - 1) << 16, count, lo, hi);
        if (hi - lo > 0) {
            auto edges = [&](int from, int to) {
                if (to <= from) {
                    return;
                }
                Fixed x = tx + dx * from, y = ty + dy * from;
                if (m_sampling.wrap == WrapMode::Clamp) {
                    BilinearSpan(m_pixels, m_width, Clamped{m_width}, Clamped{m_height}, x, y, dx,
                                 dy, to - from, out + from);
                } else {
                    BilinearSpan(m_pixels, m_width, Repeated{m_width}, Repeated{m_height}, x, y, dx,
                                 dy, to - from, out + from);
                }
            };
            edges(0, lo);
            Fixed x = tx + dx * lo, y = ty + dy * lo;
            if (dy == 0) {
                BilinearRowInside(m_pixels, m_width, x, y, dx, hi - lo, out + lo);
            } else {
                BilinearSpan(m_pixels, m_width, Unchecked{}, Unchecked{}, x, y, dx, dy, hi - lo,
                             out + lo);
            }
            edges(hi, count);
            return;
        }
    }
    if (m_sampling.wrap == WrapMode::Clamp) {
        Clamped ax{m_width}, ay{m_height};
        point ? PointSpan(m_pixels, m_width, ax, ay, tx, ty, dx, dy, count, out)
              : BilinearSpan(m_pixels, m_width, ax, ay, tx, ty, dx, dy, count, out);
    } else {
        Repeated ax{m_width}, ay{m_height};
        point ? PointSpan(m_pixels, m_width, ax, ay, tx, ty, dx, dy, count, out)
              : BilinearSpan(m_pixels, m_width, ax, ay, tx, ty, dx, dy, count, out);
    }
}

}  // namespace engine
