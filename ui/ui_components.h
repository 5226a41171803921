#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; the text effects
// "TextGradient" (topColor, bottomColor, center), "TextSpacing" (_textSpacing), "FontStatus"
// (text as a Text reference), "TextExtend" (LocalStringKey) and "StringGetWidth". Safe to call
// again.
void RegisterUiComponents();

}  // namespace Tessel
