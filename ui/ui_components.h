#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; and the rich text
// "LinkImageText" (the Text settings and m_motionPath) with "UIImageAnima". Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
