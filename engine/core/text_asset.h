#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/object.h"

namespace engine {

// A text or binary resource: the file's bytes, readable as UTF-8 text.
class TextAsset : public Object {
  public:
    TextAsset(std::string name, std::string bytes)
        : Object(std::move(name)), m_bytes(std::move(bytes)) {}

    std::string_view Text() const { return m_bytes; }
    std::span<const uint8_t> Bytes() const {
        return {reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size()};
    }

  private:
    std::string m_bytes;
};

}  // namespace engine
