#include "engine/core/component.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {

void RegisterUiBindings(lua::State& state) {
    lua::Class<UIRatioScale>(state, "UIRatioScale")
        .Base<engine::Behaviour>()
        .Function("GetFillScale", &UIRatioScale::GetFillScale)
        .Field("adaptX", &UIRatioScale::adaptX)
        .Field("adaptY", &UIRatioScale::adaptY)
        .Field("adaptWidthToHeight", &UIRatioScale::adaptWidthToHeight)
        .Field("adaptHeightToWidth", &UIRatioScale::adaptHeightToWidth);
}

}  // namespace Tessel
