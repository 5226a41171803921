/*
 * Turns one bundle entry's bytes into an asset object. DecodeAsset calls Decode, which chooses a
 * builder by entry type: some types take the raw bytes, the rest are parsed as JSON first. Sprites
 * and materials are built here and fetch the assets they name through the resolver, by way of
 * Require. DecodeAsset puts the bundle, type and asset name in front of a problem's message, but
 * lets missing references and I/O errors pass unchanged. The functions here keep no state of their
 * own between calls.
 */
#include "engine/assets/asset_decoder.h"

#include <algorithm>

#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/font.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/scene_asset.h"
#include "engine/assets/shader.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/text_asset.h"
#include "engine/model/character_model.h"
#include "engine/skeleton/skeleton_asset.h"

namespace engine::detail {
namespace {

// Refuses keys the decoder does not read, so that a misspelt optional key such as "pivots" is an
// error instead of silently leaving the default in place. A new key must be added to the caller's
// list as well as read.
void AllowKeys(const Json& json, std::initializer_list<std::string_view> keys) {
    for (const auto& [key, value] : json.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            throw FormatError("unknown key '" + key + "'");
        }
    }
}

// Fetches the asset that the JSON value `name` names, or throws; it does not return null. T
// decides both the type asked of the resolver and the class the result must have. `key` serves
// only to word the error for a value that is not a string.
template <class T>
std::shared_ptr<T> Require(const AssetResolver& resolve, const Json& name, std::string_view key) {
    if (!name.is_string()) {
        throw FormatError("'" + std::string(key) + "' must name a " +
                          std::string(AssetTypeName(AssetTypeOf<T>::value)));
    }
    // The cast gives null both when the resolver finds nothing and when it returns an object of
    // another class, so the check below covers both.
    auto asset =
        std::dynamic_pointer_cast<T>(resolve(name.get<std::string>(), AssetTypeOf<T>::value));
    if (!asset) {
        throw FormatError("the " + std::string(AssetTypeName(AssetTypeOf<T>::value)) + " '" +
                          name.get<std::string>() + "' it refers to is not in the bundle");
    }
    return asset;
}

// Only "texture" is required. The texture is resolved first because the default rect is its full
// size: a 64 by 32 texture gives {0, 0, 64, 32}.
std::shared_ptr<Object> DecodeSprite(const std::string& name, const Json& json,
                                     const AssetResolver& resolve) {
    RequireObject(json, "a sprite");
    AllowKeys(json, {"texture", "rect", "pivot", "packingTag", "border", "pixelsPerUnit"});
    auto texture = json.find("texture");
    if (texture == json.end()) {
        throw FormatError("a sprite needs a 'texture'");
    }
    auto image = Require<Texture2D>(resolve, *texture, "texture");
    Rect rect{0, 0, static_cast<float>(image->Width()), static_cast<float>(image->Height())};
    if (auto value = json.find("rect"); value != json.end()) {
        rect = ReadRect(*value, "rect");
    }
    Vector2 pivot{0.5f, 0.5f};
    if (auto value = json.find("pivot"); value != json.end()) {
        pivot = ReadVector2(*value, "pivot");
    }
    Vector4 border{0, 0, 0, 0};
    if (auto value = json.find("border"); value != json.end()) {
        border = ReadVector4(*value, "border");
    }
    // The arguments come from the file, so an ArgumentError raised here means bad data and is
    // reported as a FormatError.
    try {
        return std::make_shared<Sprite>(
            name, std::move(image), rect, pivot, ReadString(json, "packingTag"), border,
            ReadFloat(json, "pixelsPerUnit", Sprite::kDefaultPixelsPerUnit));
    } catch (const ArgumentError& error) {
        throw FormatError(error.what());
    }
}

// Calls `read` for each member of an optional group. An absent group counts as empty, but one that
// is present and not an object, null included, is an error.
template <class Read>
void ForEachMember(const Json& json, const char* key, Read read) {
    auto group = json.find(key);
    if (group == json.end()) {
        return;
    }
    if (!group->is_object()) {
        throw FormatError("'" + std::string(key) + "' must be an object of named values");
    }
    for (const auto& [name, value] : group->items()) {
        read(name, value);
    }
}

std::shared_ptr<Object> DecodeMaterial(const std::string& name, const Json& json,
                                       const AssetResolver& resolve) {
    RequireObject(json, "a material");
    AllowKeys(json, {"shader", "floats", "vectors", "colors", "textures"});
    // Stays null when "shader" is absent or null, and the material is then built without one. A
    // shader that is named must resolve.
    std::shared_ptr<Shader> shader;
    if (auto value = json.find("shader"); value != json.end() && !value->is_null()) {
        shader = Require<Shader>(resolve, *value, "shader");
    }
    auto material = std::make_shared<Material>(name, std::move(shader));
    ForEachMember(json, "floats", [&](const std::string& key, const Json&) {
        // ReadFloat takes the enclosing object and a key, so the member is looked up again by name
        // and the value passed to the lambda goes unused.
        material->SetFloat(key, ReadFloat(json.at("floats"), key, 0));
    });
    ForEachMember(json, "vectors", [&](const std::string& key, const Json& value) {
        material->SetVector(key, ReadVector4(value, key));
    });
    ForEachMember(json, "colors", [&](const std::string& key, const Json& value) {
        material->SetColor(key, ReadColor(value, key));
    });
    ForEachMember(json, "textures", [&](const std::string& key, const Json& value) {
        // A null value still sets the property, to no texture, while a name that does not resolve
        // is an error.
        material->SetTexture(key,
                             value.is_null() ? nullptr : Require<Texture2D>(resolve, value, key));
    });
    return material;
}

// The entry's own name is the default, so the check for an empty name mainly catches an explicit
// "name": "".
std::shared_ptr<Object> DecodeShader(const std::string& name, const Json& json) {
    RequireObject(json, "a shader");
    AllowKeys(json, {"name"});
    std::string shaderName = ReadString(json, "name", name);
    if (shaderName.empty()) {
        throw FormatError("a shader needs a name");
    }
    return std::make_shared<Shader>(std::move(shaderName));
}

// The first switch returns for the types whose classes take the raw bytes; the others fall out of
// it to be parsed as JSON. A new type that is not JSON needs its case there, or ParseJson would be
// given its bytes.
std::shared_ptr<Object> Decode(const BundleEntry& entry, std::string bytes,
                               const AssetResolver& resolve) {
    const std::string& name = entry.name;
    switch (entry.type) {
        case AssetType::Text:
            return std::make_shared<TextAsset>(name, std::move(bytes));
        case AssetType::Texture2D:
            return Texture2D::DecodePng(name, bytes);
        case AssetType::Data:
            return DataAsset::Deserialize(name, bytes);
        case AssetType::Font:
            return std::make_shared<Font>(name, std::move(bytes));
        default:
            break;
    }
    Json json = ParseJson(bytes, "the description");
    switch (entry.type) {
        case AssetType::Sprite:
            return DecodeSprite(name, json, resolve);
        case AssetType::Shader:
            return DecodeShader(name, json);
        case AssetType::Material:
            return DecodeMaterial(name, json, resolve);
        case AssetType::AnimatorController:
            return AnimatorController::FromJson(name, json);
        case AssetType::ObjectTemplate:
            return std::make_shared<ObjectTemplate>(
                name, ParseTemplateTree(json, false, "", resolve, ComponentRegistry::Global()));
        case AssetType::Scene:
            return std::make_shared<SceneAsset>(
                name, ParseTemplateTree(json, true, "", resolve, ComponentRegistry::Global()));
        case AssetType::Manifest:
            return AssetBundleManifest::FromJson(name, json);
        case AssetType::CharacterModel:
            return CharacterModel::FromJson(name, json, resolve);
        case AssetType::SkeletonAsset:
            return SkeletonAsset::FromBundleJson(name, json, resolve);
        // Each type of the enum has a case in one of the two switches, so this is for a type added
        // to the enum but not here.
        default:
            throw FormatError("assets of type " + std::string(AssetTypeName(entry.type)) +
                              " cannot be decoded");
    }
}

}  // namespace

// Must stay in step with Decode: these are the types whose decoders are handed `resolve`.
bool RefersToAssets(AssetType type) {
    switch (type) {
        case AssetType::Sprite:
        case AssetType::Material:
        case AssetType::ObjectTemplate:
        case AssetType::Scene:
        case AssetType::CharacterModel:
        case AssetType::SkeletonAsset:
            return true;
        default:
            return false;
    }
}

// A sprite 'icon' without a texture in bundle 'ui' gives "asset bundle 'ui': Sprite 'icon': a
// sprite needs a 'texture'".
std::shared_ptr<Object> DecodeAsset(const BundleEntry& entry, std::string bytes,
                                    const AssetResolver& resolve, std::string_view bundle) {
    std::string what = std::string(AssetTypeName(entry.type)) + " '" + entry.name + "'";
    try {
        return Decode(entry, std::move(bytes), resolve);
    } catch (const MissingReferenceError&) {
        // Has to be caught ahead of std::exception, whose handler would turn it into a FormatError
        // and lose its type.
        throw;
    } catch (const IoError&) {
        throw;
    } catch (const std::exception& error) {
        throw FormatError("asset bundle '" + std::string(bundle) + "': " + what + ": " +
                          error.what());
    }
}

}  // namespace engine::detail
