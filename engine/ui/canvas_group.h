#pragma once

#include "engine/core/component.h"

namespace engine {

class GameObject;

// Fades and locks a UI subtree as a whole. What an object gets is the product of the alphas and
// the conjunction of the flags of every enabled group on it and its ancestors, up to and
// including the first object whose groups ignore parent groups.
class CanvasGroup : public Behaviour {
  public:
    float Alpha() const { return m_alpha; }
    // Clamped to 0..1.
    void SetAlpha(float alpha);
    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool interactable) { m_interactable = interactable; }
    bool BlocksHitTests() const { return m_blocksHitTests; }
    void SetBlocksHitTests(bool blocks) { m_blocksHitTests = blocks; }
    bool IgnoreParentGroups() const { return m_ignoreParentGroups; }
    void SetIgnoreParentGroups(bool ignore) { m_ignoreParentGroups = ignore; }

  private:
    float m_alpha = 1;
    bool m_interactable = true;
    bool m_blocksHitTests = true;
    bool m_ignoreParentGroups = false;
};

struct CanvasGroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksHitTests = true;
};

// What the canvas groups on `object` and above it make of it (see CanvasGroup).
CanvasGroupState EffectiveCanvasGroupState(const GameObject& object);

}  // namespace engine
