#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/text_asset.h"

namespace engine {

// Packaged resources: the files below the package's Resources/ folder, named by their path
// relative to it without the extension ("Default/Config/languageDefault" is found as
// Resources/Default/Config/languageDefault.bytes). Loaded assets are cached until
// `UnloadUnusedAssets` finds nothing else holding them.
class Resources {
  public:
    // The text resource of that name, or null when there is none (or it cannot be read).
    static std::shared_ptr<TextAsset> LoadText(std::string_view name);

    // The file a resource name stands for: the name itself, or the name with one of the
    // text-asset extensions (.txt, .bytes, .json, .xml, .csv, .lua). Names that climb out of the
    // Resources folder are refused.
    static std::optional<std::string> FindFile(std::string_view name);

    // Whether a resource name stays inside the Resources folder: relative, without "..".
    static bool IsNameInside(std::string_view name);

    // The folder the resources are read from (ends without "/").
    static std::string Root();

    // Drops cached resources that nothing else holds; returns how many were dropped.
    static size_t UnloadUnusedAssets();
};

}  // namespace engine
