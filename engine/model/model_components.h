#pragma once

namespace engine {

class ComponentRegistry;

// ModelGraphic {"model": <CharacterModel asset or null>, "color": [r, g, b, a],
// "raycastTarget": true, "material": <Material asset or null>, "maskable": true}, ModelHitTest
// {}, EyeBlinkController {"enabled": true} and AutoEyeBlinkInput {"enabled": true, "interval":
// 4, "intervalVariance": 0, "closingSeconds": 0.1, "shutSeconds": 0.05, "openingSeconds": 0.15};
// docs/model-format.md.
void RegisterModelComponents(ComponentRegistry& registry);

}  // namespace engine
