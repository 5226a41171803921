#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/model/character_model.h"
#include "engine/model/model_instance.h"
#include "engine/ui/graphic.h"

namespace engine {

// A character model drawn on a canvas. The model box is fitted into the object's rectangle,
// centred, its aspect kept; the drawables are filled into one mesh in drawing order (the last in
// front), each vertex in the graphic's colour with its alpha times the drawable's opacity, so
// drawables at opacity 0 leave no triangles. The mesh is refilled whenever the instance changes
// (a parameter moved a drawable) or the rectangle's size does. Pointers hit the graphic only
// where a visible drawable lies.
class ModelGraphic : public Graphic {
  public:
    const std::shared_ptr<CharacterModel>& GetModel() const { return m_model; }
    // A new instance at the parameters' defaults; null shows nothing.
    void SetModel(std::shared_ptr<CharacterModel> model);
    // Null without a model.
    ModelInstance* Instance() { return m_instance.get(); }
    const ModelInstance* Instance() const { return m_instance.get(); }

    std::shared_ptr<Texture2D> MainTexture() const override;

    // Model units to the rectangle's own space and back.
    Vector2 ModelToLocal(Vector2 model) const;
    Vector2 LocalToModel(Vector2 local) const;

    // The drawables with an opacity above 0 that cover the point (rectangle space; edges count),
    // front-most first.
    std::vector<int> DrawablesAtLocalPoint(Vector2 local) const;

    bool ContainsScreenPoint(Vector2 screen, const Camera* camera) const override;

  protected:
    void FillMesh(MeshBuilder& builder) override;
    bool FillInputsChanged() const override;

  private:
    struct Fit {
        float scale = 1;
        Vector2 offset;
    };
    Fit FitToRect() const;

    std::shared_ptr<CharacterModel> m_model;
    std::unique_ptr<ModelInstance> m_instance;
    std::uint64_t m_filledRevision = 0;
};

}  // namespace engine
