#include "engine/render/software/software_rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/errors.h"
#include "engine/render/software/pixel.h"
#include "engine/render/software/span_kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

constexpr int kSubpixelBits = 8;
constexpr std::int64_t kSubpixels = 1 << kSubpixelBits;
constexpr std::int64_t kHalfPixel = kSubpixels / 2;
// Keeps edge-function products well inside 64 bits.
constexpr float kFarthest = 1 << 20;

std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int64_t CeilDivide(std::int64_t a, std::int64_t b) {
    return -FloorDivide(-a, b);
}

std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

void BlendReplace(std::uint8_t* row, const std::uint32_t* source, int count) {
    for (int i = 0; i < count; ++i, row += 4) {
        pixel::Store(row, source[i]);
    }
}

using BlendFunction = void (*)(std::uint8_t*, const std::uint32_t*, int);

BlendFunction BlendFor(BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal:
            return span::Active().blendNormal;
        case BlendMode::Premultiplied:
            return span::Active().blendPremultiplied;
        case BlendMode::Replace:
            return BlendReplace;
    }
    return span::Active().blendNormal;
}

// Where a stencil test is "(stored & mask) == value" (or "!="), runs are found sixteen values at
// a time; other tests read the table.
enum class StencilScan : std::uint8_t { Table, Equal, NotEqual };

struct StencilRule {
    const std::array<bool, 256>* passes;
    StencilScan scan;
    std::uint8_t mask, value;
};

// The first x from `from` on whose stored value passes the test (`passing` false) or fails it
// (`passing` true); `to` when there is none.
int ScanStencil(const StencilRule& rule, const std::uint8_t* row, int from, int to, bool passing) {
    int x = from;
#if defined(__x86_64__) || defined(_M_X64)
    if (rule.scan != StencilScan::Table) {
        const __m128i mask = _mm_set1_epi8(static_cast<char>(rule.mask));
        const __m128i value = _mm_set1_epi8(static_cast<char>(rule.value));
        // Bits of the values that equal the reference, flipped into bits of those that stop
        // the scan.
        int flip = (rule.scan == StencilScan::Equal) == passing ? 0xFFFF : 0;
        for (; x + 16 <= to; x += 16) {
            __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(stored, mask), value));
            int stop = equal ^ flip;
            if (stop != 0) {
                return x + std::countr_zero(static_cast<unsigned>(stop));
            }
        }
    }
#endif
    while (x < to && (*rule.passes)[row[x]] == passing) {
        ++x;
    }
    return x;
}

}  // namespace

// Everything about one draw that stays fixed over its triangles.
struct SoftwareRasterizer::Setup {
    std::uint8_t* pixels = nullptr;
    std::uint8_t* stencil = nullptr;
    int width = 0;
    // Drawable pixels: [x0, x1) x [y0, y1).
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const ShaderPass* pass = nullptr;
    ShaderPass::State state;
    BlendFunction blend = nullptr;
    // Bytes of each pixel the colour mask keeps; zero writes all channels.
    std::uint32_t keep = 0;
    bool writesColor = true;
    bool writesStencil = false;
    // Whether the stencil test can reject a pixel at all.
    bool testsStencil = false;
    StencilScan scan = StencilScan::Table;
    std::uint8_t scanMask = 0, scanValue = 0;
    // Updates of the form (stored & and) ^ xor, done sixteen values at a time.
    bool bitwiseUpdate = false;
    std::uint8_t updateAnd = 0xFF, updateXor = 0;
    std::array<bool, 256> passes{};
    std::array<std::uint8_t, 256> updated{};
};

SoftwareRasterizer::SoftwareRasterizer(int width, int height, ShaderPassRegistry& passes)
    : m_frame(std::make_shared<RenderTexture>("Frame buffer", width, height)), m_passes(passes) {
    m_blitMesh.AddRect({0, 0, 1, 1});
}

void SoftwareRasterizer::Clear(RenderTexture* target, Color color, std::uint8_t stencil) {
    RenderTexture& texture = target ? *target : *m_frame;
    texture.Clear({ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)}, stencil);
}

void SoftwareRasterizer::Submit(const DrawList& list) {
    for (const DrawItem& item : list.Items()) {
        Draw(item);
    }
}

void SoftwareRasterizer::Draw(const DrawItem& item) {
    DrawWith(item, nullptr);
}

