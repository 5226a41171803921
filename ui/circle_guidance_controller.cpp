/*
 * Places a round hole and a button over a target in a guided step. SetTarget does the measuring:
 * it converts the target's corners to canvas space, derives radius and centre from them, and hands
 * these to the button and the image's material. Update then moves the drawn radius toward the
 * measured one, using the radius, velocity and material kept between frames.
 */
#include "ui/circle_guidance_controller.h"

#include <string>

#include "engine/assets/material.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "ui/guidance_event_penetrate.h"

namespace Tessel {
namespace {

constexpr const char* kCenterName = "_Center";
constexpr const char* kRadiusName = "_Slider";

// Null for an object with a plain transform; callers must test the result.
engine::RectTransform* RectOf(const engine::GameObject& object) {
    return dynamic_cast<engine::RectTransform*>(&object.GetTransform());
}

}  // namespace

engine::Vector2 CircleGuidanceController::WorldToCanvasPos(const engine::Canvas& canvas,
                                                           engine::Vector3 world) {
    // A canvas gives itself a rectangle transform when it wakes.
    const engine::RectTransform* rect = RectOf(canvas.GetGameObject());
    if (!rect) {
        throw engine::MissingReferenceError("CircleGuidanceController: the canvas '" +
                                            canvas.Name() + "' has no rectangle transform");
    }
    const auto* camera = canvas.GetGameObject().GetComponent<engine::Camera>();
    return engine::ScreenToRectLocalPoint(*rect, world.XY(), camera).value_or(engine::Vector2{});
}

float CircleGuidanceController::SetTarget(engine::GameObject* target) {
    engine::RectTransform* targetRect = target ? RectOf(*target) : nullptr;
    if (!targetRect) {
        throw engine::ArgumentError(
            "CircleGuidanceController.SetTarget: the target needs a rectangle transform");
    }
    engine::Transform* parent = GetTransform().Parent();
    // Searched from the parent, since the button is a sibling of this object.
    engine::Transform* buttonTransform = parent ? parent->Find("Button") : nullptr;
    auto* button = dynamic_cast<engine::RectTransform*>(buttonTransform);
    if (!button) {
        throw engine::MissingReferenceError("CircleGuidanceController.SetTarget: '" +
                                            GetGameObject().Name() +
                                            "' has no sibling 'Button' with a rectangle");
    }
    engine::GameObject* canvasObject = engine::GameObject::Find("Canvas");
    engine::Canvas* canvas = canvasObject ? canvasObject->GetComponent<engine::Canvas>() : nullptr;
    if (!canvas) {
        throw engine::MissingReferenceError(
            "CircleGuidanceController.SetTarget: no scene object 'Canvas' with a canvas");
    }

    // The first write. The checks above only look things up, which is why their errors leave the
    // earlier target in place; a further check of that kind belongs above this line.
    Target = target;
    _eventPenetrate = GetComponent<GuidanceEventPenetrate>();
    // A size delta of 200 x 80 becomes 300 x 180.
    button->SetSizeDelta(targetRect->SizeDelta() + engine::Vector2{100, 100});
    if (GuidanceEventPenetrate* penetrate = _eventPenetrate.Get()) {
        penetrate->SetTargetObject(Target.Get());
    }

    // Corners run from the lower left by way of the upper left: 1 lies above 0, 2 is opposite, and
    // 3 is beside 0.
    _corners = targetRect->WorldCorners();
    const engine::Vector2 lowerLeft = WorldToCanvasPos(*canvas, _corners[0]);
    const engine::Vector2 upperRight = WorldToCanvasPos(*canvas, _corners[2]);
    // A target of 300 x 400 in canvas space has a diagonal of 500 and a radius of about 167, so
    // the circle does not reach its corners.
    _radius = engine::Vector2::Distance(lowerLeft, upperRight) / 3;

    // Halfway along the bottom edge in x and the left edge in y: corners 0 (100, 200), 1 (100,
    // 260) and 3 (300, 200) give (200, 230).
    const engine::Vector3 worldCenter{_corners[0].x + (_corners[3].x - _corners[0].x) * 0.5f,
                                      _corners[0].y + (_corners[1].y - _corners[0].y) * 0.5f, 0};
    const engine::Vector2 center = WorldToCanvasPos(*canvas, worldCenter);
    button->SetAnchoredPosition(center);

    auto* image = GetComponent<engine::Image>();
    if (!image || !image->GetMaterial()) {
        throw engine::MissingReferenceError("CircleGuidanceController.SetTarget: '" +
                                            GetGameObject().Name() +
                                            "' has no image with a material to draw the hole");
    }
    _material = image->GetMaterial();
    _material->SetVector(kCenterName, {center.x, center.y, 0, 0});
    _currentRadius = _radius;
    // Written directly, because Update leaves the material alone while the radius stays the same.
    _material->SetFloat(kRadiusName, _currentRadius);
    return _radius;
}

void CircleGuidanceController::Update() {
    // SmoothDamp carries its speed from frame to frame in _shrinkVelocity, which therefore has to
    // be a member.
    const float radius = engine::SmoothDamp(_currentRadius, _radius, _shrinkVelocity, _shrinkTime,
                                            engine::Time::DeltaTime());
    if (engine::Approximately(radius, _currentRadius)) {
        return;
    }
    _currentRadius = radius;
    // Null until a SetTarget call has got as far as finding the image's material.
    if (_material) {
        _material->SetFloat(kRadiusName, _currentRadius);
    }
}

}  // namespace Tessel
