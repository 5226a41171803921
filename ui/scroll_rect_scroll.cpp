/*
 * Runs a timed reveal of list cells as a coroutine that keeps its place in member state. The first
 * enabling checks the layout, measures the view and starts Timer; each pass of Timer waits, shows
 * one cell, scrolls and moves playIndex on. Since playIndex and bStart outlive the routine, a
 * later enabling can start a fresh Timer that carries on from the same cell. m_ended is what keeps
 * a finished, stopped or failed reveal from starting again.
 */
#include "ui/scroll_rect_scroll.h"

#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"

namespace Tessel {

engine::RectTransform* ScrollRectScroll::Content() const {
    engine::ScrollView* view = m_scrollView.Get();
    return view ? view->Content() : nullptr;
}

void ScrollRectScroll::OnEnable() {
    if (m_enabledBefore) {
        // Deactivating the object ended the routine part way; the list goes on from there.
        if (!m_ended && !IsRevealing() && m_scrollView.Get()) {
            m_timer = StartCoroutine(Timer());
        }
        return;
    }
    // Set before the checks below, so an enabling that throws is not tried again: m_scrollView
    // stays empty and later enablings start nothing.
    m_enabledBefore = true;
    auto* view = GetComponent<engine::ScrollView>();
    const std::string& name = GetGameObject().Name();
    if (!view) {
        throw engine::MissingReferenceError("ScrollRectScroll: '" + name + "' has no scroll view");
    }
    engine::RectTransform* content = view->Content();
    const auto* column = content ? content->GetComponent<engine::LinearLayout>() : nullptr;
    if (!column || column->LineAxis() != engine::RectAxis::Vertical) {
        throw engine::MissingReferenceError("ScrollRectScroll: the content of '" + name +
                                            "' has no vertical list layout");
    }
    m_scrollView = view;
    // Counted once, so cells added to the content after this are not revealed.
    contentCellCount = content->ChildCount();
    engine::RectTransform* viewport = view->ViewRect();
    maskHeight = viewport ? viewport->Size().y : 0;
    // Stopped before it ever began: nothing is revealed.
    if (!m_ended) {
        m_timer = StartCoroutine(Timer());
    }
}

engine::Routine ScrollRectScroll::Timer() {
    while (true) {
        if (bStart) {
            bStart = false;
            co_await engine::WaitForSeconds{0};
        } else {
            // A wait that is not a number of seconds would never end.
            co_await engine::WaitForSeconds{std::isfinite(interval) && interval > 0 ? interval : 0};
        }
        // Looked up again after each wait, because the view or its content may have gone in the
        // meantime.
        engine::RectTransform* content = Content();
        // Cells taken away since the start end the reveal as well.
        if (contentCellCount < playIndex || !content || content->ChildCount() < playIndex) {
            m_ended = true;
            co_return;
        }
        // playIndex counts from 1 and children from 0, so playIndex 1 takes child 0.
        engine::Transform* cell = content->GetChild(playIndex - 1);
        engine::Transform* cellContent = cell->Find("CellContent");
        if (!cellContent) {
            m_ended = true;
            throw engine::MissingReferenceError(
                "ScrollRectScroll: cell " + std::to_string(playIndex) + " '" +
                cell->GetGameObject().Name() + "' has no child named \"CellContent\"");
        }
        cellContent->GetGameObject().SetActive(true);
        contentHeight = content->Size().y;
        const auto* cellRect = dynamic_cast<const engine::RectTransform*>(cell);
        const float cellHeight = cellRect ? cellRect->Size().y : 0;
        // Distance from the content's origin down to the cell's lower edge; the y of a cell below
        // the origin is negative, hence the absolute value.
        const float bottom = cellHeight * 0.5f + std::fabs(cell->LocalPosition().y);
        // A content no taller than the view has nowhere to scroll.
        if (bottom > maskHeight && contentHeight > maskHeight) {
            if (engine::ScrollView* view = m_scrollView.Get()) {
                // 1 is the top of the list and 0 its end. With bottom 500, a view of 300 and a
                // content of 1000, the position is 1 - 200/700, about 0.71, which puts the cell's
                // lower edge at the view's lower edge.
                view->SetVerticalNormalizedPosition(1 - (bottom - maskHeight) /
                                                            (contentHeight - maskHeight));
            }
        }
        // Advanced only once the cell is shown, so a routine cut off during its wait leaves
        // playIndex on the next hidden cell.
        ++playIndex;
    }
}

void ScrollRectScroll::ToStopScrollMax() {
    StopCoroutine(m_timer);
    // Also holds when called before the first enabling, which then starts no reveal.
    m_ended = true;
    if (engine::ScrollView* view = m_scrollView.Get()) {
        view->SetVerticalNormalizedPosition(0);
    }
}

void ScrollRectScroll::OnDestroy() {
    StopCoroutine(m_timer);
}

}  // namespace Tessel
