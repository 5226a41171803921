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
// How far above the row being drawn its destination pixels are fetched.
constexpr int kPrefetchRows = 8;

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

// Whether the triangles (c[0], c[1], c[2]) and (c[3], c[4], c[5]) have an edge in common (the
// same two positions) and their third corners lie strictly on opposite sides of it. Then they
// meet only along that edge, whose pixel centres the fill rule gives to one of them: they cover
// disjoint pixels and can be drawn in any order.
template <class Corner>
bool ShareAnEdgeFromOppositeSides(const Corner* const* c) {
    auto same = [](const Corner* a, const Corner* b) { return a->x == b->x && a->y == b->y; };
    auto side = [](const Corner* a, const Corner* b, const Corner* p) {
        std::int64_t cross = (b->x - a->x) * (p->y - a->y) - (b->y - a->y) * (p->x - a->x);
        return (cross > 0) - (cross < 0);
    };
    for (int i = 0; i < 3; ++i) {
        const Corner* a = c[i];
        const Corner* b = c[(i + 1) % 3];
        const Corner* third = c[(i + 2) % 3];
        if (same(a, b)) {
            continue;
        }
        for (int j = 3; j < 6; ++j) {
            const Corner* d = c[j];
            const Corner* e = c[j == 5 ? 3 : j + 1];
            const Corner* other = c[j == 3 ? 5 : j - 1];
            if ((same(a, d) && same(b, e)) || (same(a, e) && same(b, d))) {
                int mine = side(a, b, third);
                int theirs = side(a, b, other);
                return mine != 0 && mine == -theirs;
            }
        }
    }
    return false;
}

}  // namespace

// What a stencil state does to each stored value, worked out once for the state and kept while
// draws keep using it (UI draws mostly share a few states).
struct SoftwareRasterizer::StencilRules {
    void Build(const StencilState& built);
    // The first x from `from` on whose stored value passes the test (`passing` false) or fails
    // it (`passing` true); `to` when there is none.
    int Scan(const std::uint8_t* row, int from, int to, bool passing) const;

    StencilState state;
    bool writes = false;
    // Whether the test can reject a pixel at all.
    bool tests = false;
    StencilScan scan = StencilScan::Table;
    std::uint8_t scanMask = 0, scanValue = 0;
    // Updates of the form (stored & and) ^ xor, done sixteen values at a time.
    bool bitwiseUpdate = false;
    std::uint8_t updateAnd = 0xFF, updateXor = 0;
    std::array<bool, 256> passes{};
    std::array<std::uint8_t, 256> updated{};
};

void SoftwareRasterizer::StencilRules::Build(const StencilState& built) {
    state = built;
    writes = false;
    tests = false;
    for (int value = 0; value < 256; ++value) {
        auto stored = static_cast<std::uint8_t>(value);
        passes[value] = state.Test(stored);
        updated[value] = state.Apply(stored);
        writes |= updated[value] != stored;
        tests |= !passes[value];
    }
    scan = StencilScan::Table;
    if (state.compare == CompareFunction::Equal || state.compare == CompareFunction::NotEqual) {
        scan = state.compare == CompareFunction::Equal ? StencilScan::Equal : StencilScan::NotEqual;
        scanMask = state.readMask;
        scanValue = state.reference & state.readMask;
    }
    updateXor = updated[0];
    updateAnd = updated[0xFF] ^ updated[0];
    bitwiseUpdate = true;
    for (int value = 0; value < 256; ++value) {
        bitwiseUpdate &= updated[value] == ((value & updateAnd) ^ updateXor);
    }
}

int SoftwareRasterizer::StencilRules::Scan(const std::uint8_t* row, int from, int to,
                                           bool passing) const {
    int x = from;
#if defined(__x86_64__) || defined(_M_X64)
    if (scan != StencilScan::Table) {
        const __m128i maskBits = _mm_set1_epi8(static_cast<char>(scanMask));
        const __m128i valueBits = _mm_set1_epi8(static_cast<char>(scanValue));
        // Bits of the values that equal the reference, flipped into bits of those that stop
        // the scan.
        int flip = (scan == StencilScan::Equal) == passing ? 0xFFFF : 0;
        for (; x + 16 <= to; x += 16) {
            __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            int equal =
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(stored, maskBits), valueBits));
            int stop = equal ^ flip;
            if (stop != 0) {
                return x + std::countr_zero(static_cast<unsigned>(stop));
            }
        }
    }
