#pragma once

#include <string>

#include "engine/core/component.h"

namespace Tessel {

// Fills the text on its object, when it first starts, with the string the scripts give for
// LocalStringKey: the first result of Game.GetStringsValeByKey(key), called through
// Util::CallMethodRetrunObjectArr. An empty key, no script host, no such function, or a first
// result that is nil or an empty string leave the text as it is. A number is shown as its
// shortest round-trip form, a boolean as "true" or "false"; a table, function or object is no
// text and is logged as a warning. A script error ends the start (the engine logs it).
class TextExtend : public engine::Behaviour {
  public:
    std::string LocalStringKey;

  protected:
    void Start() override;
};

}  // namespace Tessel
