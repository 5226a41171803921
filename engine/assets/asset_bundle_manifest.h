#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/object.h"

namespace engine {

// The build's list of bundles with the bundles each one depends on. Bundle names are taken as
// they are written (case-sensitive).
class AssetBundleManifest : public Object {
  public:
    struct Bundle {
        std::string name;
        std::vector<std::string> dependencies;  // direct ones, in build order
    };

    // Throws ArgumentError for an empty or repeated bundle name, a dependency that is not a
    // listed bundle, or a bundle depending on itself.
    AssetBundleManifest(std::string name, std::vector<Bundle> bundles);

    // Every bundle name, in manifest order.
    std::vector<std::string> GetAllAssetBundles() const;
    // Empty for a bundle that is not listed.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Direct dependencies and theirs, depth first in listed order, each once; the bundle itself
    // is never among them, also when dependencies form a cycle.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

    // {"bundles": [{"name": "a.assetpack", "dependencies": ["b.assetpack"]}, ...]}
    Json ToJson() const;
    // Throws FormatError for any other shape or a list the constructor refuses.
    static std::shared_ptr<AssetBundleManifest> FromJson(std::string name, const Json& json);

  private:
    const Bundle* Find(std::string_view bundle) const;

    std::vector<Bundle> m_bundles;
};

}  // namespace engine
