#pragma once

namespace engine {

// Facts about the device that draws. The software renderer supports image effects (camera image
// hooks with their temporary targets and shader passes); a host can say otherwise, as a device
// without render-to-texture would, to try the fallbacks.
class RenderDevice {
  public:
    static bool SupportsImageEffects();
    static void SetSupportsImageEffects(bool supported);
};

}  // namespace engine
