#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

MeshVertex Corner(Vector2 position, Vector2 uv, Color32 color) {
    MeshVertex vertex;
    vertex.position = {position.x, position.y, 0};
    vertex.color = color;
    vertex.uv0 = uv;
    return vertex;
}

// The uv of a point of `rect` when `uv` spans the rectangle.
Vector2 UvAt(Vector2 point, Rect rect, Rect uv) {
    float u = rect.width != 0 ? (point.x - rect.x) / rect.width : 0;
    float v = rect.height != 0 ? (point.y - rect.y) / rect.height : 0;
    return {uv.x + u * uv.width, uv.y + v * uv.height};
}

}  // namespace

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite != m_sprite) {
        m_sprite = std::move(sprite);
        MarkAllDirty();
    }
}

void Image::SetFillMethod(ImageFillMethod method) {
    if (method != m_fillMethod) {
        m_fillMethod = method;
        MarkVerticesDirty();
    }
}

void Image::SetFillAmount(float amount) {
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

void Image::SetSliced(bool sliced) {
    if (sliced != m_sliced) {
        m_sliced = sliced;
        MarkVerticesDirty();
    }
}

void Image::SetSliceBorder(Vector4 border) {
    border = {std::max(border.x, 0.0f), std::max(border.y, 0.0f), std::max(border.z, 0.0f),
              std::max(border.w, 0.0f)};
    if (!(border.x == m_sliceBorder.x && border.y == m_sliceBorder.y &&
          border.z == m_sliceBorder.z && border.w == m_sliceBorder.w)) {
        m_sliceBorder = border;
        MarkVerticesDirty();
    }
}

std::shared_ptr<Texture2D> Image::MainTexture() const {
    return m_sprite ? m_sprite->Texture() : nullptr;
}

Rect Image::SpriteUv() const {
    if (!m_sprite || !m_sprite->Texture()) {
        return {0, 0, 1, 1};
    }
    auto width = static_cast<float>(m_sprite->Texture()->Width());
    auto height = static_cast<float>(m_sprite->Texture()->Height());
    Rect r = m_sprite->GetRect();
    return {r.x / width, r.y / height, r.width / width, r.height / height};
}

void Image::FillMesh(MeshBuilder& builder) {
    const RectTransform* transform = GetRectTransform();
    if (!transform) {
        return;
    }
    Rect rect = transform->LocalRect();
    Rect uv = SpriteUv();
    if (m_fillMethod == ImageFillMethod::None && m_sliced && m_sprite) {
        FillSliced(builder, rect, uv);
    } else if (m_fillMethod == ImageFillMethod::None || m_fillAmount >= 1.0f) {
        FillLinear(builder, rect, uv);
    } else if (m_fillAmount <= 0.0f) {
        return;
    } else if (m_fillMethod == ImageFillMethod::Radial) {
        FillRadial(builder, rect, uv);
    } else {
        Rect part = rect;
        if (m_fillMethod == ImageFillMethod::Horizontal) {
            part.width = rect.width * m_fillAmount;
            if (m_fillOrigin == ImageFillOrigin::Right) {
                part.x = rect.XMax() - part.width;
            }
        } else {
            part.height = rect.height * m_fillAmount;
            if (m_fillOrigin == ImageFillOrigin::Top) {
                part.y = rect.YMax() - part.height;
            }
        }
        Vector2 low = UvAt({part.x, part.y}, rect, uv);
        Vector2 high = UvAt({part.XMax(), part.YMax()}, rect, uv);
        FillLinear(builder, part, Rect::FromMinMax(low, high));
    }
}

void Image::FillLinear(MeshBuilder& builder, Rect rect, Rect uv) const {
    Color32 color = VertexColor();
    builder.AddQuad(Corner({rect.x, rect.y}, {uv.x, uv.y}, color),
                    Corner({rect.x, rect.YMax()}, {uv.x, uv.YMax()}, color),
                    Corner({rect.XMax(), rect.YMax()}, {uv.XMax(), uv.YMax()}, color),
                    Corner({rect.XMax(), rect.y}, {uv.XMax(), uv.y}, color));
}

// Three columns by three rows: the corners keep their size, the sides stretch one way, the middle
// both.
void Image::FillSliced(MeshBuilder& builder, Rect rect, Rect uv) const {
    const auto& texture = *m_sprite->Texture();
    auto textureWidth = static_cast<float>(texture.Width());
    auto textureHeight = static_cast<float>(texture.Height());
    float left = m_sliceBorder.x, bottom = m_sliceBorder.y, right = m_sliceBorder.z,
          top = m_sliceBorder.w;
    // Borders wider than the rectangle shrink together, so the edges still meet.
    if (float both = left + right; both > rect.width && both > 0) {
        left *= rect.width / both;
        right *= rect.width / both;
    }
    if (float both = bottom + top; both > rect.height && both > 0) {
        bottom *= rect.height / both;
        top *= rect.height / both;
    }
    const float xs[] = {rect.x, rect.x + left, rect.XMax() - right, rect.XMax()};
    const float ys[] = {rect.y, rect.y + bottom, rect.YMax() - top, rect.YMax()};
    const float us[] = {uv.x, uv.x + m_sliceBorder.x / textureWidth,
                        uv.XMax() - m_sliceBorder.z / textureWidth, uv.XMax()};
    const float vs[] = {uv.y, uv.y + m_sliceBorder.y / textureHeight,
                        uv.YMax() - m_sliceBorder.w / textureHeight, uv.YMax()};
    Color32 color = VertexColor();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (xs[column + 1] <= xs[column] || ys[row + 1] <= ys[row]) {
                continue;
            }
            builder.AddQuad(
                Corner({xs[column], ys[row]}, {us[column], vs[row]}, color),
                Corner({xs[column], ys[row + 1]}, {us[column], vs[row + 1]}, color),
                Corner({xs[column + 1], ys[row + 1]}, {us[column + 1], vs[row + 1]}, color),
                Corner({xs[column + 1], ys[row]}, {us[column + 1], vs[row]}, color));
        }
    }
}

