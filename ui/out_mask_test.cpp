/*
 * Draws a cover with a rectangular hole and filters pointer events for it. SetTarget arms
 * _canRefresh and runs _RefreshView, which measures the target and hands two corners to
 * _SetTarget; FillMesh later builds the mesh from those stored corners. Raycasts are tested
 * against the target's own rectangle, not the corners.
 */
#include "ui/out_mask_test.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

void OutMaskTest::Awake() {
    // Null when the transform is not a rectangle; _RefreshView raises its error for that only once
    // there is a target to measure.
    _cacheTrans = dynamic_cast<engine::RectTransform*>(&GetTransform());
}

void OutMaskTest::SetTarget(engine::RectTransform* target) {
    _target = target;
    _canRefresh = true;
    _RefreshView();
}

void OutMaskTest::_RefreshView() {
    if (!_canRefresh) {
        return;
    }
    // Cleared before measuring, so a throw below uses up the refresh as well, and only another
    // SetTarget arms it again.
    _canRefresh = false;
    engine::RectTransform* target = _target.Get();
    if (!target) {
        _SetTarget(engine::Vector3::Zero(), engine::Vector3::Zero());
        MarkAllDirty();
        return;
    }
    const engine::RectTransform* self = _cacheTrans.Get();
    if (!self) {
        throw engine::MissingReferenceError("OutMaskTest: '" + GetGameObject().Name() +
                                            "' had no rectangle transform when the mask was made");
    }
    const engine::Bounds bounds = engine::RelativeRectBounds(*self, *target);
    _SetTarget(bounds.Min(), bounds.Max());
}

void OutMaskTest::_SetTarget(engine::Vector3 tarMin, engine::Vector3 tarMax) {
    if (tarMin == _targetMin && tarMax == _targetMax) {
        return;
    }
    _targetMin = tarMin;
    _targetMax = tarMax;
    MarkAllDirty();
}

bool OutMaskTest::IsRaycastLocationValid(engine::Vector2 sp, const engine::Camera* eventCamera) {
    const engine::RectTransform* target = _target.Get();
    return !target || !engine::RectContainsScreenPoint(*target, sp, eventCamera);
}

void OutMaskTest::FillMesh(engine::MeshBuilder& builder) {
    const engine::RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    if (_targetMin == engine::Vector3::Zero() && _targetMax == engine::Vector3::Zero()) {
        Graphic::FillMesh(builder);
        return;
    }
    const engine::Rect outer = rect->LocalRect();
    const engine::Color32 color = VertexColor();
    auto add = [&builder, color](float x, float y) {
        engine::MeshVertex vertex;
        vertex.position = {x, y, 0};
        vertex.color = color;
        builder.AddVertex(vertex);
    };
    // The index table relies on this order: outer corner i faces hole corner i + 4. With a cover
    // from -50 to 50 and a hole from -10 to 10, vertex 0 is (-50, 50) and vertex 4 is (-10, 10);
    // the top band 0, 1, 5, 4 is split along the line from 4 to 1.
    add(outer.x, outer.YMax());
    add(outer.XMax(), outer.YMax());
    add(outer.XMax(), outer.y);
    add(outer.x, outer.y);
    add(_targetMin.x, _targetMax.y);
    add(_targetMax.x, _targetMax.y);
    add(_targetMax.x, _targetMin.y);
    add(_targetMin.x, _targetMin.y);
    // Two triangles per side join the outer edge to the hole's: top, right, bottom, left.
    constexpr int kTriangles[8][3] = {{4, 0, 1}, {4, 1, 5}, {5, 1, 2}, {5, 2, 6},
                                      {6, 2, 3}, {6, 3, 7}, {7, 3, 0}, {7, 0, 4}};
    for (const auto& triangle : kTriangles) {
        builder.AddTriangle(triangle[0], triangle[1], triangle[2]);
    }
}

}  // namespace Tessel