#endif
    while (x < to && passes[row[x]] == passing) {
        ++x;
    }
    return x;
}

// Everything about one draw that stays fixed over its triangles.
struct SoftwareRasterizer::Setup {
    std::uint8_t* pixels = nullptr;
    std::uint8_t* stencil = nullptr;
    // Null without a stencil test or update.
    const StencilRules* rules = nullptr;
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
    bool testsStencil = false;
};

// One triangle's fill: the rows it covers, its edge tests turned into x bounds stepped from row
// to row without divisions, and the planes its attributes are interpolated on.
struct SoftwareRasterizer::Triangle {
    // floor(k / divisor) for the edge function's k on the current row, kept as a quotient and a
    // remainder in [0, divisor) and advanced by the row step of k. A lower bound on x is
    // -quotient, an upper one quotient; a level edge keeps k itself in `quotient`.
    struct Bound {
        enum Kind : std::uint8_t { kLower, kUpper, kLevel };
        std::int64_t quotient, remainder, divisor, stepQuotient, stepRemainder;
        Kind kind;
    };

    // False when the triangle covers no drawable pixel centre.
    bool Set(const Setup& setup, const Vertex& v0, const Vertex& v1, const Vertex& v2);
    // The covered pixels [x0, x1) of the next row from yBegin on (none when x0 == x1).
    void NextRow(int& x0, int& x1);

    int yBegin = 0, yEnd = -1;
    std::int64_t xBegin = 0, xEnd = -1;
    Bound bounds[3];
    float base[kAttributes], gradientX[kAttributes], gradientY[kAttributes];
    bool flatColor = true;
};

SoftwareRasterizer::SoftwareRasterizer(int width, int height, ShaderPassRegistry& passes)
    : m_frame(std::make_shared<RenderTexture>("Frame buffer", width, height)), m_passes(passes) {
    m_blitMesh.AddRect({0, 0, 1, 1});
}

SoftwareRasterizer::~SoftwareRasterizer() = default;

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
        if (!m_stencilRules) {
            m_stencilRules = std::make_unique<StencilRules>();
        }
        // A new one holds the default state, which tests and writes nothing and so never
        // comes here.
        if (!(m_stencilRules->state == item.stencil)) {
            m_stencilRules->Build(item.stencil);
        }
        setup.rules = m_stencilRules.get();
        setup.writesStencil = setup.rules->writes;
        setup.testsStencil = setup.rules->tests;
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
    const size_t indexCount = mesh.indices.size();
    for (size_t i = 0; i < indexCount; i += 3) {
        const Vertex* corners[6] = {&m_vertices[mesh.indices[i]], &m_vertices[mesh.indices[i + 1]],
                                    &m_vertices[mesh.indices[i + 2]]};
        if (!corners[0]->valid || !corners[1]->valid || !corners[2]->valid) {
            continue;
        }
        if (m_fastPaths && i + 6 <= indexCount) {
            for (size_t k = 3; k < 6; ++k) {
                corners[k] = &m_vertices[mesh.indices[i + k]];
            }
            if (corners[3]->valid && corners[4]->valid && corners[5]->valid &&
                ShareAnEdgeFromOppositeSides(corners)) {
                DrawTriangles(setup, corners, 2);
                i += 3;
                continue;
            }
        }
        DrawTriangles(setup, corners, 1);
    }
}