// A fan around the centre through the points of the rectangle's outline the sweep passes: where
// it starts and ends and every corner between, so each triangle's outer edge lies on one side.
void Image::FillRadial(MeshBuilder& builder, Rect rect, Rect uv) const {
    constexpr float kTau = 2 * std::numbers::pi_v<float>;
    const Vector2 centre{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
    const float halfWidth = rect.width * 0.5f;
    const float halfHeight = rect.height * 0.5f;
    float start = std::numbers::pi_v<float> * 0.5f;  // the top
    switch (m_fillOrigin) {
        case ImageFillOrigin::Right:
            start = 0;
            break;
        case ImageFillOrigin::Bottom:
            start = -std::numbers::pi_v<float> * 0.5f;
            break;
        case ImageFillOrigin::Left:
            start = std::numbers::pi_v<float>;
            break;
        default:
            break;
    }
    const float direction = m_fillClockwise ? -1.0f : 1.0f;
    const float sweep = m_fillAmount * kTau;

    auto outlineAt = [&](float angle) {
        float c = std::cos(angle), s = std::sin(angle);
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
        float angle = std::atan2(corner.y - centre.y, corner.x - centre.x);
        float offset = std::fmod(direction * (angle - start), kTau);
        if (offset < 0) {
            offset += kTau;
        }
        if (offset > 0 && offset < sweep) {
            stops.push_back({offset, corner});
        }
    }
    std::sort(stops.begin(), stops.end(),
              [](const Stop& a, const Stop& b) { return a.offset < b.offset; });

    Color32 color = VertexColor();
    int middle = builder.VertexCount();
    builder.AddVertex(Corner(centre, UvAt(centre, rect, uv), color));
    for (const Stop& stop : stops) {
        builder.AddVertex(Corner(stop.point, UvAt(stop.point, rect, uv), color));
    }
    for (int i = 1; i < static_cast<int>(stops.size()); ++i) {
        builder.AddTriangle(middle, middle + i, middle + i + 1);
    }
}

}  // namespace engine
