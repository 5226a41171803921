/*
 * Moves engine values between JSON and C++ and turns bad input into a FormatError. Text is parsed
 * under a depth limit; typed members are then picked out of objects, and arrays become vectors,
 * colours or rectangles. The array readers share one check of length, element type and float
 * range, and the member readers share one lookup in which an absent key means the fallback.
 * Nothing is kept between calls.
 */
#include "engine/assets/json_values.h"

#include <cmath>
#include <limits>

#include "engine/core/errors.h"

namespace engine {
namespace {

std::string Quote(std::string_view key) {
    return "'" + std::string(key) + "'";
}

template <size_t N>
std::array<float, N> ReadNumbers(const Json& value, std::string_view key, const char* shape) {
    if (!value.is_array() || value.size() != N) {
        throw FormatError(Quote(key) + " must be " + shape);
    }
    std::array<float, N> numbers{};
    for (size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) {
            throw FormatError(Quote(key) + " must be " + shape);
        }
        double number = value[i].get<double>();
        // Tested as double, because converting a value beyond float's range is undefined: 1e39 is
        // refused here. NaN fails every comparison with the limit, so isfinite has to catch it.
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
            throw FormatError(Quote(key) + " holds a number out of range");
        }
        numbers[i] = static_cast<float>(number);
    }
    return numbers;
}

// Points into `object`, so the result is good only while that stays unchanged. A value that is no
// object counts as having no members, while a member holding null counts as present and then fails
// the callers' type checks.
const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

Json ParseJson(std::string_view text, std::string_view what) {
    try {
        // Runs during parsing, so a document nested too deeply is dropped midway instead of being
        // built whole. Returning true keeps the value.
        return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxJsonDepth) {
                throw FormatError("the JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                                  " levels");
            }
            return true;
        });
    } catch (const FormatError& error) {
        // Thrown again to put `what` in front: "template 'panel': the JSON nests deeper than 128
        // levels".
        throw FormatError(std::string(what) + ": " + error.what());
    } catch (const Json::exception& error) {
        throw FormatError(std::string(what) + " is not valid JSON: " + error.what());
    }
}

Vector2 ReadVector2(const Json& value, std::string_view key) {
    auto n = ReadNumbers<2>(value, key, "[x, y]");
    return {n[0], n[1]};
}

Vector3 ReadVector3(const Json& value, std::string_view key) {
    auto n = ReadNumbers<3>(value, key, "[x, y, z]");
    return {n[0], n[1], n[2]};
}

Vector4 ReadVector4(const Json& value, std::string_view key) {
    auto n = ReadNumbers<4>(value, key, "[x, y, z, w]");
    return {n[0], n[1], n[2], n[3]};
}

Quaternion ReadQuaternion(const Json& value, std::string_view key) {
    auto n = ReadNumbers<4>(value, key, "a quaternion [x, y, z, w]");
    Quaternion q{n[0], n[1], n[2], n[3]};
    // Only four exact zeros are refused; other lengths pass without being normalised, so [0, 0, 0,
    // 2] is accepted as it is.
    if (q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0) {
        throw FormatError(Quote(key) + " is the zero quaternion, which is no rotation");
    }
    return q;
}

Color ReadColor(const Json& value, std::string_view key) {
    // Channels outside 0..1 are accepted here, so 1.5 passes.
    auto n = ReadNumbers<4>(value, key, "a colour [r, g, b, a]");
    return {n[0], n[1], n[2], n[3]};
}

Rect ReadRect(const Json& value, std::string_view key) {
    auto n = ReadNumbers<4>(value, key, "a rectangle [x, y, width, height]");
    // A size of zero and a negative position pass.
    if (n[2] < 0 || n[3] < 0) {
        throw FormatError(Quote(key) + " has a negative size");
    }
    return {n[0], n[1], n[2], n[3]};
}

// Each overload writes its components in the order the matching reader takes them; the two must
// change together.
Json ToJson(Vector2 value) {
    return Json::array({value.x, value.y});
}
Json ToJson(Vector3 value) {
    return Json::array({value.x, value.y, value.z});
}
Json ToJson(Vector4 value) {
    return Json::array({value.x, value.y, value.z, value.w});
}
Json ToJson(Quaternion value) {
    return Json::array({value.x, value.y, value.z, value.w});
}
Json ToJson(Color value) {
    return Json::array({value.r, value.g, value.b, value.a});
}
Json ToJson(Rect value) {
    return Json::array({value.x, value.y, value.width, value.height});
}

bool ReadBool(const Json& object, std::string_view key, bool fallback) {
    const Json* value = Member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        throw FormatError(Quote(key) + " must be true or false");
    }
    return value->get<bool>();
}

int ReadInt(const Json& object, std::string_view key, int fallback) {
    const Json* value = Member(object, key);
    if (!value) {
        return fallback;
    }
    // 3.0 is stored as a floating-point number and is refused.
    if (!value->is_number_integer()) {
        throw FormatError(Quote(key) + " must be a whole number");
    }
    auto number = value->get<long long>();
    // Checked as unsigned first: 18446744073709551615 read as long long becomes -1, which the
    // range test below would accept.
    if (value->is_number_unsigned() &&
        value->get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
        throw FormatError(Quote(key) + " is out of range");
    }
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw FormatError(Quote(key) + " is out of range");
    }
    return static_cast<int>(number);
}

float ReadFloat(const Json& object, std::string_view key, float fallback) {
    const Json* value = Member(object, key);
    if (!value) {
        return fallback;
    }
    // Whole numbers count too, so 2 reads as 2.0.
    if (!value->is_number()) {
        throw FormatError(Quote(key) + " must be a number");
    }
    double number = value->get<double>();
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        throw FormatError(Quote(key) + " is out of range");
    }
    return static_cast<float>(number);
}

std::string ReadString(const Json& object, std::string_view key, std::string fallback) {
    const Json* value = Member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        throw FormatError(Quote(key) + " must be a string");
    }
    return value->get<std::string>();
}

// The member readers treat a non-object as one whose keys are all absent, so without this check a
// wrong value would silently read as fallbacks.
void RequireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw FormatError(std::string(what) + " must be a JSON object");
    }
}

}  // namespace engine
