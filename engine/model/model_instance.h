#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/model/character_model.h"

namespace engine {

// One character on screen: the parameter values of a model and the drawables as they follow
// them (shape and opacity interpolated between the neighbouring keyforms, held at the first and
// last key outside them). Drawables keep the model's indices; the draw order sorts them.
class ModelInstance {
  public:
    explicit ModelInstance(std::shared_ptr<const CharacterModel> model);

    const CharacterModel& Model() const { return *m_model; }
    const std::shared_ptr<const CharacterModel>& SharedModel() const { return m_model; }

    int DrawableCount() const { return static_cast<int>(m_drawables.size()); }
    // These throw IndexOutOfRangeError for an index outside the drawables.
    const std::string& DrawableName(int drawable) const;
    int DrawOrder(int drawable) const;
    float Opacity(int drawable) const;
    // Model units, one per vertex.
    std::span<const Vector2> Positions(int drawable) const;
    // -1 when the model has no drawable of that name.
    int FindDrawable(std::string_view name) const { return m_model->FindDrawable(name); }
    // Drawable indices in the order they are drawn: ascending draw order, the model's order
    // among equals. The last one is in front.
    const std::vector<int>& DrawingOrder() const { return m_drawingOrder; }

    int ParameterCount() const { return static_cast<int>(m_values.size()); }
    // Throws ArgumentError for a parameter the model does not have.
    float ParameterValue(std::string_view id) const;
    // Clamped to the parameter's range; a value that is not a finite number is an ArgumentError.
    void SetParameterValue(std::string_view id, float value);
    float ParameterValueAt(int parameter) const;
    void SetParameterValueAt(int parameter, float value);

    // Counts every change of shape or opacity, so that a drawing can tell when to refill.
    std::uint64_t Revision() const { return m_revision; }

  private:
    struct Drawable {
        float opacity = 1;
        std::vector<Vector2> positions;
    };

    void CheckDrawable(int drawable) const;
    int CheckedParameter(std::string_view id) const;
    // Brings the drawables that follow `parameter` to its value.
    void Follow(int parameter);

    std::shared_ptr<const CharacterModel> m_model;
    std::vector<float> m_values;
    std::vector<Drawable> m_drawables;
    std::vector<int> m_drawingOrder;
    std::uint64_t m_revision = 0;
};

}  // namespace engine
