/*
 * Turns a scroll view into a pager that glides to the nearest page when a drag ends. Awake has
 * FillChildrenPos store, for each child, the content coordinate that centres it. OnEndDrag picks
 * the closest as _targetPos and sets _isCentering, and Update then moves the content until it is
 * close enough or held by the bounds. The stored positions date from the last FillChildrenPos
 * call, so later changes to the children are not reflected in them.
 */
#include "ui/scroll_page_one.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"

namespace Tessel {

namespace {

// Returns a reference so that Update can change one coordinate in place.
float& Along(engine::Vector3& v, ScrollDir dir) {
    return dir == ScrollDir::Vertical ? v.y : v.x;
}

float Along(engine::Vector2 v, ScrollDir dir) {
    return dir == ScrollDir::Vertical ? v.y : v.x;
}

}  // namespace

void ScrollPageOne::Awake() {
    auto* view = GetComponent<engine::ScrollView>();
    if (!view) {
        engine::Debug::LogError("ScrollRect is null");
        return;
    }
    _scrollView = view;
    _content = view->Content();
    engine::RectTransform* content = _content.Get();
    // Only logged: setup goes on, and FillChildrenPos treats a missing content as having no
    // children and no layout.
    if (!content || !content->GetComponent<engine::ChildrenLayout>()) {
        engine::Debug::LogError("LayoutGroup component is null");
    }
    view->SetMovement(engine::ScrollMovement::Clamped);
    float viewSize = 0;
    if (auto* own = dynamic_cast<engine::RectTransform*>(&GetTransform())) {
        viewSize = Along(own->Size(), Dir);
    }
    FillChildrenPos(viewSize);
}

// Computes the centring coordinate of each child, in child order, so an index into _childrenPos is
// also a child index. Without a layout that fits Dir the list stays empty.
void ScrollPageOne::FillChildrenPos(float viewSize) {
    _childrenPos.clear();
    if (Dir != ScrollDir::Horizontal && Dir != ScrollDir::Vertical) {
        return;
    }
    engine::RectTransform* content = _content.Get();
    auto* list = content ? content->GetComponent<engine::LinearLayout>() : nullptr;
    auto* grid = content ? content->GetComponent<engine::GridLayout>() : nullptr;
    const int count = content ? content->ChildCount() : 0;
    const bool vertical = Dir == ScrollDir::Vertical;
    const engine::RectAxis axis =
        vertical ? engine::RectAxis::Vertical : engine::RectAxis::Horizontal;
    auto size = [&](int i) { return vertical ? GetChildItemHeight(i) : GetChildItemWidth(i); };
    // The content moves up (+y) to bring later children of a column to the centre, and left
    // (-x) for later children of a row.
    const float sign = vertical ? 1.0f : -1.0f;
    if (list && list->LineAxis() == axis) {
        if (count == 0) {
            return;
        }
        // In a row with a view 300 wide, children of 100 and 200 and a spacing of 10, the first
        // position is -(50 - 150) = 100 and the second is 100 - (10 + 100 + 50) = -60. This takes
        // coordinate 0 to mean that the content's start edge lies on the view's.
        float position = sign * (size(0) * 0.5f - viewSize * 0.5f);
        _childrenPos.push_back(position);
        for (int i = 1; i < count; ++i) {
            position += sign * (list->Spacing() + (size(i) * 0.5f + size(i - 1) * 0.5f));
            _childrenPos.push_back(position);
        }
    } else if (grid) {
        const float cell = Along(grid->CellSize(), Dir);
        const float spacing = Along(grid->Spacing(), Dir);
        if (count == 0) {
            return;
        }
        float position = sign * (cell * 0.5f - viewSize * 0.5f);
        _childrenPos.push_back(position);
        for (int i = 1; i < count; ++i) {
            // Each child counts as one further step along Dir, so the positions fit a grid with a
            // single row or column. Cells of 100 with a spacing of 10 lie 110 apart.
            position += sign * (cell + spacing);
            _childrenPos.push_back(position);
        }
    } else if (vertical) {
        engine::Debug::LogError("Vertical ScrollView is using HorizontalLayoutGroup");
    } else {
        engine::Debug::LogError("Horizontal ScrollView is using VerticalLayoutGroup");
    }
}

// Throws for an index outside the content's children, but returns null for a child without a
// rectangle transform; the size getters then count it as 0.
engine::RectTransform* ScrollPageOne::ChildRect(int index) const {
    engine::RectTransform* content = _content.Get();
    const int count = content ? content->ChildCount() : 0;
    if (index < 0 || index >= count) {
        throw engine::IndexOutOfRangeError("ScrollPageOne: child index " + std::to_string(index) +
                                           " is outside the " + std::to_string(count) +
                                           " children of the content");
    }
    return dynamic_cast<engine::RectTransform*>(content->GetChild(index));
}

float ScrollPageOne::GetChildItemWidth(int index) const {
    engine::RectTransform* child = ChildRect(index);
    return child ? child->SizeDelta().x : 0;
}

float ScrollPageOne::GetChildItemHeight(int index) const {
    engine::RectTransform* child = ChildRect(index);
    return child ? child->SizeDelta().y : 0;
}

engine::GameObject* ScrollPageOne::CurCenterChildItem() const {
    engine::RectTransform* content = _content.Get();
    // The index is -1 when no page was found, and it can also be out of range if children were
    // removed after the drag that chose it.
    if (!content || _curCenterChildIndex < 0 || _curCenterChildIndex >= content->ChildCount()) {
        return nullptr;
    }
    return &content->GetChild(_curCenterChildIndex)->GetGameObject();
}

// Linear search for the smallest distance. With no stored positions it returns 0 and sets the
// index to -1, so OnEndDrag then glides towards 0.
float ScrollPageOne::FindClosestChildPos(float currentPos, int& curCenterChildIndex) const {
    curCenterChildIndex = -1;
    float best = std::numeric_limits<float>::infinity();
    float result = 0;
    for (size_t i = 0; i < _childrenPos.size(); ++i) {
        float distance = std::fabs(_childrenPos[i] - currentPos);
        // The strict comparison gives a tie to the lower index: from 20, the positions 100 and -60
        // are both 80 away, and 100 wins if it comes first.
        if (distance < best) {
            best = distance;
            result = _childrenPos[i];
            curCenterChildIndex = static_cast<int>(i);
        }
    }
    return result;
}

void ScrollPageOne::OnBeginDrag(engine::PointerEvent&) {
    // Stops the glide, so that Update does not pull the content away during the drag.
    _isCentering = false;
}

void ScrollPageOne::OnDrag(engine::PointerEvent&) {}

void ScrollPageOne::OnEndDrag(engine::PointerEvent&) {
    engine::RectTransform* content = _content.Get();
    if (!_scrollView.Get() || !content) {
        return;
    }
    engine::Vector3 position = content->LocalPosition();
    _targetPos = FindClosestChildPos(Along(position, Dir), _curCenterChildIndex);
    _isCentering = true;
    // The glide replaces the view's coasting, which would otherwise carry the content past the
    // page once the glide has ended.
    _scrollView->StopMovement();
}

void ScrollPageOne::Update() {
    if (!_isCentering) {
        return;
    }
    engine::RectTransform* content = _content.Get();
    if (!content) {
        _isCentering = false;
        return;
    }
    // The factor is a share of the remaining distance, so the glide slows down as it nears the
    // page. At speed 10 and a frame of 0.02 s it is 0.2: from 100 towards -60 the content moves 32
    // to 68, then 25.6 to 42.4. Such steps only approach the target, hence the tolerance at the
    // end.
    float factor = MoveToCenterSpeed * engine::Time::DeltaTime();
    if (!(factor >= 0)) {
        factor = 0;  // a speed that is not a number does not move the content
    }
    engine::Vector3 position = content->LocalPosition();
    float& coordinate = Along(position, Dir);
    const float shift = engine::Lerp(coordinate, _targetPos, factor) - coordinate;
    coordinate += shift;
    // Must come before AnchoredPosition is read below, so that the bounds are checked for the
    // moved content.
    content->SetLocalPosition(position);

    // A page at either end of a content that cannot move that far stays where the view's bounds
    // hold it; the glide ends there instead of pressing against the bound for ever.
    float reachable = _targetPos;
    float arrived = coordinate;
    if (engine::ScrollView* view = _scrollView.Get();
        view && view->Movement() != engine::ScrollMovement::Unrestricted) {
        engine::Vector2 now = content->AnchoredPosition();
        // The anchored position the content would have at the target, found by adding the distance
        // still to go along Dir.
        engine::Vector2 atTarget = now;
        (Dir == ScrollDir::Vertical ? atTarget.y : atTarget.x) += _targetPos - coordinate;
        // Adding the offsets turns both coordinates into the places where the bounds would hold
        // the content. If that is 0 and the target is 100, a coordinate of 30 gives 30 - 30 and
        // the target 100 - 100; both are 0, so the glide ends.
        arrived += Along(view->OutOfBoundsOffset(now), Dir);
        reachable += Along(view->OutOfBoundsOffset(atTarget), Dir);
    }
    if (std::fabs(arrived - reachable) < kCloseEnough) {
        _isCentering = false;
    }
}

}  // namespace Tessel
