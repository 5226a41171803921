#pragma once

namespace Tessel {

// Registers every component of ui/ with the engine's component registry under its class name,
// so that templates can carry them with their settings (docs/object-template-format.md; each
// family's document lists its settings). Safe to call again.
void RegisterUiComponents();

}  // namespace Tessel
