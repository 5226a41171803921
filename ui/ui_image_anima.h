#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Image;
class Sprite;
}  // namespace engine

namespace Tessel {

// A frame animation on an image: shows the sprites of m_spriteList one after another at m_fps
// frames a second, from the start again while m_loop, else stopping on the last one. LinkImageText
// puts one on every inline image that shows an emotion icon.
class UIImageAnima : public engine::Behaviour {
  public:
    int m_fps = 5;
    bool m_loop = true;
    bool m_play = true;
    std::vector<std::shared_ptr<engine::Sprite>> m_spriteList;
    // The image on the same object, found when the component first starts.
    engine::Ref<engine::Image> m_image;
    // The next frame to show.
    int m_curIdex = 0;
    // Seconds gathered since the last frame change.
    float m_delta = 0;

    // Empties the frames and loads path + name for each name through the resource manager, each
    // completion appending its sprite (null for anything that is not one), so frames stand in
    // the order the loads complete. Loads still running from an earlier call are ignored when
    // they complete. Without a resource manager the list stays empty.
    void InitSpriteList(std::string_view path, const std::vector<std::string>& assetNames);

  protected:
    void Start() override;
    // At most one frame change per engine frame.
    void Update() override;

  private:
    std::uint64_t m_loadGeneration = 0;
};

}  // namespace Tessel
