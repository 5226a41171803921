#pragma once

namespace Tessel {

// Routes the recycling lists' engine hooks into the shell: cell templates load through the
// "ResourceManager" (synchronously, the pool name as the asset path), and row requests call the
// script function Game.ScrollRequestCallback(name, 0 for the top or 1 for the bottom) through
// Util.CallMethod. Safe to call again.
void InstallRecycleListHooks();

}  // namespace Tessel
