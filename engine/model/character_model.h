#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Texture2D;

// A named value the model's drawables follow, kept between its minimum and maximum.
struct ModelParameter {
    std::string id;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
};

// What a drawable looks like at one value of the parameter it follows.
struct ModelKeyform {
    float value = 0;
    float opacity = 1;
    std::vector<Vector2> positions;  // one per vertex of the drawable
};

// One layer of a model: a textured triangle mesh with a name, a draw order and an opacity.
// Positions are model units (x right, y up, the model box's lower-left corner at the origin);
// uvs point into the model's texture (Texture()), already moved to the drawable's page there.
struct ModelDrawableData {
    std::string name;
    int page = 0;
    int drawOrder = 0;
    float opacity = 1;
    std::vector<Vector2> positions;
    std::vector<Vector2> uvs;
    std::vector<std::uint32_t> triangles;  // three vertex indices a triangle
    // The parameter the keyforms follow (an index into Parameters()), -1 when the drawable
    // keeps its own shape and opacity.
    int parameter = -1;
    std::vector<ModelKeyform> keyforms;  // by ascending value
};

// A layered 2D character model as its file describes it (docs/model-format.md): drawables over
// texture pages, and parameters that move the drawables between keyed shapes and opacities. The
// pages are combined into one texture when the model is read, so a model draws with one
// material. Immutable once read; instances (ModelInstance) hold the parameter values.
class CharacterModel : public Object {
  public:
    static constexpr int kFormatVersion = 1;
    static constexpr int kMaxDrawables = 1024;
    static constexpr int kMaxParameters = 256;
    static constexpr int kMaxPages = 16;
    static constexpr int kMaxKeyforms = 16;
    // Vertices of every drawable and every keyform together, and triangle indices likewise:
    // a downloaded file must not claim more memory than a phone has.
    static constexpr int kMaxVertices = 262144;
    static constexpr int kMaxIndices = 3 * 262144;
    // Padding around each page in the combined texture, its edge pixels repeated, so that
    // filtered samples at a page's border never take colour from the next page.
    static constexpr int kPagePadding = 2;

    // Reads the description; `resolve` supplies the Texture2D pages by name. Throws FormatError
    // naming the place of the first problem ("drawables[2] 'eye_l': triangles[7]: ...").
    static std::shared_ptr<CharacterModel> FromJson(std::string name, const Json& json,
                                                    const AssetResolver& resolve);

    // The model box in model units.
    Vector2 Size() const { return m_size; }
    const std::vector<ModelParameter>& Parameters() const { return m_parameters; }
    const std::vector<ModelDrawableData>& Drawables() const { return m_drawables; }
    // The parameters an eye blink closes and opens (indices into Parameters()).
    const std::vector<int>& EyeBlinkParameters() const { return m_eyeBlinkParameters; }
    // The pages combined (a single page as it is).
    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    int PageCount() const { return m_pageCount; }

    // -1 when there is none of that name.
    int FindParameter(std::string_view id) const;
    int FindDrawable(std::string_view name) const;

  private:
    explicit CharacterModel(std::string name) : Object(std::move(name)) {}

    Vector2 m_size;
    std::vector<ModelParameter> m_parameters;
    std::vector<ModelDrawableData> m_drawables;
    std::vector<int> m_eyeBlinkParameters;
    std::shared_ptr<Texture2D> m_texture;
    int m_pageCount = 0;
};

}  // namespace engine
