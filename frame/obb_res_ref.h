#pragma once

#include <memory>

#include "engine/core/component.h"

namespace engine {
class ObjectTemplate;
class TextAsset;
}  // namespace engine

namespace Tessel {

// The boot scene's references to packaged resources: the "config" text, the start-up text
// table and the loading panel templates (the second for low-end devices). No behaviour.
class ObbResRef : public engine::Behaviour {
  public:
    std::shared_ptr<engine::TextAsset> config;
    std::shared_ptr<engine::TextAsset> languageDefault;
    std::shared_ptr<engine::ObjectTemplate> loadingPfb;
    std::shared_ptr<engine::ObjectTemplate> loadingPfb_low;
};

}  // namespace Tessel
