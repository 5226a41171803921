/*
 * Swaps the transform's scale between m_scale and m_oriScale on pointer events.
 */
#include "ui/ui_button_action.h"

#include "engine/core/transform.h"

namespace Tessel {

void UIButtonAction::Start() {
    m_oriScale = GetTransform().LocalScale();
}

void UIButtonAction::setScale(float scale) {
    // Works from the resting scale, so repeated calls do not compound; call it after Start, which
    // records that scale.
    m_scale = m_oriScale * scale;
}

void UIButtonAction::resetScale() {
    GetTransform().SetLocalScale(m_oriScale);
}

void UIButtonAction::OnPointerDown(engine::PointerEvent&) {
    GetTransform().SetLocalScale(m_scale);
}

void UIButtonAction::OnPointerUp(engine::PointerEvent&) {
    GetTransform().SetLocalScale(m_oriScale);
}

void UIButtonAction::OnPointerExit(engine::PointerEvent&) {
    GetTransform().SetLocalScale(m_oriScale);
}

}  // namespace Tessel
