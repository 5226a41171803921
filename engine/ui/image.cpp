/*
 * Draws a sprite over a rectangle and answers whether a point hits a visible part of it. Lay cuts
 * the rectangle into column and row spans that pair positions with texture coordinates, and
 * FillMesh emits a quad for each crossing; a partial fill skips that and goes through FillPart.
 * Hit testing reuses the same layout, from point to texture coordinate to texel alpha, so a change
 * to the partial fills must be matched in InsideFill. Setters of drawn settings mark the mesh
 * dirty, and also the layout when the sizes SizesAlong reports may change.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/core/debug.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_rebuild.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;
// Tiles beyond this many grow evenly instead: a tiny sprite over a large rectangle would
// otherwise make millions of quads.
constexpr int kMaxTiles = 16384;

MeshVertex Corner(Vector2 position, Vector2 uv, Color32 color) {
    MeshVertex vertex;
    vertex.position = {position.x, position.y, 0};
    vertex.color = color;
    vertex.uv0 = uv;
    return vertex;
}

// The uv of a point of `rect` when `uv` spans the rectangle.
Vector2 UvOver(Vector2 point, Rect rect, Rect uv) {
    float u = rect.width != 0 ? (point.x - rect.x) / rect.width : 0;
    float v = rect.height != 0 ? (point.y - rect.y) / rect.height : 0;
    return {uv.x + u * uv.width, uv.y + v * uv.height};
}

// Where a radial fill starts, as an angle from +x.
float RadialStart(ImageFillOrigin origin) {
    switch (origin) {
        case ImageFillOrigin::Right:
            return 0;
        case ImageFillOrigin::Bottom:
            return -std::numbers::pi_v<float> * 0.5f;
        case ImageFillOrigin::Left:
            return std::numbers::pi_v<float>;
        default:
            return std::numbers::pi_v<float> * 0.5f;  // the top
    }
}

// How far around from the start `angle` lies in the fill's direction, 0..tau.
float SweepOffset(float angle, float start, float direction) {
    // fmod keeps the sign of its first argument, hence the correction below. Going clockwise
    // (direction -1) from the top, the right side lies a quarter turn on, while the left side
    // comes out as minus a quarter and becomes three quarters.
    float offset = std::fmod(direction * (angle - start), kTau);
    return offset < 0 ? offset + kTau : offset;
}

}  // namespace

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite != m_sprite) {
        m_sprite = std::move(sprite);
        // The sprite supplies both the texture and the uv, so material and vertices go stale
        // together, and its pixel size feeds the preferred size.
        MarkAllDirty();
        MarkLayoutForRebuild(GetGameObject());
    }
}

void Image::SetDrawMode(ImageDrawMode mode) {
    if (mode != m_drawMode) {
        m_drawMode = mode;
        MarkVerticesDirty();
        // Sliced and tiled images report their borders as the least size, so the mode matters to
        // the layout; the fill settings do not.
        MarkLayoutForRebuild(GetGameObject());
    }
}

void Image::SetPreserveAspect(bool preserve) {
    if (preserve != m_preserveAspect) {
        m_preserveAspect = preserve;
        MarkVerticesDirty();
    }
}

void Image::SetFillMethod(ImageFillMethod method) {
    if (method != m_fillMethod) {
        m_fillMethod = method;
        MarkVerticesDirty();
    }
}

void Image::SetFillAmount(float amount) {
    // NaN is replaced by 0, as it would compare unequal even to itself and mark the mesh dirty at
    // each call.
    float kept = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    if (kept != m_fillAmount) {
        m_fillAmount = kept;
        MarkVerticesDirty();
    }
}

void Image::SetFillOrigin(ImageFillOrigin origin) {
    if (origin != m_fillOrigin) {
        m_fillOrigin = origin;
        MarkVerticesDirty();
    }
}

void Image::SetFillClockwise(bool clockwise) {
    if (clockwise != m_fillClockwise) {
        m_fillClockwise = clockwise;
        MarkVerticesDirty();
    }
}

void Image::SetAlphaHitThreshold(float threshold) {
    // Read by hit testing alone, so no mesh is marked. Zero, a negative value or NaN turns the
    // alpha test off; above 1 no readable texel can pass.
    m_alphaHitThreshold = std::isnan(threshold) ? 0.0f : threshold;
}

LayoutSizes Image::SizesAlong(RectAxis axis) const {
    if (!m_sprite) {
        return {};
    }
    const float unit = UnitsPerSpritePixel();
    const bool horizontal = axis == RectAxis::Horizontal;
    LayoutSizes sizes;
    sizes.preferred = (horizontal ? m_sprite->GetRect().width : m_sprite->GetRect().height) * unit;
    if (m_drawMode == ImageDrawMode::Sliced || m_drawMode == ImageDrawMode::Tiled) {
        const Vector4 border = m_sprite->Border();
        sizes.min = (horizontal ? border.x + border.z : border.y + border.w) * unit;
    }
    return sizes;
}

void Image::OnEnable() {
    Graphic::OnEnable();
    MarkLayoutForRebuild(GetGameObject());
}

void Image::OnDisable() {
    Graphic::OnDisable();
    MarkLayoutForRebuild(GetGameObject());
}

std::shared_ptr<Texture2D> Image::MainTexture() const {
    return m_sprite ? m_sprite->Texture() : nullptr;
}

void Image::LayAxis(float from, float to, float uvFrom, float uvTo, float low, float high,
                    float uvLow, float uvHigh, float tile, std::vector<Span>& out) {
    // Borders too big for the space shrink in proportion: 30 and 10 over a length of 20 become 15
    // and 5, leaving no middle. Their uv extents stay whole, so the art is squeezed, not cropped.
    if (float both = low + high; both > to - from && both > 0) {
        low *= (to - from) / both;
        high *= (to - from) / both;
    }
    const float middleFrom = from + low, middleTo = to - high;
    const float uvMiddleFrom = uvFrom + uvLow, uvMiddleTo = uvTo - uvHigh;
    auto add = [&out](float a, float b, float uvA, float uvB) {
        // Empty pieces are dropped, so a sprite without borders yields no zero-width quads.
        if (b > a) {
            out.push_back({a, b, uvA, uvB});
        }
    };
    add(from, middleFrom, uvFrom, uvMiddleFrom);
    if (tile > 0) {
        // A hair of slack, so a middle of whole tiles gets no sliver from rounding.
        int count = static_cast<int>(std::ceil((middleTo - middleFrom) / tile - 1e-4f));
        for (int i = 0; i < count; ++i) {
            float start = middleFrom + static_cast<float>(i) * tile;
            // The last tile stops at the middle's end and takes the matching share of the uv: a
            // middle of 250 in tiles of 100 gives 100, 100 and 50, the third sampling half.
            float end = i == count - 1 ? middleTo : start + tile;
            add(start, end, uvMiddleFrom,
                uvMiddleFrom + (uvMiddleTo - uvMiddleFrom) * (end - start) / tile);
        }
    } else {
        add(middleFrom, middleTo, uvMiddleFrom, uvMiddleTo);
    }
    add(middleTo, to, uvMiddleTo, uvTo);
}

std::optional<float> Image::UvAlong(const std::vector<Span>& spans, float at) {
    for (const Span& span : spans) {
        // Half-open ranges give a shared edge to the span after it; a point on the far edge of the
        // last span falls outside.
        if (at >= span.from && at < span.to) {
            return span.uvFrom +
                   (at - span.from) / (span.to - span.from) * (span.uvTo - span.uvFrom);
        }
    }
    return std::nullopt;
}

Rect Image::SpriteUv() const {
    if (!m_sprite) {
        return {0, 0, 1, 1};
    }
    // A sprite 64 pixels wide at x 128 in a texture 256 wide gets u 0.5 and width 0.25.
    auto width = static_cast<float>(m_sprite->Texture()->Width());
    auto height = static_cast<float>(m_sprite->Texture()->Height());
    Rect r = m_sprite->GetRect();
    return {r.x / width, r.y / height, r.width / width, r.height / height};
}

float Image::UnitsPerSpritePixel() const {
    const Canvas* canvas = GetCanvas();
    float reference = canvas ? canvas->ReferencePixelsPerUnit() : Sprite::kDefaultPixelsPerUnit;
    // With a reference of 100, a sprite of 50 pixels per unit draws each pixel 2 units wide.
    return m_sprite ? reference / m_sprite->PixelsPerUnit() : 1.0f;
}

bool Image::FillInputsChanged() const {
    // The scale depends on the canvas, not just on this image's setters, so it is compared with
    // the one FillMesh recorded. The other modes stretch over the rectangle whatever the scale.
    return m_sprite &&
           (m_drawMode == ImageDrawMode::Sliced || m_drawMode == ImageDrawMode::Tiled) &&
           UnitsPerSpritePixel() != m_builtUnitsPerPixel;
}

Rect Image::DrawnRect(Rect rect) const {
    bool keepsAspect = m_drawMode == ImageDrawMode::Simple || m_drawMode == ImageDrawMode::Filled;
    if (!m_preserveAspect || !keepsAspect || !m_sprite || rect.width <= 0 || rect.height <= 0) {
        return rect;
    }
    Rect sprite = m_sprite->GetRect();
    if (sprite.width <= 0 || sprite.height <= 0) {
        return rect;
    }
    float aspect = sprite.width / sprite.height;
    // Too wide for the sprite, so height rules: a square sprite in 200 by 100 is drawn 100 wide,
    // moved in by 50. Otherwise width rules and the slack goes above and below.
    if (rect.width / rect.height > aspect) {
        float width = rect.height * aspect;
        return {rect.x + (rect.width - width) * 0.5f, rect.y, width, rect.height};
    }
    float height = rect.width / aspect;
    return {rect.x, rect.y + (rect.height - height) * 0.5f, rect.width, height};
}

// A full amount, or no method, falls back to the ordinary single quad. Mesh and hit test share
// this check so they agree on which path applies.
bool Image::DrawsPartialFill() const {
    return m_drawMode == ImageDrawMode::Filled && m_fillMethod != ImageFillMethod::None &&
           m_fillAmount < 1.0f;
}

Image::Layout Image::Lay(Rect rect, bool warn) {
    Layout layout;
    Rect uv = SpriteUv();
    bool bordered = m_drawMode == ImageDrawMode::Sliced || m_drawMode == ImageDrawMode::Tiled;
    // One span per axis makes one quad. UvAt also comes here for a partial fill; the uncropped
    // spans still fit, because the fill crops uv and position by the same share.
    if (!m_sprite || !bordered) {
        Rect drawn = DrawnRect(rect);
        layout.columns.push_back({drawn.x, drawn.XMax(), uv.x, uv.XMax()});
        layout.rows.push_back({drawn.y, drawn.YMax(), uv.y, uv.YMax()});
        return layout;
    }
    const float unit = UnitsPerSpritePixel();
    const Vector4 border = m_sprite->Border();
    const Rect pixels = m_sprite->GetRect();
    const float uPerPixel = 1.0f / static_cast<float>(m_sprite->Texture()->Width());
    const float vPerPixel = 1.0f / static_cast<float>(m_sprite->Texture()->Height());
    float tileWidth = 0, tileHeight = 0;
    if (m_drawMode == ImageDrawMode::Tiled) {
        // Only the part between the borders repeats, so a tile is the sprite's middle in canvas
        // units. When the borders leave none of it, LayAxis stretches that axis in one piece.
        tileWidth = (pixels.width - border.x - border.z) * unit;
        tileHeight = (pixels.height - border.y - border.w) * unit;
        float middleWidth = rect.width - (border.x + border.z) * unit;
        float middleHeight = rect.height - (border.y + border.w) * unit;
        double across = tileWidth > 0 ? std::ceil(std::max(0.0f, middleWidth) / tileWidth) : 1;
        double up = tileHeight > 0 ? std::ceil(std::max(0.0f, middleHeight) / tileHeight) : 1;
        if (across * up > kMaxTiles) {
            // The square root spreads the growth over both axes: 256 by 256 tiles are four times
            // the cap, so tiles double in size and 128 by 128 remain.
            auto grow = static_cast<float>(std::sqrt(across * up / kMaxTiles));
            tileWidth *= grow;
            tileHeight *= grow;
            // The hit test lays out with warn off, so a pointer moving over the image does not
            // log.
            if (warn && !m_warnedTiles) {
                m_warnedTiles = true;
                Debug::LogWarning("image '" + Name() + "' would need " +
                                  std::to_string(static_cast<long long>(across * up)) +
                                  " tiles; they are drawn larger, " + std::to_string(kMaxTiles) +
                                  " at most");
            }
        }
    }
    LayAxis(rect.x, rect.XMax(), uv.x, uv.XMax(), border.x * unit, border.z * unit,
            border.x * uPerPixel, border.z * uPerPixel, tileWidth, layout.columns);
    LayAxis(rect.y, rect.YMax(), uv.y, uv.YMax(), border.y * unit, border.w * unit,
            border.y * vPerPixel, border.w * vPerPixel, tileHeight, layout.rows);
    return layout;
}

void Image::FillMesh(MeshBuilder& builder) {
    const RectTransform* transform = GetRectTransform();
    if (!transform) {
        return;
    }
    Rect rect = transform->LocalRect();
    // Recorded before either path, so FillInputsChanged does not ask for the same rebuild again.
    m_builtUnitsPerPixel = UnitsPerSpritePixel();
    if (DrawsPartialFill()) {
        if (m_fillAmount > 0.0f) {
            FillPart(builder, DrawnRect(rect), SpriteUv());
        }
        return;
    }
    Layout layout = Lay(rect, true);
    Color32 color = VertexColor();
    for (const Span& row : layout.rows) {
        for (const Span& column : layout.columns) {
            builder.AddQuad(Corner({column.from, row.from}, {column.uvFrom, row.uvFrom}, color),
                            Corner({column.from, row.to}, {column.uvFrom, row.uvTo}, color),
                            Corner({column.to, row.to}, {column.uvTo, row.uvTo}, color),
                            Corner({column.to, row.from}, {column.uvTo, row.uvFrom}, color));
        }
    }
}

// The filled part of a linear fill; radial fills go round.
void Image::FillPart(MeshBuilder& builder, Rect rect, Rect uv) const {
    if (m_fillMethod == ImageFillMethod::Radial) {
        FillRadial(builder, rect, uv);
        return;
    }
    Rect part = rect;
    if (m_fillMethod == ImageFillMethod::Horizontal) {
        part.width = rect.width * m_fillAmount;
        // Any origin but Right fills from the left; below, any but Top fills from the bottom.
        if (m_fillOrigin == ImageFillOrigin::Right) {
            part.x = rect.XMax() - part.width;
        }
    } else {
        part.height = rect.height * m_fillAmount;
        if (m_fillOrigin == ImageFillOrigin::Top) {
            part.y = rect.YMax() - part.height;
        }
    }
    // The uv is cut by the same share as the rectangle, so the picture is uncovered rather than
    // squashed: a quarter fill shows a quarter of the sprite.
    Rect partUv = Rect::FromMinMax(UvOver({part.x, part.y}, rect, uv),
                                   UvOver({part.XMax(), part.YMax()}, rect, uv));
    Color32 color = VertexColor();
    builder.AddQuad(Corner({part.x, part.y}, {partUv.x, partUv.y}, color),
                    Corner({part.x, part.YMax()}, {partUv.x, partUv.YMax()}, color),
                    Corner({part.XMax(), part.YMax()}, {partUv.XMax(), partUv.YMax()}, color),
                    Corner({part.XMax(), part.y}, {partUv.XMax(), partUv.y}, color));
}

// A fan around the centre through the points of the rectangle's outline the sweep passes: where
// it starts and ends and every corner between, so each triangle's outer edge lies on one side.
void Image::FillRadial(MeshBuilder& builder, Rect rect, Rect uv) const {
    const Vector2 centre = rect.Center();
    const float halfWidth = rect.width * 0.5f;
    const float halfHeight = rect.height * 0.5f;
    const float start = RadialStart(m_fillOrigin);
    const float direction = m_fillClockwise ? -1.0f : 1.0f;
    const float sweep = m_fillAmount * kTau;

    auto outlineAt = [&](float angle) {
        float c = std::cos(angle), s = std::sin(angle);
        // A ray from the centre leaves through whichever side it meets first. In a 200 by 100
        // rectangle at 45 degrees the scale is about 70.7, not 141.4, which lands 50 along and 50
        // up. The threshold avoids dividing by a near-zero cosine or sine.
        float scale = std::min(std::abs(c) > 1e-6f ? halfWidth / std::abs(c) : INFINITY,
                               std::abs(s) > 1e-6f ? halfHeight / std::abs(s) : INFINITY);
        return Vector2{centre.x + c * scale, centre.y + s * scale};
    };
    struct Stop {
        float offset;
        Vector2 point;
    };
    std::vector<Stop> stops{{0, outlineAt(start)}, {sweep, outlineAt(start + direction * sweep)}};
    for (Vector2 corner : {Vector2{rect.XMax(), rect.YMax()}, Vector2{rect.x, rect.YMax()},
                           Vector2{rect.x, rect.y}, Vector2{rect.XMax(), rect.y}}) {
        float offset =
            SweepOffset(std::atan2(corner.y - centre.y, corner.x - centre.x), start, direction);
        // Strict bounds leave out a corner that coincides with either end, which is a stop
        // already. A quarter turn clockwise from the top of a square passes the top right corner
        // alone, giving three stops and two triangles.
        if (offset > 0 && offset < sweep) {
            stops.push_back({offset, corner});
        }
    }
    // Corners are listed in a fixed order, but the sweep meets them in one that depends on start
    // and direction; unsorted, the triangles would overlap.
    std::sort(stops.begin(), stops.end(),
              [](const Stop& a, const Stop& b) { return a.offset < b.offset; });

    Color32 color = VertexColor();
    // The builder may already hold vertices, so indices count from here: stop i is at middle + 1 +
    // i.
    int middle = builder.VertexCount();
    builder.AddVertex(Corner(centre, UvOver(centre, rect, uv), color));
    for (const Stop& stop : stops) {
        builder.AddVertex(Corner(stop.point, UvOver(stop.point, rect, uv), color));
    }
    for (int i = 1; i < static_cast<int>(stops.size()); ++i) {
        builder.AddTriangle(middle, middle + i, middle + i + 1);
    }
}

bool Image::InsideFill(Vector2 point, Rect rect) const {
    if (m_fillAmount <= 0.0f) {
        return false;
    }
    // Must mirror FillPart and FillRadial. The linear cases test just the moving edge; points
    // beyond the rectangle are turned away later by UvAlong.
    switch (m_fillMethod) {
        case ImageFillMethod::Horizontal: {
            float width = rect.width * m_fillAmount;
            return m_fillOrigin == ImageFillOrigin::Right ? point.x >= rect.XMax() - width
                                                          : point.x < rect.x + width;
        }
        case ImageFillMethod::Vertical: {
            float height = rect.height * m_fillAmount;
            return m_fillOrigin == ImageFillOrigin::Top ? point.y >= rect.YMax() - height
                                                        : point.y < rect.y + height;
        }
        case ImageFillMethod::Radial: {
            Vector2 centre = rect.Center();
            float angle = std::atan2(point.y - centre.y, point.x - centre.x);
            float direction = m_fillClockwise ? -1.0f : 1.0f;
            return SweepOffset(angle, RadialStart(m_fillOrigin), direction) <= m_fillAmount * kTau;
        }
        case ImageFillMethod::None:
            break;
    }
    return true;
}

std::optional<Vector2> Image::UvAt(Vector2 local) {
    const RectTransform* transform = GetRectTransform();
    if (!transform) {
        return std::nullopt;
    }
    Rect rect = transform->LocalRect();
    if (DrawsPartialFill() && !InsideFill(local, DrawnRect(rect))) {
        return std::nullopt;
    }
    Layout layout = Lay(rect, false);
    std::optional<float> u = UvAlong(layout.columns, local.x);
    std::optional<float> v = UvAlong(layout.rows, local.y);
    if (!u || !v) {
        return std::nullopt;
    }
    return Vector2{*u, *v};
}

bool Image::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
    if (!(m_alphaHitThreshold > 0) || !m_sprite) {
        return true;
    }
    const Texture2D& texture = *m_sprite->Texture();
    const int width = texture.Width(), height = texture.Height();
    // Expects four bytes per pixel, and widens before multiplying so the product is not computed
    // in int. Unreadable pixels let the point through rather than making the image impossible to
    // hit, and the error is logged once.
    if (texture.IsDestroyed() ||
        texture.Pixels().size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (!m_warnedUnreadable) {
            m_warnedUnreadable = true;
            Debug::LogError("image '" + Name() + "': the pixels of texture '" + texture.Name() +
                            "' cannot be read, so its alpha hit test lets every point through");
        }
        return true;
    }
    const RectTransform* rect = GetRectTransform();
    std::optional<Vector2> local =
        rect ? ScreenToRectLocalPoint(*rect, screenPoint, eventCamera) : std::nullopt;
    std::optional<Vector2> uv = local ? UvAt(*local) : std::nullopt;
    if (!uv) {
        return false;
    }
    // The texel under the point, kept inside the sprite's own pixels.
    Rect pixels = m_sprite->GetRect();
    auto texel = [](float coordinate, int size, float low, float extent) {
        // A point at the sprite's edge can round into its neighbour: with pixels 128 to 191 of
        // 256, a u of 0.75 gives 192 and is held to 191. The max keeps the range valid for a
        // sprite of no extent.
        float lowest = std::floor(low);
        float highest = std::max(lowest, std::ceil(low + extent) - 1);
        float at = std::clamp(std::floor(coordinate * static_cast<float>(size)), lowest, highest);
        return std::clamp(static_cast<int>(at), 0, size - 1);
    };
    Color32 seen = texture.GetPixel(texel(uv->x, width, pixels.x, pixels.width),
                                    texel(uv->y, height, pixels.y, pixels.height));
    // Only the texture's alpha counts, not the image's colour. At a threshold of 0.5 an alpha byte
    // of 128 (0.502) passes and 127 (0.498) does not.
    return static_cast<float>(seen.a) / 255.0f >= m_alphaHitThreshold;
}

}  // namespace engine
