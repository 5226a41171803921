/*
 * Maps asset types to their class names and back, and the numbers stored in bundle files to types.
 * All three lookups scan one table, and names must match exactly, including case.
 */
#include "engine/assets/asset_type.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// A new type needs a row here and a larger array size. Raising the size without adding the row
// would leave an entry with type 0 and an empty name, and code 0 would then be accepted.
constexpr std::array<std::pair<AssetType, std::string_view>, 13> kNames{{
    {AssetType::Text, "TextAsset"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::Shader, "Shader"},
    {AssetType::Material, "Material"},
    {AssetType::AnimatorController, "AnimatorController"},
    {AssetType::ObjectTemplate, "ObjectTemplate"},
    {AssetType::Scene, "SceneAsset"},
    {AssetType::Manifest, "AssetBundleManifest"},
    {AssetType::Data, "DataAsset"},
    {AssetType::Font, "Font"},
    {AssetType::SkeletonAsset, "SkeletonAsset"},
    {AssetType::CharacterModel, "CharacterModel"},
}};

}  // namespace

std::string_view AssetTypeName(AssetType type) {
    for (const auto& [known, name] : kNames) {
        if (known == type) {
            return name;
        }
    }
    return "unknown";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
    for (const auto& [type, known] : kNames) {
        if (known == name) {
            return type;
        }
    }
    return std::nullopt;
}

// Gives a type only for a number in the table: 3 gives Sprite, 14 gives nothing.
std::optional<AssetType> AssetTypeFromCode(std::uint16_t code) {
    for (const auto& [type, name] : kNames) {
        if (static_cast<std::uint16_t>(type) == code) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace engine
