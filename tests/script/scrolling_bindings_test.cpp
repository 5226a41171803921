// Scroll views as scripts reach them: their settings, normalized positions, listeners and the
// out-of-bounds offset. The checks are Lua.
#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "tests/script/lua_checks_fixture.h"

namespace {

// Inherits the Lua helpers check and near, through which the script reports its own results.
class ScrollingBindings : public tessel_test::LuaChecksTest {
  protected:
    // The screen size is fixed so that the canvas has the same dimensions wherever the test runs.
    ScrollingBindings() : LuaChecksTest("scrolling") { engine::Screen::SetResolution(400, 400); }
};

// Drives a single scroll view from one script, in which later steps rely on the position that
// earlier ones left behind.
TEST_F(ScrollingBindings, AScriptScrollsAViewAndHearsItMove) {
    // The content is 600 high in a view of 200, which leaves 400 of travel, from -400 to 0.
    // Position 0.5 is therefore -400 + 0.5 * 400 = -200. The listener is removed by the id it was
    // given, so the later move to 1 must leave heard at one entry. That move also puts the content
    // at one end of its travel: 50 further is out of bounds, while 200 the other way stays inside.
    // Only the size of the offset is checked, hence math.abs.
    Lua(R"lua(
        local canvasObject = GameObject.New("Canvas")
        canvasObject:AddComponent("Canvas")
        local function ui(name, parent, x, y, width, height)
            local object = GameObject.New(name)
            local rect = object:AddComponent("RectTransform")
            rect:SetParent(parent, false)
            rect:SetAnchors(Vector2.zero, Vector2.zero)
            rect.pivot = Vector2.zero
            rect.sizeDelta = Vector2(width, height)
            rect.anchoredPosition = Vector2(x, y)
            return object, rect
        end
        local viewObject = ui("View", canvasObject.transform, 100, 100, 200, 200)
        view = viewObject:AddComponent("ScrollView")
        local _, content = ui("Content", viewObject.transform, 0, -400, 200, 600)
        view.content = content
        view.horizontal = false
        check(view.content == content and view.vertical and not view.horizontal, "its parts")
        view.movementType = ScrollMovement.Clamped
        check(view.movementType == ScrollMovement.Clamped, "clamped")

        heard = {}
        local id = view:AddValueListener(function(position) heard[#heard + 1] = position.y end)
        view.verticalNormalizedPosition = 0.5
        check(near(view.verticalNormalizedPosition, 0.5), "half way: " ..
              view.verticalNormalizedPosition)
        check(near(content.anchoredPosition.y, -200), "the content moved to " ..
              content.anchoredPosition.y)
        check(#heard == 1 and near(heard[1], 0.5), "the listener heard it")
        view:RemoveValueListener(id)
        view.verticalNormalizedPosition = 1
        check(#heard == 1, "and no more once removed")

        -- 50 units past the top: the content must come down 50 to be back in bounds.
        local offset = view:OutOfBoundsOffset(Vector2(0, 50))
        check(near(math.abs(offset.y), 50), "out of bounds by " .. offset.y)
        check(near(view:OutOfBoundsOffset(Vector2(0, -200)).y, 0), "inside")
        view.velocity = Vector2(0, 300)
        view:StopMovement()
        check(view.velocity == Vector2.zero, "stopped")
    )lua");
}

}  // namespace
