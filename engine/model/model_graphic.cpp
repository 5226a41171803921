/*
 * Draws a model instance into a UI mesh and answers which drawables lie under a point. Drawing and
 * hit testing share one scale and offset, computed afresh from the rectangle on each use, so both
 * see the same placement. SetModel replaces the model and its instance together, because drawable
 * indices from the instance are used to look up data in the model. FillMesh notes the instance's
 * revision, and FillInputsChanged compares against that note to tell when the mesh is out of date.
 */
#include "engine/model/model_graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// Twice the signed area of the triangle a, b, p; the sign tells on which side of the line from a
// to b the point lies, and 0 means on it. For a (0,0), b (2,0), p (0,1) it is 2 * 1 - 0 * 0 = 2.
float Cross(Vector2 a, Vector2 b, Vector2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Edges included, whichever way the triangle winds; a triangle without area covers nothing.
bool TriangleContains(Vector2 a, Vector2 b, Vector2 c, Vector2 p) {
    const float area = Cross(a, b, c);
    if (std::fabs(area) <= 1e-12f) {
        return false;
    }
    // A tolerance in proportion to the triangle's size, so that a point on a shared edge is
    // found in both neighbours despite rounding.
    const float slack = -1e-5f * std::fabs(area);
    // Multiplying by the sign makes the three edge tests come out positive inside for either
    // winding.
    const float sign = area > 0 ? 1.0f : -1.0f;
    return sign * Cross(a, b, p) >= slack && sign * Cross(b, c, p) >= slack &&
           sign * Cross(c, a, p) >= slack;
}

}  // namespace

void ModelGraphic::SetModel(std::shared_ptr<CharacterModel> model) {
    m_model = std::move(model);
    m_instance = m_model ? std::make_unique<ModelInstance>(m_model) : nullptr;
    MarkAllDirty();
}

std::shared_ptr<Texture2D> ModelGraphic::MainTexture() const {
    return m_model ? m_model->Texture() : nullptr;
}

// The smaller of the two ratios keeps the whole model inside, and the space left over is split
// evenly. A 1 x 2 model in a 200 x 100 rectangle gets min(200, 50) = 50, is drawn 50 x 100 and
// starts 75 from the left edge.
ModelGraphic::Fit ModelGraphic::FitToRect() const {
    const RectTransform* rect = GetRectTransform();
    if (!m_model || !rect) {
        return {};
    }
    const Rect local = rect->LocalRect();
    const Vector2 size = m_model->Size();
    const float scale = std::min(local.width / size.x, local.height / size.y);
    return {scale,
            {local.x + (local.width - size.x * scale) / 2,
             local.y + (local.height - size.y * scale) / 2}};
}

Vector2 ModelGraphic::ModelToLocal(Vector2 model) const {
    const Fit fit = FitToRect();
    return {fit.offset.x + model.x * fit.scale, fit.offset.y + model.y * fit.scale};
}

Vector2 ModelGraphic::LocalToModel(Vector2 local) const {
    const Fit fit = FitToRect();
    // A rectangle without width or height gives scale 0, which cannot be inverted.
    if (fit.scale == 0) {
        return {};
    }
    return {(local.x - fit.offset.x) / fit.scale, (local.y - fit.offset.y) / fit.scale};
}

std::vector<int> ModelGraphic::DrawablesAtLocalPoint(Vector2 local) const {
    std::vector<int> found;
    if (!m_instance || FitToRect().scale <= 0) {
        return found;
    }
    const Vector2 point = LocalToModel(local);
    const auto& order = m_instance->DrawingOrder();
    const auto& drawables = m_model->Drawables();
    // The drawing order runs back to front, so walking it in reverse lists the front-most first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int d = *it;
        if (m_instance->Opacity(d) <= 0) {
            continue;
        }
        const auto positions = m_instance->Positions(d);
        const auto& triangles = drawables[static_cast<size_t>(d)].triangles;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
            if (TriangleContains(positions[triangles[t]], positions[triangles[t + 1]],
                                 positions[triangles[t + 2]], point)) {
                found.push_back(d);
                // One triangle is enough; going on could list the same drawable twice.
                break;
            }
        }
    }
    return found;
}

bool ModelGraphic::ContainsScreenPoint(Vector2 screen, const Camera* camera) const {
    const RectTransform* rect = GetRectTransform();
    if (!rect) {
        return false;
    }
    std::optional<Vector2> local = ScreenToRectLocalPoint(*rect, screen, camera);
    return local && !DrawablesAtLocalPoint(*local).empty();
}

// A new instance may count to the recorded number, so this test alone cannot notice a change of
// model; SetModel calls MarkAllDirty for that.
bool ModelGraphic::FillInputsChanged() const {
    return m_instance && m_instance->Revision() != m_filledRevision;
}

void ModelGraphic::FillMesh(MeshBuilder& builder) {
    if (!m_instance) {
        return;
    }
    // Noted before the return for an empty rectangle; otherwise FillInputsChanged would stay true
    // for as long as there is no area to draw in.
    m_filledRevision = m_instance->Revision();
    const Fit fit = FitToRect();
    if (fit.scale <= 0) {
        return;
    }
    const Color32 color = VertexColor();
    const auto& drawables = m_model->Drawables();
    for (int d : m_instance->DrawingOrder()) {
        const float opacity = m_instance->Opacity(d);
        if (opacity <= 0) {
            continue;
        }
        Color32 tint = color;
        // An alpha of 200 at opacity 0.5 becomes 100.
        tint.a = static_cast<std::uint8_t>(std::lround(color.a * opacity));
        const ModelDrawableData& data = drawables[static_cast<size_t>(d)];
        const auto positions = m_instance->Positions(d);
        // Triangle indices count from the drawable's own first vertex, so they are shifted by what
        // the builder already holds: with 4 vertices present, index 2 becomes 6.
        const int first = builder.VertexCount();
        for (size_t v = 0; v < positions.size(); ++v) {
            const Vector2 local = {fit.offset.x + positions[v].x * fit.scale,
                                   fit.offset.y + positions[v].y * fit.scale};
            builder.AddVertex({local.x, local.y, 0}, tint, data.uvs[v]);
        }
        for (size_t t = 0; t + 2 < data.triangles.size(); t += 3) {
            builder.AddTriangle(first + static_cast<int>(data.triangles[t]),
                                first + static_cast<int>(data.triangles[t + 1]),
                                first + static_cast<int>(data.triangles[t + 2]));
        }
    }
}

}  // namespace engine
