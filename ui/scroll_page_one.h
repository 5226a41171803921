#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "ui/scroll_dir.h"

namespace engine {
class GameObject;
class RectTransform;
class ScrollView;
}  // namespace engine

namespace Tessel {

// Turns the scroll view on its object into a pager: when a drag ends, the content glides until
// the child item nearest to the centre of the view is centred. The centring positions are taken
// once, when the component wakes, from the children's explicit sizes and the content's layout
// (docs/controls.md has the table); children added later are not pages.
class ScrollPageOne : public engine::Behaviour,
                      public engine::DragStartListener,
                      public engine::DragListener,
                      public engine::DragEndListener {
  public:
    // A glide ends this close to its target.
    static constexpr float kCloseEnough = 0.01f;

    ScrollDir Dir = ScrollDir::Horizontal;
    float MoveToCenterSpeed = 10;

    // The content's child at the centred index; null when there is none.
    engine::GameObject* CurCenterChildItem() const;
    // The explicit width or height (size delta) of the content's child at `index`; 0 for a child
    // without a rectangle. Throws engine::IndexOutOfRangeError outside the children.
    float GetChildItemWidth(int index) const;
    float GetChildItemHeight(int index) const;
    // The centring position closest to `currentPos` (ties to the earlier child) and its index in
    // `curCenterChildIndex`; 0 and -1 without positions.
    float FindClosestChildPos(float currentPos, int& curCenterChildIndex) const;

    void OnBeginDrag(engine::PointerEvent& event) override;
    void OnDrag(engine::PointerEvent& event) override;
    void OnEndDrag(engine::PointerEvent& event) override;

    // The content positions that centre each child, in child order.
    const std::vector<float>& ChildrenPos() const { return _childrenPos; }
    bool IsCentering() const { return _isCentering; }
    float TargetPos() const { return _targetPos; }
    int CurCenterChildIndex() const { return _curCenterChildIndex; }

  protected:
    void Awake() override;
    void Update() override;

  private:
    engine::RectTransform* ChildRect(int index) const;
    void FillChildrenPos(float viewSize);

    bool _isCentering = false;
    engine::Ref<engine::ScrollView> _scrollView;
    engine::Ref<engine::RectTransform> _content;
    std::vector<float> _childrenPos;
    float _targetPos = 0;
    int _curCenterChildIndex = -1;
};

}  // namespace Tessel
