#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class RectTransform;
class ScrollView;
}  // namespace engine

namespace Tessel {

// Reveals the cells of the vertical list in the scroll view on its object one by one, every
// `interval` seconds, activating each cell's child "CellContent" and scrolling so that the newest
// revealed cell stays in view. The content must carry a column layout.
class ScrollRectScroll : public engine::Behaviour {
  public:
    float interval = 0.5f;

    // Ends the reveal where it is and scrolls to the end of the list; cells not yet revealed
    // stay hidden.
    void ToStopScrollMax();
    // The reveal routine. A cell without "CellContent" ends it with an
    // engine::MissingReferenceError.
    engine::Routine Timer();

    // The 1-based number of the next cell to reveal.
    int PlayIndex() const { return playIndex; }
    bool IsRevealing() const { return m_timer && !m_timer.IsDone(); }

  protected:
    // The first enabling starts the reveal; throws engine::MissingReferenceError without a
    // scroll view, a content or a column layout on it. An enabling after the object was
    // deactivated mid-reveal goes on with the next cell.
    void OnEnable() override;
    void OnDestroy() override;

  private:
    engine::RectTransform* Content() const;

    int contentCellCount = 0;
    bool bStart = true;
    int playIndex = 1;
    float contentHeight = 0;
    float maskHeight = 0;
    engine::Coroutine m_timer;
    engine::Ref<engine::ScrollView> m_scrollView;
    bool m_enabledBefore = false;
    // The reveal came to its end: every cell shown, stopped, or failed.
    bool m_ended = false;
};

}  // namespace Tessel
