#pragma once

#include <string>

#include "engine/core/component.h"

namespace Tessel {

// On each cell of a recycling list: asks the scripts to fill the cell when the list gives it a
// row. Receives the list's messages "ScrollCellIndex" (the row, an integer) and
// "ScrollCellReturn".
class ScrollIndexCallback : public engine::Behaviour {
  public:
    ScrollIndexCallback();

    // The name under which the scripts know the list.
    const std::string& LuaCallbackCtrl() const { return luaCallbackCtrl; }
    void SetLuaCallbackCtrl(std::string value) { luaCallbackCtrl = std::move(value); }

    // Calls Game.GetCtrlCellDisplay(luaCallbackCtrl, idx, cell); nothing without a list name.
    void ScrollCellIndex(int idx);
    // The cell went back to the list's pool: nothing to do.
    void ScrollCellReturn() {}

  private:
    std::string luaCallbackCtrl;
};

}  // namespace Tessel
