/*
 * Turns a ray or a screen point into hits on the drawables of the model graphic on the same
 * object. Cast does the work: it moves the ray into the rectangle's space, finds where it crosses
 * the plane, and asks the graphic which drawables cover that point. The public methods differ in
 * whether hits behind the origin count and in how results are handed over.
 */
#include "engine/model/model_hit_test.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/model/model_graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

ModelGraphic* ModelHitTest::Graphic() const {
    return GetGameObject().GetComponent<ModelGraphic>();
}

std::vector<ModelHit> ModelHitTest::Cast(const Ray& ray, bool aheadOnly) const {
    std::vector<ModelHit> hits;
    const ModelGraphic* graphic = Graphic();
    const RectTransform* rect = graphic ? graphic->GetRectTransform() : nullptr;
    if (!rect || !graphic->IsActiveAndEnabled() || !graphic->Instance()) {
        return hits;
    }
    // In the rectangle's own space the model lies in the plane z = 0.
    const Matrix4x4 toLocal = rect->WorldToLocalMatrix();
    const Vector3 origin = toLocal.MultiplyPoint(ray.origin);
    // Mapping a second point keeps the object's scale in the direction, so the factor found in
    // local space also holds on the world ray. With an object scale of 2 and an origin 10 in
    // front, z goes from -5 by 0.5 per unit, which gives 10.
    const Vector3 ahead = toLocal.MultiplyPoint(ray.origin + ray.direction);
    const Vector3 direction = ahead - origin;
    if (std::fabs(direction.z) < 1e-9f) {
        return hits;
    }
    const float along = -origin.z / direction.z;  // world units: `direction` is one of them
    if (!std::isfinite(along) || (aheadOnly && along < 0)) {
        return hits;
    }
    const Vector3 local = origin + direction * along;
    const Vector3 world = ray.GetPoint(along);
    for (int drawable : graphic->DrawablesAtLocalPoint({local.x, local.y})) {
        // The hits share one distance and point, since the model is flat; only their order tells
        // which is in front.
        hits.push_back({drawable, graphic->Instance()->DrawableName(drawable), along, world});
    }
    return hits;
}

int ModelHitTest::Raycast(const Ray& ray, std::span<ModelHit> results) const {
    std::vector<ModelHit> hits = Cast(ray, true);
    const size_t count = std::min(hits.size(), results.size());
    // When the span is too small the hits furthest back are dropped; an empty span gives 0.
    std::move(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), results.begin());
    return static_cast<int>(count);
}

std::vector<ModelHit> ModelHitTest::RaycastAll(const Ray& ray) const {
    return Cast(ray, true);
}

int ModelHitTest::RaycastScreenPoint(Vector2 screen, const Camera* camera,
                                     std::span<ModelHit> results) const {
    // Without a camera, crossings behind the origin count too, so a hit's distance may be
    // negative.
    std::vector<ModelHit> hits = Cast(ScreenPointToRay(camera, screen), camera != nullptr);
    const size_t count = std::min(hits.size(), results.size());
    std::move(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), results.begin());
    return static_cast<int>(count);
}

}  // namespace engine
