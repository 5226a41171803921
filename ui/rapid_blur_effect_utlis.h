#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/ui/camera.h"

namespace engine {
class Material;
class Shader;
}  // namespace engine

namespace Tessel {

// A blur of the camera's finished image, on the camera's object: the image is copied at
// 1 / 2^DownSampleNum of its size (pass 0 of CurShader), blurred BlurIterations times by the
// shader's two separable steps (passes 1 and 2, reading "_DownSampleValue"), and stretched back
// over the camera's target. Without a material the image passes unchanged. On a device without
// image effects the component disables itself when it starts.
class RapidBlurEffectUtlis : public engine::Behaviour, public engine::PostRenderImageHook {
  public:
    // The blur shader (engine::kBlurShaderName for the built-in one).
    std::shared_ptr<engine::Shader> CurShader;
    // Made from CurShader on first use; never written into templates.
    std::shared_ptr<engine::Material> CurMaterial;
    // Shifts of the image's sides: 2 blurs a quarter-size copy. Below 0 counts as 0; sides never
    // shrink below one pixel.
    int DownSampleNum = 2;
    float BlurSpreadSize = 2;
    // Below 0 counts as 0.
    int BlurIterations = 2;

    // The material is made from it on the next frame unless one exists.
    void SetShader(std::shared_ptr<engine::Shader> s);

    void OnRenderedImage(engine::RenderTexture& source,
                         engine::RenderTexture& destination) override;

  protected:
    void Start() override;
    void Update() override;

  private:
    // Makes CurMaterial from CurShader when there is a shader and no material yet.
    void MakeMaterial();
};

}  // namespace Tessel
