#pragma once

namespace Tessel {

// Registers the shell's components that layouts and pooled objects may carry with the engine's
// component registry, under the names scripts know them by: "Tessel.Main" and "GameUtils"
// (neither has settings), "ScrollIndexCallback" (luaCallbackCtrl) for the cells of recycling
// lists; and installs the recycling lists' hooks (InstallRecycleListHooks). Managers are left out on purpose: there is one of each, made by the
// registry, and a copy would be a second one. Safe to call again; ResourceManager calls it when
// it is created.
void RegisterShellComponents();

}  // namespace Tessel
