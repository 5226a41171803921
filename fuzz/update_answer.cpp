// The web configuration server's version-check answer, parsed as start-up parses it (in both
// the resource and the expansion-file mode); a refused answer must leave nothing of itself.
#include <cstdint>
#include <exception>
#include <string_view>

#include "frame/app_const.h"
#include "frame/default_pack_config.h"
#include "frame/game_manager.h"
#include "frame/update_utils.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

using Tessel::UpdateUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    // The initializer of a static runs once per process, so the configuration file is written
    // before the first answer is parsed and not again for each input.
    static const bool package = [&] {
        tessel_fuzz::FuzzHost::WriteFile(host.PackagePath() + "/Resources/config.txt",
                                         "CHANNEL_ID=1\r\nAPK_VERSION=1.0\r\nRES_VERSION=1");
        return true;
    }();
    (void)package;
    tessel_fuzz::FuzzInput in(data, size);
    // Only the lowest bit chooses the mode: 2 gives false and 3 gives true. The bytes after this
    // one are the answer.
    Tessel::GameManager::m_downObb = (in.Byte() & 1) != 0;
    std::string answer = in.RestText();
    // Both resets come before getIns, so the reference used below is not one taken before them.
    UpdateUtils::ResetInstance();
    Tessel::DefaultPackConfig::ResetInstance();
    auto& utils = UpdateUtils::getIns();
    try {
        utils.SetJsonData(answer);
    } catch (const std::exception&) {
        if (utils.IsUpdate() || !utils.AppUrl().empty() || !utils.Vers().empty() ||
            utils.TolFileSize() != 0.0f) {
            tessel_fuzz::Fail("a refused answer left part of itself");
        }
    }
    // This runs for refused answers too, but their list has just been found empty. The result is
    // dropped: the call only has to return, since an exception here is not caught.
    for (const auto& version : utils.Vers()) {
        UpdateUtils::MegabytesOf(version.fileSize);
    }
    Tessel::GameManager::m_downObb = false;
    return 0;
}
