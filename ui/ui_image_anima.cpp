/*
 * Plays a list of sprites on an image, one step per elapsed interval. Load callbacks append to the
 * same list that Update reads, so playback can begin before all frames are in. A generation number
 * ties each completion to the call that requested it.
 */
#include "ui/ui_image_anima.h"

#include <string>

#include "engine/assets/sprite.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/image.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"

namespace Tessel {

void UIImageAnima::InitSpriteList(std::string_view path,
                                  const std::vector<std::string>& assetNames) {
    m_spriteList.clear();
    // Completions of the loads asked for before this call must not land in the new list.
    const std::uint64_t generation = ++m_loadGeneration;
    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        return;
    }
    for (const std::string& name : assetNames) {
        // The callback holds a Ref instead of a bare this, because the component may be gone when
        // the load completes.
        resources->LoadSpriteAsset(
            std::string(path) + name, [self = engine::Ref<UIImageAnima>(this),
                                       generation](const std::shared_ptr<engine::Object>& loaded) {
                UIImageAnima* anima = self.Get();
                if (!anima || anima->m_loadGeneration != generation) {
                    return;
                }
                anima->m_spriteList.push_back(std::dynamic_pointer_cast<engine::Sprite>(loaded));
            });
    }
}

void UIImageAnima::Start() {
    m_image = engine::Ref<engine::Image>(GetGameObject().GetComponent<engine::Image>());
}

void UIImageAnima::Update() {
    // Returning here also keeps m_delta from growing while paused, and m_fps must be positive for
    // the division below.
    if (m_spriteList.empty() || !m_play || m_fps <= 0) {
        return;
    }
    m_delta += engine::Time::DeltaTime();
    const float interval = 1.0f / static_cast<float>(m_fps);
    if (!(m_delta > interval)) {
        return;
    }
    // Keeps the remainder: at 5 fps the interval is 0.2, so 0.25 gathered leaves 0.05 towards the
    // next frame.
    m_delta -= interval;
    // A list refilled shorter since the last frame counts as run through as well.
    if (m_curIdex >= static_cast<int>(m_spriteList.size())) {
        // Without looping the index stays past the end, so replaying the same list needs m_curIdex
        // reset as well as m_play.
        m_play = m_loop;
        if (!m_loop) {
            return;
        }
        m_curIdex = 0;
    }
    engine::Debug::Log("play Anim is  idex -- > " + std::to_string(m_curIdex));
    if (engine::Image* image = m_image.Get()) {
        image->SetSprite(m_spriteList[static_cast<size_t>(m_curIdex)]);
    }
    ++m_curIdex;
}

}  // namespace Tessel
