#include "engine/render/baked_lighting.h"

#include "engine/assets/texture2d.h"
#include "engine/core/engine.h"

namespace engine {
namespace {

struct Lighting {
    std::vector<BakedLightMap> lightMaps;
    LightMapMode mode = LightMapMode::ColorAndDirection;
};

// The lighting of the running engine, made on first use. A frame hook holds it, so it goes with
// its engine and the next engine starts without light maps.
Lighting& Current() {
    static std::weak_ptr<Lighting> installed;
    static Lighting detached;
    if (auto existing = installed.lock()) {
        return *existing;
    }
    if (!Engine::Exists()) {
        return detached;
    }
    auto lighting = std::make_shared<Lighting>();
    Engine::Current().AddFrameHook(FramePhase::BeginFrame, [lighting] {});
    installed = lighting;
    return *lighting;
}

}  // namespace

const std::vector<BakedLightMap>& BakedLighting::LightMaps() {
    return Current().lightMaps;
}

void BakedLighting::SetLightMaps(std::vector<BakedLightMap> lightMaps) {
    Current().lightMaps = std::move(lightMaps);
}

const BakedLightMap* BakedLighting::Find(int index) {
    const std::vector<BakedLightMap>& maps = Current().lightMaps;
    return index >= 0 && static_cast<size_t>(index) < maps.size()
               ? &maps[static_cast<size_t>(index)]
               : nullptr;
}

LightMapMode BakedLighting::Mode() {
    return Current().mode;
}

void BakedLighting::SetMode(LightMapMode mode) {
    Current().mode = mode;
}

}  // namespace engine
