/*
 * Runs a timed notice from Start, with one coroutine waiting to destroy the object and another
 * waiting to fade its children. With `times` at 2 the rise ends after 1 second, the fade runs from
 * 1 to 1.8, and the object goes at 2.
 */
#include "ui/timing_to_stop.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace Tessel {

void TimingToStop::Start() {
    m_destroyRoutine = StartCoroutine(DestroyAfterTimes());
    if (!showUpAnim) {
        return;
    }
    engine::Transform& transform = GetTransform();
    engine::Tweens::LocalY(transform, transform.LocalPosition().y + kRise, times - 1);
    if (showGradualChange) {
        m_fadeRoutine = StartCoroutine(FadeChildren());
    }
}

void TimingToStop::OnDestroy() {
    if (m_destroyRoutine) {
        StopCoroutine(m_destroyRoutine);
    }
}

engine::Routine TimingToStop::DestroyAfterTimes() {
    co_await engine::WaitForSeconds{times};
    engine::Object::Destroy(&GetGameObject());
    // Emptied once the wait is over, so an OnDestroy that comes later has nothing to stop.
    m_destroyRoutine = {};
}

engine::Routine TimingToStop::FadeChildren() {
    co_await engine::WaitForSeconds{times - 1};
    // Cleared before the tweens begin, so Fading() covers the wait alone.
    m_fadeRoutine = {};
    engine::Transform& transform = GetTransform();
    for (int i = 0; i < transform.ChildCount(); ++i) {
        engine::GameObject& child = transform.GetChild(i)->GetGameObject();
        if (auto* image = child.GetComponent<engine::Image>()) {
            engine::Tweens::Alpha(*image, 0, kFadeSeconds);
        } else if (auto* text = child.GetComponent<engine::Text>()) {
            engine::Tweens::Alpha(*text, 0, kFadeSeconds);
        }
    }
}

}  // namespace Tessel
