// Archives unpacked by ZipUtils from a file, from bytes or from a stream, with or without the
// password: nothing may land outside the target folder.
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "fuzz/support/archive_box.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_keys.h"
#include "util/zip_utils.h"

namespace {

// Refuses one entry in eight by its name, so that skipping is exercised too.
class Picky : public Tessel::ZipUtils::UnzipCallback {
  public:
    bool OnPreUnzip(const Tessel::ZipUtils::ZipEntry& entry) override {
        return std::hash<std::string>{}(entry.name) % 8 != 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    const uint8_t how = in.Byte();
    std::vector<uint8_t> archive = in.Rest();
    const std::string password = (how & 4) ? tessel_fuzz::kArchivePassword : "";
    Picky picky;
    Tessel::ZipUtils::UnzipCallback* callback = (how & 8) ? &picky : nullptr;
    tessel_fuzz::ArchiveBox box;
    switch (how % 4) {
        case 0:
            box.WriteArchive(archive);
            Tessel::ZipUtils::UnzipFile(box.Archive(), box.Target(), password, callback);
            break;
        case 1: {
            std::istringstream stream(std::string(archive.begin(), archive.end()));
            Tessel::ZipUtils::UnzipFile(stream, box.Target(), password, callback);
            break;
        }
        default:
            Tessel::ZipUtils::UnzipFile(std::span<const uint8_t>(archive), box.Target(), password,
                                        callback);
            break;
    }
    box.Check();
    return 0;
}
