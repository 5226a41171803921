#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; and the small animations:
// "NumberRolling" (targetValue, duration, addStr), "ImageFillRolling" (duration, targePersent,
// proNum), "TimingToStop" (times, showGradualChange, showUpAnim), "Delay" (delayTime) and
// "DestroyControl" (Life). Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
