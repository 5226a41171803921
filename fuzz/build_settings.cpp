// The build's settings file, as the client and the packaging tool read it.
#include <cstdint>
#include <exception>
#include <string_view>

#include "frame/build_settings.h"
#include "fuzz/support/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    try {
        auto settings = Tessel::BuildSettings::Parse(
            std::string_view(reinterpret_cast<const char*>(data), size));
        for (const char* key : {"archive_password", "key_derivation_a", "game_server_address"}) {
            settings.Get(key);
            settings.Find(key);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
