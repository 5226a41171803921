// Bundle files as downloaded or packaged: opened from memory, then every asset loaded, each name
// on its own so that one damaged asset does not hide the others.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "fuzz/support/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    std::shared_ptr<engine::AssetBundle> bundle;
    try {
        bundle = engine::AssetBundle::LoadFromMemory(
            std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    bundle->Dependencies();
    bundle->GetAllSceneNames();
    for (const std::string& name : bundle->GetAllAssetNames()) {
        bundle->Contains(name);
        bundle->ContainsScene(name);
        try {
            bundle->LoadAsset(name, std::nullopt);
        } catch (const std::exception&) {
        }
    }
    try {
        bundle->LoadAllAssets();
    } catch (const std::exception&) {
    }
    bundle->Unload(true);
    return 0;
}
