// Object templates (layouts from bundles and packaged resources): parsed, instantiated into the
// scene with every asset reference answered by a small texture or sprite, run for a frame, and
// destroyed again.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/game_object.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

namespace {

std::shared_ptr<engine::Object> Resolve(std::string_view name, engine::AssetType type) {
    static auto texture = std::make_shared<engine::Texture2D>("fuzz", 4, 4);
    switch (type) {
        case engine::AssetType::Texture2D:
            return texture;
        case engine::AssetType::Sprite:
            return std::make_shared<engine::Sprite>(std::string(name), texture,
                                                    engine::Rect{0, 0, 4, 4});
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    std::string_view json(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<engine::ObjectTemplate> original;
    try {
        original = engine::ObjectTemplate::FromJson("fuzz", json, Resolve);
    } catch (const std::exception&) {
        return 0;
    }
    engine::GameObject* root = nullptr;
    try {
        root = engine::Instantiate(*original);
    } catch (const std::exception&) {
        return 0;
    }
    host.Step();
    // What was instantiated must describe itself again as a template.
    try {
        engine::ObjectTemplate::FromGameObject(*root);
    } catch (const std::exception& error) {
        tessel_fuzz::Fail(std::string("an instantiated template cannot be copied: ") +
                          error.what());
    }
    engine::Object::DestroyImmediate(root);
    return 0;
}
