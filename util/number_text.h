#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tessel {

// A number in the general decimal format that counters and frame-rate displays show: rounded to
// `significantDigits` significant digits (clamped to 1..17), fixed notation while the decimal
// exponent lies from -5 up to `significantDigits` - 1, otherwise exponent notation with an
// upper-case "E", a sign and at least two digits ("1E+07", "1.234568E+08", "1E-05"). Trailing
// zeros of the fraction are dropped. Zero of either sign is "0"; NaN is "NaN" and the
// infinities are "Infinity" and "-Infinity". A float passed here keeps its exact value, so its
// digits are those of the float itself.
std::string GeneralNumberText(double value, int significantDigits = 7);

// A text that holds a plain decimal number, as the displays above write them: surrounding white
// space, an optional sign, digits with an optional point and an optional exponent ("12",
// "-3.5", " 1E+07 "). Anything else, and a number that is not finite as a float (too large,
// "inf", "nan"), gives nothing.
std::optional<float> ParsePlainNumber(std::string_view text);

}  // namespace Tessel
