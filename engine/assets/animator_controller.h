#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/object.h"

namespace engine {

// One state an animator can play: how long one pass of it lasts and whether it repeats.
struct AnimatorState {
    std::string name;
    float length = 1.0f;  // seconds, above 0
    bool loop = true;
};

// The states an animator can play, by name, and the one it starts in.
class AnimatorController : public Object {
  public:
    // The default state is the first one unless named. Throws ArgumentError for an empty or
    // repeated state name, a length that is not above 0, or a default state that is not listed.
    AnimatorController(std::string name, std::vector<AnimatorState> states,
                       std::string defaultState = {});

    // The state names in their order.
    std::vector<std::string> States() const;
    bool HasState(std::string_view state) const { return FindState(state) != nullptr; }
    // Null when there is no state of that name.
    const AnimatorState* FindState(std::string_view state) const;
    // Empty for a controller without states.
    const std::string& DefaultState() const { return m_defaultState; }

    // {"states": ["Idle", {"name": "Jump", "length": 0.5, "loop": false}], "defaultState":
    // "Idle"}: a state is its name alone (lasting 1 second and looping) or an object with its
    // name and, optionally, its length in seconds and its loop flag.
    Json ToJson() const;
    // Throws FormatError for any other shape.
    static std::shared_ptr<AnimatorController> FromJson(std::string name, const Json& json);

  private:
    std::vector<AnimatorState> m_states;
    std::string m_defaultState;
};

}  // namespace engine
