// Downloaded hot-update archives unpacked by PatchZip into the data folder: nothing may land
// outside the target folder, whatever the entry names, links or damage.
#include <cstdint>
#include <exception>
#include <span>

#include "fuzz/support/archive_box.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_keys.h"
#include "util/patch_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    // Before the first read of the packaged settings, which is kept for the process.
    static const bool settings = [&] {
        tessel_fuzz::FuzzHost::WriteFile(
            host.PackagePath() + "/Resources/settings.txt",
            std::string("archive_password=") + tessel_fuzz::kArchivePassword + "\n");
        return true;
    }();
    (void)settings;
    tessel_fuzz::ArchiveBox box;
    box.WriteArchive(std::span<const uint8_t>(data, size));
    try {
        Tessel::PatchZip::decompress(box.Archive(), box.Target());
    } catch (const std::exception&) {
    }
    box.Check();
    return 0;
}
