#pragma once

namespace engine {
class ComponentRegistry;
}

namespace Tessel {

// Registers the rendering-effect components with `registry` so templates can carry them; the
// settings are listed in docs/object-template-format.md.
void RegisterEffectComponents(engine::ComponentRegistry& registry);

}  // namespace Tessel
