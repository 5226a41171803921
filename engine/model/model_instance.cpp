/*
 * Holds the changing state of one model: parameter values, and each drawable's present shape and
 * opacity. Setting a parameter clamps and stores the value, then Follow recomputes the drawables
 * bound to that parameter from their keyforms and raises the revision. The shared model is only
 * read, so several instances can use it with different values. Values and drawables are kept in
 * the model's order, which lets one index serve both the instance and the model.
 */
#include "engine/model/model_instance.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "engine/core/errors.h"

namespace engine {

ModelInstance::ModelInstance(std::shared_ptr<const CharacterModel> model)
    : m_model(std::move(model)) {
    if (!m_model) {
        throw ArgumentError("a model instance needs a model");
    }
    const auto& drawables = m_model->Drawables();
    m_drawables.resize(drawables.size());
    for (size_t i = 0; i < drawables.size(); ++i) {
        // Starts from the model's own shape and opacity; drawables without keyforms keep them for
        // good.
        m_drawables[i].opacity = drawables[i].opacity;
        m_drawables[i].positions = drawables[i].positions;
    }
    m_drawingOrder.resize(drawables.size());
    std::iota(m_drawingOrder.begin(), m_drawingOrder.end(), 0);
    // The stable sort keeps the model's order among equals: draw orders 5, 1, 5 give the indices
    // 1, 0, 2.
    std::stable_sort(m_drawingOrder.begin(), m_drawingOrder.end(), [&](int a, int b) {
        return drawables[static_cast<size_t>(a)].drawOrder <
               drawables[static_cast<size_t>(b)].drawOrder;
    });
    // All values must be in place before the loop below, which takes its count from them and reads
    // them through Follow.
    for (const ModelParameter& parameter : m_model->Parameters()) {
        m_values.push_back(parameter.defaultValue);
    }
    // Brings the shapes to the defaults, so the revision may already be above 0 once construction
    // ends.
    for (int p = 0; p < ParameterCount(); ++p) {
        Follow(p);
    }
}

void ModelInstance::CheckDrawable(int drawable) const {
    if (drawable < 0 || drawable >= DrawableCount()) {
        throw IndexOutOfRangeError("model '" + m_model->Name() + "': drawable " +
                                   std::to_string(drawable) + " is outside its " +
                                   std::to_string(DrawableCount()) + " drawables");
    }
}

const std::string& ModelInstance::DrawableName(int drawable) const {
    CheckDrawable(drawable);
    return m_model->Drawables()[static_cast<size_t>(drawable)].name;
}

int ModelInstance::DrawOrder(int drawable) const {
    CheckDrawable(drawable);
    return m_model->Drawables()[static_cast<size_t>(drawable)].drawOrder;
}

float ModelInstance::Opacity(int drawable) const {
    CheckDrawable(drawable);
    return m_drawables[static_cast<size_t>(drawable)].opacity;
}

// The span looks into the instance's own storage. Follow writes there in place, so a span that is
// kept shows later changes.
std::span<const Vector2> ModelInstance::Positions(int drawable) const {
    CheckDrawable(drawable);
    return m_drawables[static_cast<size_t>(drawable)].positions;
}

int ModelInstance::CheckedParameter(std::string_view id) const {
    int index = m_model->FindParameter(id);
    if (index < 0) {
        throw ArgumentError("model '" + m_model->Name() + "' has no parameter '" + std::string(id) +
                            "'");
    }
    return index;
}

float ModelInstance::ParameterValue(std::string_view id) const {
    return m_values[static_cast<size_t>(CheckedParameter(id))];
}

void ModelInstance::SetParameterValue(std::string_view id, float value) {
    SetParameterValueAt(CheckedParameter(id), value);
}

float ModelInstance::ParameterValueAt(int parameter) const {
    if (parameter < 0 || parameter >= ParameterCount()) {
        throw IndexOutOfRangeError("model '" + m_model->Name() + "': parameter " +
                                   std::to_string(parameter) + " is outside its " +
                                   std::to_string(ParameterCount()) + " parameters");
    }
    return m_values[static_cast<size_t>(parameter)];
}

void ModelInstance::SetParameterValueAt(int parameter, float value) {
    // Called for its range check alone; the value is not needed.
    ParameterValueAt(parameter);
    // Must come before the clamp: NaN compares false with both limits and would pass through it
    // into the shapes.
    if (!std::isfinite(value)) {
        throw ArgumentError("model '" + m_model->Name() + "': parameter '" +
                            m_model->Parameters()[static_cast<size_t>(parameter)].id +
                            "' takes finite numbers only");
    }
    const ModelParameter& range = m_model->Parameters()[static_cast<size_t>(parameter)];
    value = std::clamp(value, range.minimum, range.maximum);
    float& stored = m_values[static_cast<size_t>(parameter)];
    // Compared after clamping, so pushing past a limit causes no refill: in a range of 0 to 1 with
    // 1 stored, setting 5 changes nothing.
    if (stored == value) {
        return;
    }
    stored = value;
    Follow(parameter);
}

void ModelInstance::Follow(int parameter) {
    const float value = m_values[static_cast<size_t>(parameter)];
    const auto& drawables = m_model->Drawables();
    bool changed = false;
    for (size_t d = 0; d < drawables.size(); ++d) {
        const ModelDrawableData& data = drawables[d];
        if (data.parameter != parameter || data.keyforms.empty()) {
            continue;
        }
        // The search needs keys in ascending order and finds the first one above the value. With
        // keys 0, 10 and 20, the value 15 gives upper 2, so low is 10, high is 20 and t is 0.5. At
        // 20 upper is 3 and both become the last key; at -1 upper is 0 and both become the first.
        const auto& keys = data.keyforms;
        // The pair of keys around the value; both the same key outside them.
        size_t upper = static_cast<size_t>(
            std::upper_bound(keys.begin(), keys.end(), value,
                             [](float v, const ModelKeyform& key) { return v < key.value; }) -
            keys.begin());
        const ModelKeyform& high = keys[std::min(upper, keys.size() - 1)];
        const ModelKeyform& low = keys[upper == 0 ? 0 : upper - 1];
        float t = 0;
        // One key on both sides would divide by zero; t stays 0 and the key is taken as it is.
        if (&low != &high) {
            t = (value - low.value) / (high.value - low.value);
        }
        Drawable& drawable = m_drawables[d];
        drawable.opacity = std::clamp(LerpUnclamped(low.opacity, high.opacity, t), 0.0f, 1.0f);
        // Runs over the instance's vertex count, so each keyform needs at least that many
        // positions.
        for (size_t v = 0; v < drawable.positions.size(); ++v) {
            drawable.positions[v] = {LerpUnclamped(low.positions[v].x, high.positions[v].x, t),
                                     LerpUnclamped(low.positions[v].y, high.positions[v].y, t)};
        }
        changed = true;
    }
    // One step per call, however many drawables moved.
    if (changed) {
        ++m_revision;
    }
}

}  // namespace engine
