#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/object.h"

namespace engine {

// The states an animator can play, by name, and the one it starts in.
class AnimatorController : public Object {
  public:
    // The default state is the first one unless named. Throws ArgumentError for an empty or
    // repeated state name, or a default state that is not listed.
    AnimatorController(std::string name, std::vector<std::string> states,
                       std::string defaultState = {});

    const std::vector<std::string>& States() const { return m_states; }
    bool HasState(std::string_view state) const;
    // Empty for a controller without states.
    const std::string& DefaultState() const { return m_defaultState; }

    // {"states": ["Idle", "Run"], "defaultState": "Idle"}
    Json ToJson() const;
    // Throws FormatError for any other shape.
    static std::shared_ptr<AnimatorController> FromJson(std::string name, const Json& json);

  private:
    std::vector<std::string> m_states;
    std::string m_defaultState;
};

}  // namespace engine
