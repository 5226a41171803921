/*
 * Starts engine scene loads and unloads by name; replacing the scenes also starts a routine that
 * polls the load and reports its progress.
 */
#include "resources/scene_manager.h"

#include "engine/assets/scene_loader.h"

namespace Tessel {

void SceneManager::LoadScene(std::string sceneName, std::function<void(float)> progress) {
    StartCoroutine(Opening(std::move(sceneName), std::move(progress)));
}

void SceneManager::AddScene(std::string_view sceneName) {
    engine::SceneLoader::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive);
}

void SceneManager::RemoveScene(std::string_view sceneName) {
    engine::SceneLoader::UnloadSceneAsync(sceneName);
}

// Both parameters are taken by value so that they live in the routine's frame across the waits,
// after LoadScene has returned.
engine::Routine SceneManager::Opening(std::string sceneName, std::function<void(float)> progress) {
    auto operation = engine::SceneLoader::LoadSceneAsync(sceneName, engine::LoadSceneMode::Single);
    while (true) {
        // Tested before the wait, so a load already done reports once and ends without a delay.
        if (operation->IsDone()) {
            if (progress) {
                progress(operation->Progress());
            }
            co_return;
        }
        if (progress) {
            progress(operation->Progress());
        }
        co_await engine::WaitForSeconds{0.01f};
    }
}

}  // namespace Tessel