void SoftwareRasterizer::Blit(const Texture2D& source, RenderTexture& destination,
                              const Material* material, int pass) {
    if (&source == &destination) {
        throw ArgumentError("a blit cannot read the texture it draws into");
    }
    DrawItem item;
    item.mesh = &m_blitMesh;
    item.material = material;
    item.pass = pass;
    item.target = &destination;
    item.blend = BlendMode::Replace;
    item.toTarget.At(0, 0) = static_cast<float>(destination.Width());
    item.toTarget.At(1, 1) = static_cast<float>(destination.Height());
    DrawWith(item, &source);
}

void SoftwareRasterizer::DrawWith(const DrawItem& item, const Texture2D* mainTexture) {
    if (!item.mesh || item.mesh->indices.empty()) {
        return;
    }
    const Mesh& mesh = *item.mesh;
    if (mesh.indices.size() % 3 != 0) {
        throw ArgumentError("a mesh of " + std::to_string(mesh.indices.size()) +
                            " indices is not made of triangles");
    }
    for (std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size()) {
            throw IndexOutOfRangeError("mesh index " + std::to_string(index) + " is past its " +
                                       std::to_string(mesh.vertices.size()) + " vertices");
        }
    }
    RenderTexture& target = item.target ? *item.target : *m_frame;
    if (target.IsDestroyed()) {
        throw MissingReferenceError("the render texture '" + target.Name() + "' was destroyed");
    }

    Setup setup;
    setup.width = target.Width();
    setup.x1 = target.Width();
    setup.y1 = target.Height();
    if (item.clip) {
        setup.x0 = std::max(setup.x0, item.clip->x);
        setup.y0 = std::max(setup.y0, item.clip->y);
        setup.x1 = std::min(setup.x1, item.clip->x + item.clip->width);
        setup.y1 = std::min(setup.y1, item.clip->y + item.clip->height);
    }
    if (setup.x0 >= setup.x1 || setup.y0 >= setup.y1) {
        return;
    }
    setup.pixels = target.MutablePixels().data();

    if (item.stencil.IsActive()) {
        setup.stencil = target.Stencil().data();
        for (int value = 0; value < 256; ++value) {
            auto stored = static_cast<std::uint8_t>(value);
            setup.passes[value] = item.stencil.Test(stored);
            setup.updated[value] = item.stencil.Apply(stored);
            setup.writesStencil |= setup.updated[value] != stored;
            setup.testsStencil |= !setup.passes[value];
        }
        const StencilState& test = item.stencil;
        if (test.compare == CompareFunction::Equal || test.compare == CompareFunction::NotEqual) {
            setup.scan =
                test.compare == CompareFunction::Equal ? StencilScan::Equal : StencilScan::NotEqual;
            setup.scanMask = test.readMask;
            setup.scanValue = test.reference & test.readMask;
        }
        setup.updateXor = setup.updated[0];
        setup.updateAnd = setup.updated[0xFF] ^ setup.updated[0];
        setup.bitwiseUpdate = true;
        for (int value = 0; value < 256; ++value) {
            setup.bitwiseUpdate &=
                setup.updated[value] == ((value & setup.updateAnd) ^ setup.updateXor);
        }
    }
    std::uint8_t mask = item.colorMask & kColorWriteAll;
    setup.writesColor = mask != kColorWriteNone;
    for (int channel = 0; channel < 4; ++channel) {
        if (!(mask & (1 << channel))) {
            setup.keep |= 0xFFu << (8 * channel);
        }
    }
    setup.blend = BlendFor(item.blend);

    // Resolved once here; the material's texture is held for the length of the draw.
    std::shared_ptr<Texture2D> materialTexture;
    std::string_view shaderName = kDefaultUiShaderName;
    if (item.material) {
        if (item.material->GetShader()) {
            shaderName = item.material->GetShader()->Name();
        }
        if (!mainTexture) {
            materialTexture = item.material->GetTexture(kMainTextureName);
            mainTexture = materialTexture.get();
        }
    }
    if (mainTexture && mainTexture->IsDestroyed()) {
        mainTexture = nullptr;
    }
    setup.pass = &m_passes.Resolve(shaderName, item.pass);
    setup.pass->Prepare({item.material, mainTexture, target.Width(), target.Height()}, setup.state);
    // One row of shaded colours, and room for what a colour mask keeps.
    if (m_shaded.size() < 2 * static_cast<size_t>(setup.width)) {
        m_shaded.resize(2 * static_cast<size_t>(setup.width));
    }

    m_vertices.resize(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& source = mesh.vertices[i];
        Vector3 p = item.toTarget.MultiplyPoint(source.position);
        Vertex& v = m_vertices[i];
        v.valid = std::fabs(p.x) < kFarthest && std::fabs(p.y) < kFarthest;
        if (!v.valid) {
            continue;
        }
        v.x = std::llround(static_cast<double>(p.x) * kSubpixels);
        v.y = std::llround(static_cast<double>(p.y) * kSubpixels);
        v.attributes = {source.uv0.x,
                        source.uv0.y,
                        source.uv1.x,
                        source.uv1.y,
                        source.color.r / 255.0f,
                        source.color.g / 255.0f,
                        source.color.b / 255.0f,
                        source.color.a / 255.0f,
                        source.position.x,
                        source.position.y};
    }
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const Vertex& a = m_vertices[mesh.indices[i]];
        const Vertex& b = m_vertices[mesh.indices[i + 1]];
        const Vertex& c = m_vertices[mesh.indices[i + 2]];
        if (a.valid && b.valid && c.valid) {
            RasterizeTriangle(setup, a, b, c);
        }
    }
}

