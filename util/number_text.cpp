/*
 * Turns numbers into short display text and reads such text back as a float. The two directions
 * share no state, and both rest on the <charconv> functions, which ignore the locale, so a decimal
 * comma in the user's settings does not change the result. Reading trims the text, checks its
 * shape by hand and only then converts it.
 */
#include "util/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Tessel {
namespace {

// A fixed set is tested because std::isspace depends on the locale and is undefined for negative
// char values.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, a point and an exponent only: from_chars alone would also take "inf" and "nan".
bool LooksPlain(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" fail.
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // Refuses "1E" and "1E+", where the exponent has no digits.
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

std::string GeneralNumberText(double value, int significantDigits) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Negative zero also equals 0, so it loses the sign that to_chars would write.
    if (value == 0) {
        return "0";
    }
    // 17 digits with a sign, a point and a three-digit exponent fit in 32.
    std::array<char, 32> buffer{};
    // With 7 digits, 1234567.8 gives "1234568", while 12345678 needs an exponent and gives
    // "1.234568e+07".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      std::chars_format::general, std::clamp(significantDigits, 1, 17));
    std::string text(buffer.data(), result.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

std::optional<float> ParsePlainNumber(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    // from_chars accepts no leading plus, so it is removed here; the check inside keeps "+-5" from
    // being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (!LooksPlain(text)) {
        return std::nullopt;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0;
    std::from_chars_result read = std::from_chars(first, last, value);
    // from_chars reports too large and too small alike, so a second pass as a double tells them
    // apart: "1e-60" becomes 0, while "1e60" turns into infinity in the cast and is refused by the
    // isfinite test.
    if (read.ec == std::errc::result_out_of_range) {
        // Too small for a float reads as zero, the way the conversion from a double rounds it;
        // too large stays an error below.
        double wide = 0;
        read = std::from_chars(first, last, wide);
        value = static_cast<float>(wide);
    }
    if (read.ec != std::errc{} || read.ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace Tessel
