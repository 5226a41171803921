/*
 * Keeps a list of the child buttons and switches two children of each, one for the selected look
 * and one for the normal look. Awake fills the list through InitChild unless IsInitWhenAwake is
 * off, when a caller has to run InitChild itself. A click goes from the button's listener to
 * OnTabClick, which works by position in m_tabList, the state these methods share.
 */
#include "ui/tab_component.h"

#include <utility>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/selectable.h"

namespace Tessel {

void TabComponent::Awake() {
    if (IsInitWhenAwake) {
        InitChild();
    }
}

void TabComponent::InitChild() {
    if (!m_tabList.empty()) {
        return;
    }
    engine::Transform& own = GetTransform();
    // The listeners outlive a destroyed tab group on the buttons, so they hold it weakly.
    engine::Ref<TabComponent> self(this);
    for (int i = 0; i < own.ChildCount(); ++i) {
        auto* button = own.GetChild(i)->GetGameObject().GetComponent<engine::Button>();
        if (!button) {
            continue;
        }
        // Counts the buttons listed so far, not the children: for the children button, label,
        // button the second button gets position 1.
        const int position = static_cast<int>(m_tabList.size());
        m_tabList.emplace_back(button);
        button->onClick.AddListener([self, position] {
            if (TabComponent* tabs = self.Get()) {
                tabs->OnTabClick(position);
            }
        });
    }
}

void TabComponent::CloseTabList() {
    m_tabList.clear();
}

void TabComponent::AddTabClick(lua::Function luafunc) {
    if (!luafunc) {
        return;
    }
    // Reaches just the buttons listed by now, so InitChild has to come first. A destroyed button
    // is skipped but keeps its place, so the positions after it do not shift.
    for (size_t p = 0; p < m_tabList.size(); ++p) {
        if (engine::Button* button = m_tabList[p].Get()) {
            button->onClick.AddListener(
                [luafunc, position = static_cast<int>(p)] { luafunc.Call(position); });
        }
    }
}

TabComponent::Highlight TabComponent::FindHighlight(engine::GameObject& btn) const {
    engine::Transform* select = btn.GetTransform().ChildNamed(SelectName);
    engine::Transform* normal = btn.GetTransform().ChildNamed(NormalName);
    // With both children missing, the message names SelectName.
    if (!select || !normal) {
        throw engine::MissingReferenceError("TabComponent: the tab '" + btn.Name() +
                                            "' has no child named '" +
                                            (select ? NormalName : SelectName) + "'");
    }
    return {&select->GetGameObject(), &normal->GetGameObject()};
}

void TabComponent::OnTabClick(int index) {
    // Every tab is looked at before any changes, so a broken one leaves the group as it was.
    std::vector<std::pair<Highlight, bool>> changes;
    for (size_t p = 0; p < m_tabList.size(); ++p) {
        if (engine::Button* button = m_tabList[p].Get()) {
            changes.emplace_back(FindHighlight(button->GetGameObject()),
                                 static_cast<int>(p) == index);
        }
    }
    // With three tabs and index 1, tab 1 shows its select child and tabs 0 and 2 their normal one.
    for (const auto& [highlight, selected] : changes) {
        highlight.select->SetActive(selected);
        highlight.normal->SetActive(!selected);
    }
}

void TabComponent::SetSelect(engine::GameObject* btn, bool isSelect) {
    if (!btn) {
        throw engine::ArgumentError("TabComponent.SetSelect: no tab object");
    }
    Highlight highlight = FindHighlight(*btn);
    highlight.select->SetActive(isSelect);
    highlight.normal->SetActive(!isSelect);
}

}  // namespace Tessel
