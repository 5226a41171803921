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
// problem ("Material 'gray': Texture2D 'atlas': ...").
std::shared_ptr<Object> DecodeAsset(const BundleEntry& entry, std::string bytes,
                                    const AssetResolver& resolve, std::string_view bundle);

}  // namespace engine::detail
