#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; the scroll-view components
// "InitOnStart" (totalCount), "NestedScrollRect" (anotherScrollRect, thisIsUpAndDown) and
// "NestedScrollRect2" (anotherScrollRect, thisScrollRect, thisIsUpAndDown, IsInitWhenAwake).
// Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
