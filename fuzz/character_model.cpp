// Character models (docs/model-format.md) from their JSON form, every page answered by a small
// texture whose size the page's name picks: the model is read, each parameter is swept through
// its range and beyond, and the model is drawn on a canvas for a frame and hit-tested. Whatever
// the loader lets through must keep its drawables inside their vertices, uvs and opacities.
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/core/game_object.h"
#include "engine/model/character_model.h"
#include "engine/model/model_graphic.h"
#include "engine/model/model_hit_test.h"
#include "engine/model/model_instance.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

namespace {

// The page's size follows from the length of its name alone: "face" has 4 characters, so it gets a
// texture 5 wide and 6 high. Other asset types and the name "missing" return null, which takes the
// loader through a page it cannot resolve.
std::shared_ptr<engine::Object> Resolve(std::string_view name, engine::AssetType type) {
    if (type != engine::AssetType::Texture2D || name == "missing") {
        return nullptr;
    }
    // The remainder keeps the side between 1 and 8 however long the name is, and the added 1 keeps
    // an empty name from asking for a texture of width 0.
    const int side = 1 + static_cast<int>(name.size() % 8);
    return std::make_shared<engine::Texture2D>(std::string(name), side, side + 1);
}

// Compares the instance's current values with the model's fixed data, drawable by drawable. It has
// to run again after each parameter write, since positions and opacities are read from the
// instance at the moment of the call.
void Check(const engine::ModelInstance& instance) {
    const auto& drawables = instance.Model().Drawables();
    for (int d = 0; d < instance.DrawableCount(); ++d) {
        const auto& data = drawables[static_cast<size_t>(d)];
        const auto positions = instance.Positions(d);
        // The triangle test below bounds indices by the vertex count only. Equal counts here make
        // that bound hold for the uvs as well.
        if (positions.size() != data.positions.size() || data.uvs.size() != positions.size()) {
            tessel_fuzz::Fail("a drawable's vertices, uvs and shape disagree in count");
        }
        const float opacity = instance.Opacity(d);
        // The test is written as a negated range so that NaN fails it: comparisons with NaN are
        // false, so "opacity < 0 || opacity > 1" would let it through. The uv and parameter tests
        // use the same form.
        if (!(opacity >= 0 && opacity <= 1)) {
            tessel_fuzz::Fail("an opacity left 0..1");
        }
        for (engine::Vector2 p : positions) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                tessel_fuzz::Fail("a vertex is not a finite number");
            }
        }
        for (engine::Vector2 uv : data.uvs) {
            if (!(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1)) {
                tessel_fuzz::Fail("a uv left the texture");
            }
        }
        for (std::uint32_t index : data.triangles) {
            if (index >= positions.size()) {
                tessel_fuzz::Fail("a triangle index past the vertices");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    std::shared_ptr<engine::CharacterModel> model;
    // An exception from parsing or loading is a normal rejection of the input. The checks and the
    // sweep after this block have no handler, so an exception there leaves the function.
    try {
        engine::Json json = engine::ParseJson(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz model");
        model = engine::CharacterModel::FromJson("fuzz", json, Resolve);
    } catch (const std::exception&) {
        return 0;
    }
    engine::ModelInstance instance(model);
    Check(instance);
    for (int p = 0; p < instance.ParameterCount(); ++p) {
        const auto& range = model->Parameters()[static_cast<size_t>(p)];
        // For a range of -30 to 30 the values are -30, 0, 30, -31 and 61, so the last two must be
        // brought back inside. Nothing resets a parameter after its sweep, so later ones are swept
        // on top of the last values written.
        for (float value : {range.minimum, (range.minimum + range.maximum) / 2, range.maximum,
                            range.minimum - 1, range.maximum * 2 + 1}) {
            instance.SetParameterValueAt(p, value);
            if (!(instance.ParameterValueAt(p) >= range.minimum &&
                  instance.ParameterValueAt(p) <= range.maximum)) {
                tessel_fuzz::Fail("a parameter left its range");
            }
            Check(instance);
        }
    }

    auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    engine::GameObject* object = engine::GameObject::Create("Model", canvas->GetTransform());
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta({64, 48});
    auto* graphic = object->AddComponent<engine::ModelGraphic>();
    // The graphic is given the model itself, not the instance swept above.
    graphic->SetModel(model);
    auto* hits = object->AddComponent<engine::ModelHitTest>();
    try {
        host.Step();
    } catch (const std::exception& error) {
        tessel_fuzz::Fail(std::string("a frame with the model failed: ") + error.what());
    }
    // Eight points, x from 0 to 56 at y 24, share one array of four results, so a query has room
    // for at most four hits.
    engine::ModelHit results[4];
    for (float x = 0; x < 64; x += 8) {
        hits->RaycastScreenPoint({x, 24}, nullptr, results);
    }
    // The host is shared by all inputs of the process, so the canvas, with the model object
    // created under it, is removed before the next input runs.
    engine::Object::DestroyImmediate(&canvas->GetGameObject());
    return 0;
}
