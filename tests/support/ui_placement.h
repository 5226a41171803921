#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace tessel_test {

// A new UI object below `parent` whose rectangle is `place` measured from the parent's lower-left
// corner: anchors and pivot at (0, 0), the anchored position and size from `place`.
inline engine::RectTransform* PlaceRect(const engine::Transform& parent, const std::string& name,
                                        engine::Rect place) {
    engine::GameObject* object =
        engine::GameObject::Create(name, const_cast<engine::Transform&>(parent));
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({place.x, place.y});
    rect->SetSizeDelta({place.width, place.height});
    return rect;
}

}  // namespace tessel_test
