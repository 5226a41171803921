// The server's user-interface configuration message: a name, a status byte and two blocks,
// plain or zlib-compressed, read from a received packet.
#include <cstdint>
#include <exception>
#include <vector>

#include "fuzz/support/fuzz_host.h"
#include "net/packet.h"
#include "util/json_ultils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    Tessel::Packet packet(std::vector<uint8_t>(data, data + size));
    try {
        Tessel::JsonUltils::CmdLoadJson(packet);
    } catch (const std::exception&) {
    }
    return 0;
}
