#include "engine/render/software/texture_sampler.h"

#include <algorithm>
#include <cstring>

#include "engine/render/software/pixel.h"
#include "engine/render/software/span_kernels.h"

namespace engine {
namespace {

// Texel coordinates in 16.16 fixed point; wide enough for uvs far outside 0..1.
using Fixed = std::int64_t;
constexpr double kOne = 65536.0;

// floor((uv * size - shift) * kOne) in 16.16 fixed point, or 0 unless finite and within a
// billion texels, so that it cannot overflow. Scaling by kOne first is exact, and the floor is
// taken by hand, as the library call is not inlined on the baseline instruction set.
Fixed ToFixed(float uv, int size, double shift) {
    constexpr double kFarthest = 1e9 * kOne;
    double scaled = static_cast<double>(uv) * (size * kOne) - shift * kOne;
    if (!(scaled > -kFarthest && scaled < kFarthest)) {
        return 0;
    }
    auto whole = static_cast<Fixed>(scaled);
    return whole - static_cast<Fixed>(static_cast<double>(whole) > scaled);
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
    // Divisions only for the bounds the run crosses.
    Fixed first = 0, end = count;
    Fixed last = t + d * (count - 1);
    if (d == 0) {
        if (t < 0 || t >= limit) {
            end = 0;
        }
    } else if (d > 0) {
        if (t < 0) {
            first = -floorDivide(t, d);  // ceil(-t / d)
        }
        if (last >= limit) {
            end = -floorDivide(t - limit, d);  // ceil((limit - t) / d)
        }
    } else {
        if (last < 0) {
            end = floorDivide(t, -d) + 1;
        }
        if (t >= limit) {
            first = floorDivide(t - limit, -d) + 1;
        }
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

// Samples between texel rows row0 and row1 (weight fy on row1) whose two texels along the row
// both exist. Texel positions fit 32 bits, as textures are at most kMaxSize wide.
void BilinearRowInside(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t fy,
                       int width, Fixed tx, Fixed dx, int count, std::uint32_t* out) {
    const span::Kernels& kernels = span::Active();
    if (dx > kMostRowStep || dx < -kMostRowStep) {
        kernels.bilinearAlong(row0, row1, fy, static_cast<std::int32_t>(tx),
                              static_cast<std::int32_t>(dx), count, out);
        return;
    }
    if (dx == kOne && ((tx >> 8) & 0xFF) == 0) {
        // One texel a pixel on texel centres: every weight along the row is zero.
        size_t at = static_cast<size_t>(tx >> 16) * 4;
        if (fy == 0) {
            std::memcpy(out, row0 + at, static_cast<size_t>(count) * 4);
        } else {
            kernels.blendRows(row0 + at, row1 + at, fy, count, out);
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

// Bilinear samples along a texel row (no vertical step) with clamped edges. Past an edge both
// texels a sample reads are the edge texel, which the bilinear weights then leave as it is:
// rows above or below the image are its edge row, and samples left or right of it all read the
// edge column, one colour.
void BilinearRowClamped(const std::uint8_t* pixels, int width, int height, Fixed tx, Fixed ty,
                        Fixed dx, int count, std::uint32_t* out) {
    size_t stride = static_cast<size_t>(width) * 4;
    Fixed y = ty >> 16;
    const std::uint8_t* row0 = pixels;
    const std::uint8_t* row1 = pixels;
    std::uint32_t fy = 0;
    if (y >= 0 && y < height - 1) {
        row0 = pixels + stride * static_cast<size_t>(y);
        row1 = row0 + stride;
        fy = static_cast<std::uint32_t>((ty >> 8) & 0xFF);
    } else if (y > 0) {
        row0 = row1 = pixels + stride * static_cast<size_t>(height - 1);
    }
    int lo = 0, hi = count;
    InsideRange(tx, dx, static_cast<Fixed>(width - 1) << 16, count, lo, hi);
    auto edge = [&](int from, int to) {
        if (from >= to) {
            return;
        }
        size_t at = tx + dx * from < 0 ? 0 : static_cast<size_t>(width - 1) * 4;
        std::uint32_t color = pixel::Compact(pixel::Lerp(
            pixel::Expand(pixel::Load(row0 + at)), pixel::Expand(pixel::Load(row1 + at)), fy));
        std::fill(out + from, out + to, color);
    };
    edge(0, lo);
    if (lo < hi) {
        BilinearRowInside(row0, row1, fy, width, tx + dx * lo, dx, hi - lo, out + lo);
    }
    edge(hi, count);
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
    Fixed tx = ToFixed(uv.x, m_width, shift);
    Fixed ty = ToFixed(uv.y, m_height, shift);
    Fixed dx = ToFixed(step.x, m_width, 0.0);
    Fixed dy = ToFixed(step.y, m_height, 0.0);
    bool point = m_sampling.filter == FilterMode::Point;
    if (!point && dy == 0 && m_sampling.wrap == WrapMode::Clamp) {
        BilinearRowClamped(m_pixels, m_width, m_height, tx, ty, dx, count, out);
        return;
    }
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
                const std::uint8_t* row0 =
                    m_pixels + static_cast<size_t>(m_width) * 4 * static_cast<size_t>(y >> 16);
                BilinearRowInside(row0, row0 + static_cast<size_t>(m_width) * 4,
                                  static_cast<std::uint32_t>((y >> 8) & 0xFF), m_width, x, dx,
                                  hi - lo, out + lo);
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
