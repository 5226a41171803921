#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace engine {
class Material;
class Object;
}  // namespace engine

namespace Tessel {

// Swaps a texture of the object's material for one loaded through the resource manager, and
// plays the dead/alive look ("_Power" from 2, alive, to 0, dead) on the UI image's material.
class ChangeMaterialTexture : public engine::Behaviour {
  public:
    // The material property the loaded texture is set as.
    std::string textureName;
    // Whether the target is the object's UI graphic rather than its mesh drawer.
    bool canvasRender = false;

    // Loads the texture at `texturePath` synchronously through "ResourceManager", then
    // LoadAssetCallbck. Throws MissingReferenceError when the object has no such target.
    void ChangeTexture(std::string_view texturePath, std::string_view textureName,
                       bool canvasRender);
    // Sets `go` (null when it is no texture) as property textureName of the UI graphic's
    // material, or of the first own material of the renderer; then SetAlive.
    void LoadAssetCallbck(const std::shared_ptr<engine::Object>& go);
    // "_Power" = 2 on the UI graphic's material, ending a PlayDead under way.
    void SetAlive();
    // Tweens "_Power" of the UI graphic's material from 2 to 0 over one second.
    void PlayDead();

    // The material SetAlive and PlayDead write: the UI graphic's own, which a graphic without one
    // gets (the dead/alive shader's); null without a graphic.
    engine::Material* EffectMaterial();

  private:
    engine::Tween m_dying;
};

}  // namespace Tessel
