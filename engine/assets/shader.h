#pragma once

#include <string>

#include "engine/core/object.h"

namespace engine {

// A shader is known by its name ("UI/Gray"): the renderer looks its passes up by that name.
class Shader : public Object {
  public:
    explicit Shader(std::string name) : Object(std::move(name)) {}
};

}  // namespace engine
