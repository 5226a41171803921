#pragma once

// Reading helpers shared by the skeleton and atlas readers. Internal to engine/skeleton.

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/assets/json_values.h"
#include "engine/core/errors.h"

namespace engine::skeleton_json {

// Where in the description a value sits, for error messages: "bones[2] 'arm'".
class Place {
  public:
    explicit Place(std::string text) : m_text(std::move(text)) {}

    Place Index(std::string_view list, size_t index) const;
    Place Key(std::string_view key) const;
    Place Named(std::string_view name) const;
    FormatError Error(const std::string& problem) const;
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

// Throws unless `json` is an object whose keys are all among `keys`.
void RequireKeys(const Json& json, const Place& place,
                 std::initializer_list<std::string_view> keys);
// The array under `key`; an absent key reads as an empty array.
const Json& RequireArray(const Json& json, std::string_view key, const Place& place);
// An object of named entries under `key`; absent reads as empty.
const Json& OptionalObject(const Json& json, std::string_view key, const Place& place);
// A non-empty string.
std::string RequireName(const Json& json, std::string_view key, const Place& place);
// A string, or `fallback` when absent; null reads as empty.
std::string OptionalString(const Json& json, std::string_view key, const Place& place,
                           std::string fallback = {});
// A finite number, or `fallback` when absent.
float ReadNumber(const Json& json, std::string_view key, const Place& place, float fallback);
// A whole number from 0 to 2^31 - 1, or `fallback` when absent.
int ReadIndex(const Json& json, std::string_view key, const Place& place, int fallback);

}  // namespace engine::skeleton_json
