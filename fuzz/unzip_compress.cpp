// One zlib stream as the servers send it, inflated by the shell's own decoder. When it inflates,
// zlib's reference decoder must agree on every byte.
#include <zlib.h>

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "util/json_ultils.h"

namespace {

// zlib's own inflation of the leading stream; false when zlib refuses it before its end.
bool Reference(std::span<const uint8_t> input, size_t expected, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    out.assign(expected + 1, 0);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // The message cuts the stream's last trailer byte, so a stream that ran out of input may
    // still be whole.
    return result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_DATA_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> inflated;
    try {
        inflated = Tessel::JsonUltils::UnZIPCompress(input);
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<uint8_t> reference;
    if (Reference(input, inflated.size(), reference) && reference.size() >= inflated.size() &&
        !std::equal(inflated.begin(), inflated.end(), reference.begin())) {
        tessel_fuzz::Fail("UnZIPCompress and zlib inflate the stream differently");
    }
    return 0;
}
