#pragma once

// Turns the bytes of a bundle entry into its asset. Internal to engine/assets.

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_type.h"
#include "engine/assets/bundle_format.h"
#include "engine/core/errors.h"

namespace engine::detail {

// Throws FormatError "asset bundle '<bundle>': <Type> '<name>': <problem>". `resolve` supplies
// the other assets of the bundle that this one refers to; its FormatErrors become part of the
// problem ("Material 'gray': Texture2D 'atlas': ..."). Only assets of the types of
// RefersToAssets call `resolve`; sprites, materials and skeletons look into what they get but
// ask only for types that refer to nothing, and templates and scenes only keep what they get. So a
// loader may answer a request for an asset that refers to others with a stand-in, in a pass whose
// result it throws away.
std::shared_ptr<Object> DecodeAsset(const BundleEntry& entry, std::string bytes,
                                    const AssetResolver& resolve, std::string_view bundle);

// Whether assets of the type refer to other assets (sprites, materials, templates, scenes,
// skeletons).
bool RefersToAssets(AssetType type);

}  // namespace engine::detail
