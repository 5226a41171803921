#include "engine/assets/animator_controller.h"

#include <algorithm>

#include "engine/core/errors.h"

namespace engine {

AnimatorController::AnimatorController(std::string name, std::vector<std::string> states,
                                       std::string defaultState)
    : Object(std::move(name)),
      m_states(std::move(states)),
      m_defaultState(std::move(defaultState)) {
    for (size_t i = 0; i < m_states.size(); ++i) {
        if (m_states[i].empty()) {
            throw ArgumentError("animator controller '" + Name() + "': a state has no name");
        }
        if (std::find(m_states.begin(), m_states.begin() + i, m_states[i]) !=
            m_states.begin() + i) {
            throw ArgumentError("animator controller '" + Name() + "': state '" + m_states[i] +
                                "' is listed twice");
        }
    }
    if (m_defaultState.empty()) {
        if (!m_states.empty()) {
            m_defaultState = m_states.front();
        }
    } else if (!HasState(m_defaultState)) {
        throw ArgumentError("animator controller '" + Name() + "': the default state '" +
                            m_defaultState + "' is not one of its states");
    }
}

bool AnimatorController::HasState(std::string_view state) const {
    return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
}

Json AnimatorController::ToJson() const {
    Json json = Json::object();
    json["states"] = m_states;
    if (!m_defaultState.empty()) {
        json["defaultState"] = m_defaultState;
    }
    return json;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string name,
                                                                 const Json& json) {
    RequireObject(json, "an animator controller");
    std::vector<std::string> states;
    if (auto found = json.find("states"); found != json.end()) {
        if (!found->is_array()) {
            throw FormatError("'states' must be a list of names");
        }
        for (const auto& state : *found) {
            if (!state.is_string()) {
                throw FormatError("'states' must be a list of names");
            }
            states.push_back(state.get<std::string>());
        }
    }
    try {
        return std::make_shared<AnimatorController>(std::move(name), std::move(states),
                                                    ReadString(json, "defaultState"));
    } catch (const ArgumentError& error) {
        throw FormatError(error.what());
    }
}

}  // namespace engine
