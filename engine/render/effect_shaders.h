#pragma once

#include <string_view>

namespace engine {

// Shaders every backend provides for image effects, by name; the names and the parameters they
// read are the contract (docs/rendering.md).
//
// The blur: pass 0 draws a smaller copy of its source, each target pixel the mean of the source
// pixels it covers; passes 1 (vertical) and 2 (horizontal) are the two steps of a separable
// seven-tap blur whose taps lie "_DownSampleValue" source texels apart.
inline constexpr std::string_view kBlurShaderName = "Effects/SeparableBlur";
inline constexpr std::string_view kBlurSpreadName = "_DownSampleValue";
inline constexpr int kBlurDownsamplePass = 0;
inline constexpr int kBlurVerticalPass = 1;
inline constexpr int kBlurHorizontalPass = 2;

// The dead/alive look of a UI graphic: the default UI pass, whose colour is then mixed toward its
// own grey (luma) as "_Power" falls from 2 (full colour, also when unset) to 0 (grey).
inline constexpr std::string_view kDeadAliveShaderName = "UI/DeadAlive";
inline constexpr std::string_view kDeadAlivePowerName = "_Power";

}  // namespace engine
