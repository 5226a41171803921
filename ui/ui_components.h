#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; and the controls, whose
// settings docs/controls.md lists: "ScrollPageOne", "ScrollRectScroll", "TabComponent",
// "Btn2StatuComponent", "UIButtonAction", "IrregularButton". Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
