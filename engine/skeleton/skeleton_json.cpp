/*
 * Reads typed values out of JSON objects and throws a FormatError that names the place when a
 * value does not fit. A Place is never changed; each step down the description makes a longer one,
 * and Error puts its text before the problem. Missing keys give a fallback or an empty container,
 * except in RequireName, which insists on a value.
 */
#include "engine/skeleton/skeleton_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::skeleton_json {

// The separator appears only after existing text: "atlas" gives "atlas: regions[2]", while an
// empty place gives "regions[2]".
Place Place::Index(std::string_view list, size_t index) const {
    return Place((m_text.empty() ? "" : m_text + ": ") + std::string(list) + "[" +
                 std::to_string(index) + "]");
}

Place Place::Key(std::string_view key) const {
    return Place((m_text.empty() ? "" : m_text + ": ") + "'" + std::string(key) + "'");
}

// Joined with a space and no colon, because the name belongs to the entry already described and is
// not a step deeper.
Place Place::Named(std::string_view name) const {
    return Place(m_text + " '" + std::string(name) + "'");
}

FormatError Place::Error(const std::string& problem) const {
    return FormatError(m_text.empty() ? problem : m_text + ": " + problem);
}

// Rejects extra keys but does not ask for the listed ones to be present. A misspelt optional key
// is thus reported instead of quietly reading as its fallback.
void RequireKeys(const Json& json, const Place& place,
                 std::initializer_list<std::string_view> keys) {
    if (!json.is_object()) {
        throw place.Error("must be a JSON object");
    }
    for (const auto& [key, value] : json.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            throw place.Error("unknown key '" + key + "'");
        }
    }
}

const Json& RequireArray(const Json& json, std::string_view key, const Place& place) {
    // Static because a reference to it is returned. Otherwise the result refers into `json` and
    // lives no longer than that.
    static const Json kEmpty = Json::array();
    auto found = json.find(key);
    if (found == json.end()) {
        return kEmpty;
    }
    if (!found->is_array()) {
        throw place.Error("'" + std::string(key) + "' must be a list");
    }
    return *found;
}

const Json& OptionalObject(const Json& json, std::string_view key, const Place& place) {
    static const Json kEmpty = Json::object();
    auto found = json.find(key);
    if (found == json.end()) {
        return kEmpty;
    }
    if (!found->is_object()) {
        throw place.Error("'" + std::string(key) + "' must be an object of named entries");
    }
    return *found;
}

std::string RequireName(const Json& json, std::string_view key, const Place& place) {
    auto found = json.find(key);
    if (found == json.end() || !found->is_string() || found->get<std::string>().empty()) {
        throw place.Error("needs a non-empty string '" + std::string(key) + "'");
    }
    return found->get<std::string>();
}

std::string OptionalString(const Json& json, std::string_view key, const Place& place,
                           std::string fallback) {
    auto found = json.find(key);
    if (found == json.end()) {
        return fallback;
    }
    // Null differs from an absent key: it gives an empty string even when the fallback is not
    // empty.
    if (found->is_null()) {
        return {};
    }
    if (!found->is_string()) {
        throw place.Error("'" + std::string(key) + "' must be a string");
    }
    return found->get<std::string>();
}

float ReadNumber(const Json& json, std::string_view key, const Place& place, float fallback) {
    auto found = json.find(key);
    if (found == json.end()) {
        return fallback;
    }
    if (!found->is_number()) {
        throw place.Error("'" + std::string(key) + "' must be a number");
    }
    // Read as a double so that the range is checked before narrowing. A value such as 1e39 is
    // refused here because a float cannot hold it.
    double value = found->get<double>();
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max()) {
        throw place.Error("'" + std::string(key) + "' must be a finite number");
    }
    return static_cast<float>(value);
}

// The fallback is returned unchecked, so a caller can pass -1 to recognise a missing key.
int ReadIndex(const Json& json, std::string_view key, const Place& place, int fallback) {
    auto found = json.find(key);
    if (found == json.end()) {
        return fallback;
    }
    // Unsigned values are compared as unsigned, since one above the signed 64-bit range could read
    // as negative. A number stored as floating point, such as 2.0, is refused too.
    if (!found->is_number_integer() ||
        (found->is_number_unsigned()
             ? found->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<int>::max()}
             : (found->get<std::int64_t>() < 0 ||
                found->get<std::int64_t>() > std::numeric_limits<int>::max()))) {
        throw place.Error("'" + std::string(key) + "' must be a whole number from 0");
    }
    // The value is now known to lie within int, so neither conversion can change it.
    return static_cast<int>(found->get<std::int64_t>());
}

}  // namespace engine::skeleton_json