bool SoftwareRasterizer::Triangle::Set(const Setup& setup, const Vertex& v0, const Vertex& v1In,
                                       const Vertex& v2In) {
    std::int64_t area = (v1In.x - v0.x) * (v2In.y - v0.y) - (v2In.x - v0.x) * (v1In.y - v0.y);
    if (area == 0) {
        return false;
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
    xBegin = std::max<std::int64_t>(setup.x0, first(minX));
    xEnd = std::min<std::int64_t>(setup.x1 - 1, last(maxX));
    std::int64_t rowBegin = std::max<std::int64_t>(setup.y0, first(minY));
    std::int64_t rowEnd = std::min<std::int64_t>(setup.y1 - 1, last(maxY));
    if (xBegin > xEnd || rowBegin > rowEnd) {
        return false;
    }
    yBegin = static_cast<int>(rowBegin);
    yEnd = static_cast<int>(rowEnd);

    // Edge a->b: E(p) = (bx - ax)(py - ay) - (by - ay)(px - ax), positive inside. A pixel centre
    // on the edge is inside only for a left edge (going down) or a top edge (going left). On row
    // y, E at pixel x is k + step * x with step = -(by - ay) * 256, and k grows by
    // (bx - ax) * 256 a row.
    auto bound = [&](const Vertex& a, const Vertex& b) {
        std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        bool topLeft = dy < 0 || (dy == 0 && dx < 0);
        std::int64_t py = rowBegin * kSubpixels + kHalfPixel;
        std::int64_t k = dx * (py - a.y) - dy * (kHalfPixel - a.x) + (topLeft ? 0 : -1);
        std::int64_t step = -dy * kSubpixels;
        Bound result{};
        result.kind = step > 0 ? Bound::kLower : step < 0 ? Bound::kUpper : Bound::kLevel;
        result.divisor = step > 0 ? step : -step;
        if (result.kind == Bound::kLevel) {
            result.quotient = k;
            result.stepQuotient = dx * kSubpixels;
            return result;
        }
        result.quotient = FloorDivide(k, result.divisor);
        result.remainder = k - result.quotient * result.divisor;
        result.stepQuotient = FloorDivide(dx * kSubpixels, result.divisor);
        result.stepRemainder = dx * kSubpixels - result.stepQuotient * result.divisor;
        return result;
    };
    bounds[0] = bound(v0, v1);
    bounds[1] = bound(v1, v2);
    bounds[2] = bound(v2, v0);

    // Interpolation planes over target pixels: value = base + dx * x + dy * y.
    double ex1 = static_cast<double>(v1.x - v0.x) / kSubpixels;
    double ey1 = static_cast<double>(v1.y - v0.y) / kSubpixels;
    double ex2 = static_cast<double>(v2.x - v0.x) / kSubpixels;
    double ey2 = static_cast<double>(v2.y - v0.y) / kSubpixels;
    double areaPixels = static_cast<double>(area) / (kSubpixels * kSubpixels);
    double x0 = static_cast<double>(v0.x) / kSubpixels;
    double y0 = static_cast<double>(v0.y) / kSubpixels;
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
    flatColor = true;
    for (int k = 4; k < 8; ++k) {
        flatColor &= v0.attributes[k] == v1.attributes[k] && v0.attributes[k] == v2.attributes[k];
    }
    return true;
}

void SoftwareRasterizer::Triangle::NextRow(int& x0, int& x1) {
    std::int64_t lo = xBegin, hi = xEnd;
    for (Bound& b : bounds) {
        if (b.kind == Bound::kLevel) {
            if (b.quotient < 0) {
                hi = lo - 1;
            }
            b.quotient += b.stepQuotient;
            continue;
        }
        if (b.kind == Bound::kLower) {
            lo = std::max(lo, -b.quotient);
        } else {
            hi = std::min(hi, b.quotient);
        }
        b.quotient += b.stepQuotient;
        b.remainder += b.stepRemainder;
        if (b.remainder >= b.divisor) {
            b.remainder -= b.divisor;
            ++b.quotient;
        }
    }
    // Both bounds lie within the drawable columns when the row covers anything.
    x0 = lo <= hi ? static_cast<int>(lo) : 0;
    x1 = lo <= hi ? static_cast<int>(hi) + 1 : 0;
}

void SoftwareRasterizer::DrawTriangles(const Setup& setup, const Vertex* const* corners,
                                       int count) {
    Triangle triangles[2];
    int live = 0;
    for (int t = 0; t < count; ++t) {
        live +=
            triangles[live].Set(setup, *corners[3 * t], *corners[3 * t + 1], *corners[3 * t + 2]);
    }
    if (live == 0) {
        return;
    }
    int yBegin = triangles[0].yBegin, yEnd = triangles[0].yEnd;
    if (live == 2) {
        yBegin = std::min(yBegin, triangles[1].yBegin);
        yEnd = std::max(yEnd, triangles[1].yEnd);
    }
    for (int y = yBegin; y <= yEnd; ++y) {
        Piece pieces[2];
        int found = 0;
        for (int t = 0; t < live; ++t) {
            Triangle& triangle = triangles[t];
            if (y < triangle.yBegin || y > triangle.yEnd) {
                continue;
            }
            Piece& piece = pieces[found];
            triangle.NextRow(piece.x0, piece.x1);
            piece.triangle = &triangle;
            found += piece.x0 < piece.x1;
        }
        if (found == 2) {
            if (pieces[1].x0 < pieces[0].x0) {
                std::swap(pieces[0], pieces[1]);
            }
            if (pieces[0].x1 != pieces[1].x0) {
                DrawRow(setup, y, &pieces[0], 1);
                DrawRow(setup, y, &pieces[1], 1);
                continue;
            }
        }
        if (found > 0) {
            DrawRow(setup, y, pieces, found);
        }
    }
}

void SoftwareRasterizer::DrawRow(const Setup& setup, int y, const Piece* pieces, int count) {
    size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(setup.width);
    std::uint8_t* stencil = setup.stencil ? setup.stencil + rowStart : nullptr;

    const int x1 = pieces[count - 1].x1;
    int x = pieces[0].x0;
    if (setup.writesColor && y + kPrefetchRows < setup.y1) {
        // The rows of one draw lie far apart in memory, too far for the processor to see them
        // coming: the pixels of a row a little further up are fetched while this one is drawn.
        const std::uint8_t* ahead =
            setup.pixels +
            (rowStart + static_cast<size_t>(kPrefetchRows) * static_cast<size_t>(setup.width)) * 4;
        for (int at = x * 4; at < x1 * 4; at += 64) {
            __builtin_prefetch(ahead + at, 1);
        }
    }
    while (x < x1) {
        int start = x;
        int end = x1;
        if (setup.testsStencil) {
            start = setup.rules->Scan(stencil, x, x1, false);
            end = setup.rules->Scan(stencil, start, x1, true);
            if (start == end) {
                break;
            }
        }
        int runCount = end - start;
        m_pixelsDrawn += static_cast<std::uint64_t>(runCount);
        if (setup.writesColor) {
            // Both triangles' pieces shade into one buffer, blended as one run.
            for (int p = 0; p < count; ++p) {
                int from = std::max(start, pieces[p].x0);
                int to = std::min(end, pieces[p].x1);
                if (from < to) {
                    ShadePiece(setup, *pieces[p].triangle, y, from, to - from,
                               m_shaded.data() + (from - start));
                }
            }
            BlendRun(setup, setup.pixels + (rowStart + static_cast<size_t>(start)) * 4, runCount);
        }
        if (setup.writesStencil) {
            UpdateStencil(setup, stencil + start, runCount);
        }
        x = end;
    }
}

void SoftwareRasterizer::ShadePiece(const Setup& setup, const Triangle& triangle, int y, int x,
                                    int count, std::uint32_t* shaded) {
    float px = static_cast<float>(x) + 0.5f;
    float py = static_cast<float>(y) + 0.5f;
    float at[kAttributes];
    for (int k = 0; k < kAttributes; ++k) {
        at[k] = triangle.base[k] + triangle.gradientX[k] * px + triangle.gradientY[k] * py;
    }
    const float* dx = triangle.gradientX;
    SpanInputs span;
    span.x = x;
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
    span.flatColor = triangle.flatColor;
    setup.pass->Shade(setup.state, span, shaded);
}

void SoftwareRasterizer::BlendRun(const Setup& setup, std::uint8_t* row, int count) {
    std::uint32_t* shaded = m_shaded.data();
    if (setup.keep == 0) {
        setup.blend(row, shaded, count);
        return;
    }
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

void SoftwareRasterizer::UpdateStencil(const Setup& setup, std::uint8_t* stencil, int count) {
    const StencilRules& rules = *setup.rules;
    int i = 0;
    if (rules.bitwiseUpdate) {
#if defined(__x86_64__) || defined(_M_X64)
        const __m128i keep = _mm_set1_epi8(static_cast<char>(rules.updateAnd));
        const __m128i flip = _mm_set1_epi8(static_cast<char>(rules.updateXor));
        for (; i + 16 <= count; i += 16) {
            auto* at = reinterpret_cast<__m128i*>(stencil + i);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(at), keep), flip));
        }
#endif
        for (; i < count; ++i) {
            stencil[i] =
                static_cast<std::uint8_t>((stencil[i] & rules.updateAnd) ^ rules.updateXor);
        }
        return;
    }
    for (; i < count; ++i) {
        stencil[i] = rules.updated[stencil[i]];
    }
}

}  // namespace engine
