#pragma once

#include <functional>
#include <string>

#include "engine/core/routine.h"
#include "frame/base.h"

namespace Tessel {

// Switches or adds engine scenes by name (registered as "SceneManager"). A scene is found in the
// open bundles, so its "art_scenes_" bundle must have been opened through ResourceManager first.
class SceneManager : public Manager {
  public:
    // Replaces the loaded scenes (all but "DontDestroyOnLoad") with the scene, reporting the
    // load's progress to `progress` every 0.01 seconds until done; the last value is the one at
    // completion (1, or what a failed load reached).
    void LoadScene(std::string sceneName, std::function<void(float)> progress = {});
    // Start loading the scene beside the loaded ones, or unloading it, and return at once.
    static void AddScene(std::string_view sceneName);
    static void RemoveScene(std::string_view sceneName);
    // Kept for the scripts that call it; there is nothing to map.
    void LoadMaping() {}

  private:
    engine::Routine Opening(std::string sceneName, std::function<void(float)> progress);
};

}  // namespace Tessel
