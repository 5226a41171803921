// Who the build is: the packaged "config" text, the operator's override file and the stored
// resource version, each a piece of the input, read the way start-up reads them, then every
// answer the configuration gives.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/core/resources.h"
#include "frame/app_const.h"
#include "frame/default_pack_config.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "util/util.h"

using Tessel::DefaultPackConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    // Bit 0 writes the config, bit 1 the override file and bit 2 the version, so 5 gives config
    // and version without an override. All three texts are taken from the input whatever the bits
    // say, so changing a bit does not shift the other pieces.
    const uint8_t present = in.Byte();
    std::string config = in.PieceText(4096);
    std::string overrides = in.PieceText(4096);
    std::string version = in.PieceText(256);

    const std::string configFile = host.PackagePath() + "/Resources/config.txt";
    const std::string overrideFile = Tessel::Util::DataPath() + "diyInfo.txt";
    const std::string versionFile = Tessel::Util::DataPath() + "version.txt";
    // Files left by the previous input would otherwise stand in for ones this input leaves out.
    // Removing a file that does not exist just fails, and the result is ignored.
    std::remove(configFile.c_str());
    std::remove(overrideFile.c_str());
    std::remove(versionFile.c_str());
    if (present & 1) {
        tessel_fuzz::FuzzHost::WriteFile(configFile, config);
    }
    if (present & 2) {
        tessel_fuzz::FuzzHost::WriteFile(overrideFile, overrides);
    }
    if (present & 4) {
        tessel_fuzz::FuzzHost::WriteFile(versionFile, version);
    }
    // These resets belong between writing the files and the first getIns(), so that the answers
    // come from this input's files and not from state kept from an earlier one.
    engine::Resources::UnloadUnusedAssets();
    DefaultPackConfig::ResetInstance();
    Tessel::AppConst::ResetStatics();
    try {
        auto& pack = DefaultPackConfig::getIns();
        pack.ChannelId();
        pack.ApkVer();
        pack.ResVer();
        pack.sdResVer();
        pack.TCPIP();
        pack.RESURL();
        pack.HTTPURL();
        pack.IPSERVER();
        // The port has its own handler so that a failure there still lets GetCurResVersion() run.
        // An exception from any of the other calls ends the queries.
        try {
            pack.TCPPORT();
        } catch (const std::exception&) {
        }
        pack.GetCurResVersion();
    } catch (const std::exception&) {
    }
    DefaultPackConfig::ResetInstance();
    return 0;
}
