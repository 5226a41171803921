/*
 * Holds a checked list of animation states and converts it to and from JSON. FromJson turns each
 * list entry into a state through ReadState, then hands them all to the constructor, which is
 * where names, lengths and the default state are checked, whether the data came from JSON or from
 * code. Lookups go through FindState, a linear search by exact name. ToJson writes the shortest
 * form that ReadState accepts.
 */
#include "engine/assets/animator_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/errors.h"

namespace engine {
namespace {

constexpr const char* kStatesShape =
    "'states' must be a list of state names or {\"name\", \"length\", \"loop\"} objects";

// A bare string leaves length and loop at the defaults of AnimatorState, and an object passes
// those same defaults as fallbacks. Empty names and bad lengths pass through here and are left to
// the constructor.
AnimatorState ReadState(const Json& json) {
    if (json.is_string()) {
        return {json.get<std::string>()};
    }
    if (!json.is_object()) {
        throw FormatError(kStatesShape);
    }
    if (!json.contains("name")) {
        throw FormatError("a state object needs a 'name'");
    }
    AnimatorState state{ReadString(json, "name")};
    state.length = ReadFloat(json, "length", state.length);
    state.loop = ReadBool(json, "loop", state.loop);
    return state;
}

}  // namespace

AnimatorController::AnimatorController(std::string name, std::vector<AnimatorState> states,
                                       std::string defaultState)
    : Object(std::move(name)),
      m_states(std::move(states)),
      m_defaultState(std::move(defaultState)) {
    for (auto state = m_states.begin(); state != m_states.end(); ++state) {
        if (state->name.empty()) {
            // The message calls Name() because the name parameter has already been moved into the
            // base.
            throw ArgumentError("animator controller '" + Name() + "': a state has no name");
        }
        auto sameName = [&](const AnimatorState& other) { return other.name == state->name; };
        // Searches just the states before this one, so a state is never taken for its own
        // duplicate.
        if (std::any_of(m_states.begin(), state, sameName)) {
            throw ArgumentError("animator controller '" + Name() + "': state '" + state->name +
                                "' is listed twice");
        }
        // Written as a negated comparison so that NaN fails too; length <= 0 would let it through.
        // Infinity is caught by isfinite.
        if (!(state->length > 0) || !std::isfinite(state->length)) {
            throw ArgumentError("animator controller '" + Name() + "': state '" + state->name +
                                "' must last more than 0 seconds");
        }
    }
    // Without a named default the first state is taken, and with no states the default stays
    // empty. Naming a default for an empty list throws, since HasState finds nothing.
    if (m_defaultState.empty()) {
        if (!m_states.empty()) {
            m_defaultState = m_states.front().name;
        }
    } else if (!HasState(m_defaultState)) {
        throw ArgumentError("animator controller '" + Name() + "': the default state '" +
                            m_defaultState + "' is not one of its states");
    }
}

std::vector<std::string> AnimatorController::States() const {
    std::vector<std::string> names;
    names.reserve(m_states.size());
    for (const auto& state : m_states) {
        names.push_back(state.name);
    }
    return names;
}

// The pointer leads into m_states, so it is valid no longer than the controller itself.
const AnimatorState* AnimatorController::FindState(std::string_view state) const {
    auto found =
        std::find_if(m_states.begin(), m_states.end(),
                     [&](const AnimatorState& candidate) { return candidate.name == state; });
    return found == m_states.end() ? nullptr : &*found;
}

Json AnimatorController::ToJson() const {
    Json states = Json::array();
    // Compared against a fresh state rather than literal numbers, so the short form stays in step
    // with what ReadState fills in. A looping state of 1 second becomes "Idle"; one of 0.5 seconds
    // becomes an object.
    const AnimatorState defaults;
    for (const auto& state : m_states) {
        if (state.length == defaults.length && state.loop == defaults.loop) {
            states.push_back(state.name);
        } else {
            states.push_back(
                {{"name", state.name}, {"length", state.length}, {"loop", state.loop}});
        }
    }
    Json json = Json::object();
    json["states"] = std::move(states);
    if (!m_defaultState.empty()) {
        json["defaultState"] = m_defaultState;
    }
    return json;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string name,
                                                                 const Json& json) {
    RequireObject(json, "an animator controller");
    std::vector<AnimatorState> states;
    // A missing list is accepted and gives a controller without states.
    if (auto found = json.find("states"); found != json.end()) {
        if (!found->is_array()) {
            throw FormatError(kStatesShape);
        }
        for (const auto& state : *found) {
            states.push_back(ReadState(state));
        }
    }
    // The constructor reports bad values as ArgumentError; here they came from data, so they are
    // passed on as FormatError with the same message.
    try {
        return std::make_shared<AnimatorController>(std::move(name), std::move(states),
                                                    ReadString(json, "defaultState"));
    } catch (const ArgumentError& error) {
        throw FormatError(error.what());
    }
}

}  // namespace engine
