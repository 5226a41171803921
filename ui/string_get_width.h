#pragma once

#include "engine/core/component.h"

namespace Tessel {

// Preloads the CJK font when it first starts: loads "Art/UI/Atlas/Font/NotoSansCJKTC" through
// the ResourceManager synchronously and keeps its bundle open; the loaded font itself is not
// used. Without a ResourceManager it logs a warning and does nothing.
class StringGetWidth : public engine::Behaviour {
  public:
    static constexpr const char* kFontPath = "Art/UI/Atlas/Font/NotoSansCJKTC";

  protected:
    void Start() override;
};

}  // namespace Tessel
