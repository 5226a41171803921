#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;
class TextAsset;
class Texture2D;
class Sprite;
class Shader;
class Material;
class AnimatorController;
class ObjectTemplate;
class SceneAsset;
class AssetBundleManifest;
class DataAsset;
class Font;
class CharacterModel;
class SkeletonAsset;

// The kinds of asset a bundle holds. The numbers are written into bundle files: never renumber.
enum class AssetType : std::uint16_t {
    Text = 1,
    Texture2D = 2,
    Sprite = 3,
    Shader = 4,
    Material = 5,
    AnimatorController = 6,
    ObjectTemplate = 7,
    Scene = 8,
    Manifest = 9,
    Data = 10,
    Font = 11,
    SkeletonAsset = 12,
    CharacterModel = 13,
};

// The class name of the type ("TextAsset", "Texture2D", "SceneAsset", ...), as templates name it.
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);
std::optional<AssetType> AssetTypeFromCode(std::uint16_t code);

template <class T>
struct AssetTypeOf;
template <>
struct AssetTypeOf<TextAsset> {
    static constexpr AssetType value = AssetType::Text;
};
template <>
struct AssetTypeOf<Texture2D> {
    static constexpr AssetType value = AssetType::Texture2D;
};
template <>
struct AssetTypeOf<Sprite> {
    static constexpr AssetType value = AssetType::Sprite;
};
template <>
struct AssetTypeOf<Shader> {
    static constexpr AssetType value = AssetType::Shader;
};
template <>
struct AssetTypeOf<Material> {
    static constexpr AssetType value = AssetType::Material;
};
template <>
struct AssetTypeOf<AnimatorController> {
    static constexpr AssetType value = AssetType::AnimatorController;
};
template <>
struct AssetTypeOf<ObjectTemplate> {
    static constexpr AssetType value = AssetType::ObjectTemplate;
};
template <>
struct AssetTypeOf<SceneAsset> {
    static constexpr AssetType value = AssetType::Scene;
};
template <>
struct AssetTypeOf<AssetBundleManifest> {
    static constexpr AssetType value = AssetType::Manifest;
};
template <>
struct AssetTypeOf<DataAsset> {
    static constexpr AssetType value = AssetType::Data;
};
template <>
struct AssetTypeOf<Font> {
    static constexpr AssetType value = AssetType::Font;
};
template <>
struct AssetTypeOf<SkeletonAsset> {
    static constexpr AssetType value = AssetType::SkeletonAsset;
};
template <>
struct AssetTypeOf<CharacterModel> {
    static constexpr AssetType value = AssetType::CharacterModel;
};

// Supplies the assets a description refers to by name and type; null when there is none.
using AssetResolver = std::function<std::shared_ptr<Object>(std::string_view name, AssetType type)>;

// The type a typed load asks for; `Object` asks for any.
template <class T>
constexpr std::optional<AssetType> AssetTypeFilter() {
    if constexpr (std::is_same_v<T, Object>) {
        return std::nullopt;
    } else {
        return AssetTypeOf<T>::value;
    }
}

}  // namespace engine
