#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

// The JSON model of asset descriptions and component settings; objects keep their key order.
using Json = nlohmann::ordered_json;

// JSON from outside (bundles, files) nests at most this deep, so nothing recursive over it can
// run out of stack.
constexpr int kMaxJsonDepth = 128;

// Parses `text`; a syntax error or nesting beyond kMaxJsonDepth is a FormatError that starts
// with `what` ("template 'panel'").
Json ParseJson(std::string_view text, std::string_view what);

// Conversions of engine values to and from JSON arrays ([x, y], [x, y, z], [x, y, z, w],
// [r, g, b, a], [x, y, width, height]). A value of another shape is a FormatError naming `key`.
Vector2 ReadVector2(const Json& value, std::string_view key);
Vector3 ReadVector3(const Json& value, std::string_view key);
Vector4 ReadVector4(const Json& value, std::string_view key);
Quaternion ReadQuaternion(const Json& value, std::string_view key);
Color ReadColor(const Json& value, std::string_view key);
Rect ReadRect(const Json& value, std::string_view key);
Json ToJson(Vector2 value);
Json ToJson(Vector3 value);
Json ToJson(Vector4 value);
Json ToJson(Quaternion value);
Json ToJson(Color value);
Json ToJson(Rect value);

// Typed members of a JSON object: the value of `key`, or `fallback` when the key is absent. A
// present value of the wrong type is a FormatError naming the key.
bool ReadBool(const Json& object, std::string_view key, bool fallback);
int ReadInt(const Json& object, std::string_view key, int fallback);
float ReadFloat(const Json& object, std::string_view key, float fallback);
std::string ReadString(const Json& object, std::string_view key, std::string fallback = {});
// Throws FormatError unless `value` is a JSON object; `what` names it.
void RequireObject(const Json& value, std::string_view what);

}  // namespace engine
