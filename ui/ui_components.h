#pragma once

namespace Tessel {

// Registers the screen-adaptation components with the engine's component registry, so that
// templates can carry them: "UIAdaptiveFill", "UIRatioScale" (adaptX, adaptY,
// adaptWidthToHeight, adaptHeightToWidth), "SetChildScale", "AdaptationUtli" (isFightUI,
// adaptEffObject as an object reference) and "MaxAspectUICanvas"; and the character-model
// helpers "ModelRaycastHitUtil" (Model and Raycaster as component references) and
// "NPCAnimationCtrl". Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
