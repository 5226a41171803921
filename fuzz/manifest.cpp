// The build's bundle manifest (the manifest bundle's one asset) from its JSON form: every
// dependency query must end, also on cycles, and the list must survive its own writer.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/json_values.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    // Only reading the input may fail quietly. The queries further down stand outside any handler,
    // so an exception from them leaves the function instead of counting as a rejected input.
    try {
        engine::Json json = engine::ParseJson(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz manifest");
        manifest = engine::AssetBundleManifest::FromJson("AssetBundleManifest", json);
    } catch (const std::exception&) {
        return 0;
    }
    auto bundles = manifest->GetAllAssetBundles();
    for (const std::string& bundle : bundles) {
        manifest->GetDirectDependencies(bundle);
        // With a depending on b and b on a, the query for a has to end and may give b, but not a
        // itself.
        for (const std::string& dependency : manifest->GetAllDependencies(bundle)) {
            if (dependency == bundle) {
                tessel_fuzz::Fail("a bundle is among its own dependencies: " + bundle);
            }
        }
    }
    // A name that the manifest need not contain must also be answered without an exception.
    manifest->GetAllDependencies("not listed");
    try {
        // The comparison covers the bundle names only; dependencies lost or changed by the writer
        // would not show here.
        auto again = engine::AssetBundleManifest::FromJson("again", manifest->ToJson());
        if (again->GetAllAssetBundles() != bundles) {
            tessel_fuzz::Fail("the manifest's own JSON lists other bundles");
        }
    } catch (const std::exception& error) {
        tessel_fuzz::Fail(std::string("the manifest's own JSON does not read: ") + error.what());
    }
    return 0;
}
