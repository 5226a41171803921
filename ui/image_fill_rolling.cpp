/*
 * Fills an image repeatedly: PlayAnim tweens the fill amount, and Update restarts it from empty
 * when full. With proNum at 2 the image fills completely twice, then a last run goes to
 * `targePersent`.
 */
#include "ui/image_fill_rolling.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"

namespace Tessel {

void ImageFillRolling::Start() {
    // Must precede PlayAnim, which does nothing until this is set.
    bStart = true;
    imageCom = GetComponent<engine::Image>();
    PlayAnim();
}

void ImageFillRolling::Update() {
    engine::Image* image = imageCom.Get();
    if (!image || !(image->FillAmount() >= 1 && proNum > 0)) {
        return;
    }
    proNum -= 1;
    if (proNum >= 0) {
        image->SetFillAmount(0);
        PlayAnim();
    }
}

void ImageFillRolling::PlayAnim() {
    if (!bStart || !(duration > 0)) {
        return;
    }
    engine::Image* image = imageCom.Get();
    if (!image) {
        engine::Debug::LogError("ImageFillRolling: '" + GetGameObject().Name() + "' has no image");
        return;
    }
    // Ends the previous tween so that two never drive the same image.
    tweener.Stop();
    engine::Ref<engine::Image> target(image);
    tweener = engine::Tweens::Float([target] { return target.Get()->FillAmount(); },
                                    [target](float value) { target.Get()->SetFillAmount(value); },
                                    proNum != 0 ? 1.0f : targePersent, duration, target);
}

void ImageFillRolling::StopAnim() {
    tweener.Stop();
}

}  // namespace Tessel