void SoftwareRasterizer::RasterizeTriangle(const Setup& setup, const Vertex& v0, const Vertex& v1In,
                                           const Vertex& v2In) {
    std::int64_t area = (v1In.x - v0.x) * (v2In.y - v0.y) - (v2In.x - v0.x) * (v1In.y - v0.y);
    if (area == 0) {
        return;
    }
    // Counter-clockwise from here on (y up), so the inside is left of every edge.
    const Vertex& v1 = area > 0 ? v1In : v2In;
    const Vertex& v2 = area > 0 ? v2In : v1In;
    area = area > 0 ? area : -area;

    // Pixels whose centres fall inside the bounding box, within the drawable area.
    std::int64_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    std::int64_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    auto first = [](std::int64_t v) { return CeilDivide(v - kHalfPixel, kSubpixels); };
    auto last = [](std::int64_t v) { return FloorDivide(v - kHalfPixel, kSubpixels); };
    std::int64_t xBegin = std::max<std::int64_t>(setup.x0, first(minX));
    std::int64_t xEnd = std::min<std::int64_t>(setup.x1 - 1, last(maxX));
    std::int64_t yBegin = std::max<std::int64_t>(setup.y0, first(minY));
    std::int64_t yEnd = std::min<std::int64_t>(setup.y1 - 1, last(maxY));
    if (xBegin > xEnd || yBegin > yEnd) {
        return;
    }

    // Edge a->b: E(p) = (bx - ax)(py - ay) - (by - ay)(px - ax), positive inside. A pixel centre
    // on the edge is inside only for a left edge (going down) or a top edge (going left).
    struct Edge {
        std::int64_t ax, ay, dx, dy, bias;
    };
    auto edge = [](const Vertex& a, const Vertex& b) {
        std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        bool topLeft = dy < 0 || (dy == 0 && dx < 0);
        return Edge{a.x, a.y, dx, dy, topLeft ? 0 : -1};
    };
    const Edge edges[3] = {edge(v0, v1), edge(v1, v2), edge(v2, v0)};

    // Interpolation planes over target pixels: value = base + dx * x + dy * y.
    double ex1 = static_cast<double>(v1.x - v0.x) / kSubpixels;
    double ey1 = static_cast<double>(v1.y - v0.y) / kSubpixels;
    double ex2 = static_cast<double>(v2.x - v0.x) / kSubpixels;
    double ey2 = static_cast<double>(v2.y - v0.y) / kSubpixels;
    double areaPixels = static_cast<double>(area) / (kSubpixels * kSubpixels);
    double x0 = static_cast<double>(v0.x) / kSubpixels;
    double y0 = static_cast<double>(v0.y) / kSubpixels;
    float base[kAttributes], gradientX[kAttributes], gradientY[kAttributes];
    for (int k = 0; k < kAttributes; ++k) {
        double a0 = v0.attributes[k];
        double d1 = v1.attributes[k] - a0;
        double d2 = v2.attributes[k] - a0;
        double gx = (d1 * ey2 - d2 * ey1) / areaPixels;
        double gy = (d2 * ex1 - d1 * ex2) / areaPixels;
        gradientX[k] = static_cast<float>(gx);
        gradientY[k] = static_cast<float>(gy);
        base[k] = static_cast<float>(a0 - gx * x0 - gy * y0);
    }
    bool flatColor = true;
    for (int k = 4; k < 8; ++k) {
        flatColor &= v0.attributes[k] == v1.attributes[k] && v0.attributes[k] == v2.attributes[k];
    }

    for (std::int64_t y = yBegin; y <= yEnd; ++y) {
        std::int64_t py = y * kSubpixels + kHalfPixel;
        std::int64_t lo = xBegin, hi = xEnd;
        for (const Edge& e : edges) {
            // E at pixel x is k + step * x.
            std::int64_t k = e.dx * (py - e.ay) - e.dy * (kHalfPixel - e.ax) + e.bias;
            std::int64_t step = -e.dy * kSubpixels;
            if (step > 0) {
                lo = std::max(lo, CeilDivide(-k, step));
            } else if (step < 0) {
                hi = std::min(hi, FloorDivide(k, -step));
            } else if (k < 0) {
                hi = lo - 1;
            }
        }
        if (lo <= hi) {
            DrawRun(setup, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi) + 1,
                    base, gradientX, gradientY, flatColor);
        }
    }
}

