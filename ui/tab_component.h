#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "lua/function.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

namespace Tessel {

// A tab group over the buttons among the children of its object: a click on one shows the
// `SelectName` child of that button and the `NormalName` child of every other, and hides the
// opposites; script functions added with AddTabClick then hear the position of the clicked tab.
class TabComponent : public engine::Behaviour {
  public:
    std::string SelectName = "BtnSelect";
    std::string NormalName = "BtnNormal";
    bool IsInitWhenAwake = true;

    // Only while the tab list is empty: lists the children's buttons in child order and adds
    // to each a click listener that highlights it.
    void InitChild();
    // Empties the tab list; the listeners stay on the buttons.
    void CloseTabList();
    // Adds to each listed button a listener calling `luafunc` with the button's position. Each
    // call adds one more set; nil adds nothing.
    void AddTabClick(lua::Function luafunc);
    // Highlights the tab at `index` and shows the others as normal; an index outside the list
    // shows every tab as normal. Throws engine::MissingReferenceError, changing nothing, when a
    // listed button lacks either child.
    void OnTabClick(int index);
    // Shows the `SelectName` child of `btn` when `isSelect`, else its `NormalName` child, and
    // hides the other. Throws engine::ArgumentError for no object and
    // engine::MissingReferenceError, changing nothing, when either child is missing.
    void SetSelect(engine::GameObject* btn, bool isSelect);

    const std::vector<engine::Ref<engine::Button>>& TabList() const { return m_tabList; }

  protected:
    void Awake() override;

  private:
    struct Highlight {
        engine::GameObject* select;
        engine::GameObject* normal;
    };
    Highlight FindHighlight(engine::GameObject& btn) const;

    std::vector<engine::Ref<engine::Button>> m_tabList;
};

}  // namespace Tessel
