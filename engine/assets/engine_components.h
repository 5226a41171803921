#pragma once

namespace engine {

class ComponentRegistry;

// The explicit list of the engine's component registrations, run once when the global registry
// is first used. A static library drops object files nothing refers to, so registration by static
// initialisers would silently lose types: every engine module with components instead adds one
// `Register...Components(ComponentRegistry&)` function of its own to the list in
// engine_components.cpp. Shell components are registered by the shell at start-up through
// `ComponentRegistry::Global().Register<T>(...)`.
void RegisterEngineComponents(ComponentRegistry& registry);

// Transform {"localPosition": [x, y, z], "localRotation": [x, y, z, w], "localScale": [x, y, z]},
// Renderer {"enabled": true, "sortingOrder": 0} and Animator {"controller": <AnimatorController
// asset or null>, "speed": 1}.
void RegisterCoreComponents(ComponentRegistry& registry);

// InputRouter {"dragThreshold": 10}, Button {"interactable": true} and Toggle {"interactable":
// true, "isOn": false}.
void RegisterUiComponents(ComponentRegistry& registry);

// Image {"color": [r, g, b, a], "sprite": <Sprite asset or null>, "fillMethod": "none",
// "fillAmount": 1, "raycastTarget": true}, RawImage {"color": [r, g, b, a], "texture":
// <Texture2D asset or null>} and Text {"text": "", "color": [r, g, b, a], "fontSize": 14,
// "alignment": "topLeft", "richText": true}.
void RegisterGraphicComponents(ComponentRegistry& registry);

// RectTransform (a transform kind: the Transform settings plus "anchorMin", "anchorMax",
// "pivot", "sizeDelta" and "anchoredPosition", each [x, y]), Canvas, CanvasScaler, CanvasGroup
// and Camera; docs/object-template-format.md lists their settings.
void RegisterCanvasComponents(ComponentRegistry& registry);

}  // namespace engine