void SoftwareRasterizer::DrawRun(const Setup& setup, int y, int x0, int x1, const float* base,
                                 const float* dx, const float* dy, bool flatColor) {
    size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(setup.width);
    std::uint8_t* stencil = setup.stencil ? setup.stencil + rowStart : nullptr;
    const StencilRule rule{&setup.passes, setup.scan, setup.scanMask, setup.scanValue};
    int x = x0;
    while (x < x1) {
        int start = x;
        int end = x1;
        if (setup.testsStencil) {
            start = ScanStencil(rule, stencil, x, x1, false);
            end = ScanStencil(rule, stencil, start, x1, true);
            if (start == end) {
                break;
            }
        }
        int count = end - start;
        m_pixelsDrawn += static_cast<std::uint64_t>(count);
        if (setup.writesColor) {
            float px = static_cast<float>(start) + 0.5f;
            float py = static_cast<float>(y) + 0.5f;
            float at[kAttributes];
            for (int k = 0; k < kAttributes; ++k) {
                at[k] = base[k] + dx[k] * px + dy[k] * py;
            }
            SpanInputs span;
            span.x = start;
            span.y = y;
            span.count = count;
            span.uv0 = {at[0], at[1]};
            span.uv0Step = {dx[0], dx[1]};
            span.uv1 = {at[2], at[3]};
            span.uv1Step = {dx[2], dx[3]};
            span.color = {at[4], at[5], at[6], at[7]};
            span.colorStep = {dx[4], dx[5], dx[6], dx[7]};
            span.canvas = {at[8], at[9]};
            span.canvasStep = {dx[8], dx[9]};
            span.flatColor = flatColor;
            std::uint32_t* shaded = m_shaded.data();
            setup.pass->Shade(setup.state, span, shaded);
            std::uint8_t* row = setup.pixels + (rowStart + static_cast<size_t>(start)) * 4;
            if (setup.keep == 0) {
                setup.blend(row, shaded, count);
            } else {
                // Blend a copy, then take only the written channels from it.
                std::uint32_t* before = shaded + count;
                for (int i = 0; i < count; ++i) {
                    before[i] = pixel::Load(row + i * 4);
                }
                setup.blend(row, shaded, count);
                for (int i = 0; i < count; ++i) {
                    std::uint32_t now = pixel::Load(row + i * 4);
                    pixel::Store(row + i * 4, (now & ~setup.keep) | (before[i] & setup.keep));
                }
            }
        }
        if (setup.writesStencil) {
            UpdateStencil(setup, stencil + start, count);
        }
        x = end;
    }
}

void SoftwareRasterizer::UpdateStencil(const Setup& setup, std::uint8_t* stencil, int count) {
    int i = 0;
    if (setup.bitwiseUpdate) {
#if defined(__x86_64__) || defined(_M_X64)
        const __m128i keep = _mm_set1_epi8(static_cast<char>(setup.updateAnd));
        const __m128i flip = _mm_set1_epi8(static_cast<char>(setup.updateXor));
        for (; i + 16 <= count; i += 16) {
            auto* at = reinterpret_cast<__m128i*>(stencil + i);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(at), keep), flip));
        }
#endif
        for (; i < count; ++i) {
            stencil[i] =
                static_cast<std::uint8_t>((stencil[i] & setup.updateAnd) ^ setup.updateXor);
        }
        return;
    }
    for (; i < count; ++i) {
        stencil[i] = setup.updated[stencil[i]];
    }
}

}  // namespace engine
