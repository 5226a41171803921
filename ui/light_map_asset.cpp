/*
 * Turns three texture lists into JSON arrays of names and back. Both directions walk kLists beside
 * an array of pointers to the members, so one loop serves all three lists. Slot positions survive
 * the round trip, since an empty slot is written as null and read back as an empty pointer.
 */
#include "ui/light_map_asset.h"

#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"

namespace Tessel {
namespace {

// The order must match the pointer arrays in both methods: index 0 pairs "lightmapFar" with the
// member lightmapFar. A different order would store textures under the wrong key.
constexpr const char* kLists[] = {"lightmapFar", "lightmapNear", "lightmap"};

}  // namespace

engine::DataAsset LightMapAsset::ToDataAsset(std::string name) const {
    engine::Json data = engine::Json::object();
    const std::vector<std::shared_ptr<engine::Texture2D>>* lists[] = {&lightmapFar, &lightmapNear,
                                                                      &lightmap};
    for (size_t i = 0; i < 3; ++i) {
        engine::Json names = engine::Json::array();
        for (const auto& texture : *lists[i]) {
            names.push_back(texture ? engine::Json(texture->Name()) : engine::Json(nullptr));
        }
        data[kLists[i]] = std::move(names);
    }
    return engine::DataAsset(std::move(name), std::string(kClassName), std::move(data));
}

LightMapAsset LightMapAsset::FromDataAsset(const engine::DataAsset& asset,
                                           const engine::AssetResolver& textures) {
    if (asset.ClassName() != kClassName) {
        throw engine::FormatError("data asset '" + asset.Name() + "' is of class '" +
                                  asset.ClassName() + "', not LightMapAsset");
    }
    const engine::Json& data = asset.Data();
    // Null data passes and gives three empty lists.
    if (!data.is_object() && !data.is_null()) {
        throw engine::FormatError("data asset '" + asset.Name() + "': data is not an object");
    }
    LightMapAsset result;
    std::vector<std::shared_ptr<engine::Texture2D>>* lists[] = {
        &result.lightmapFar, &result.lightmapNear, &result.lightmap};
    for (size_t i = 0; i < 3; ++i) {
        // An absent key leaves its list empty, while a key that is present must hold an array.
        if (!data.is_object() || !data.contains(kLists[i])) {
            continue;
        }
        const engine::Json& names = data[kLists[i]];
        if (!names.is_array()) {
            throw engine::FormatError("data asset '" + asset.Name() + "': " + kLists[i] +
                                      " is not a list");
        }
        for (const engine::Json& name : names) {
            if (name.is_null()) {
                // The slot is kept so later indices do not shift: ["a", null, "b"] puts "b" at
                // index 2.
                lists[i]->push_back(nullptr);
                continue;
            }
            if (!name.is_string()) {
                throw engine::FormatError("data asset '" + asset.Name() + "': " + kLists[i] +
                                          " holds something other than a texture name");
            }
            std::shared_ptr<engine::Object> found =
                textures ? textures(name.get<std::string>(), engine::AssetType::Texture2D)
                         : nullptr;
            // The cast gives null for an object of another type, so that slot stays empty too, as
            // it does with no resolver.
            lists[i]->push_back(std::dynamic_pointer_cast<engine::Texture2D>(found));
        }
    }
    return result;
}

}  // namespace Tessel
