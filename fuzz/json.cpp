// Text from servers and files through the shell's JSON reader. Whatever it reads, its writer must
// write, and what the writer wrote must read back: once the first pass has turned non-ASCII text
// into references, a second pass gives back exactly the same value.
#include <cstdint>
#include <exception>
#include <string_view>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "util/json_support.h"

using Tessel::JsonSupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Tessel::JsonValue> value;
    try {
        value = JsonSupport::jsonDecode(text);
    } catch (const std::exception&) {
        return 0;
    }
    if (!value) {
        if (JsonSupport::lastDecodeSuccessful()) {
            tessel_fuzz::Fail("a failed decode reads as successful");
        }
        JsonSupport::getLastErrorSnippet();
        return 0;
    }
    auto written = JsonSupport::jsonEncode(*value);
    if (!written) {
        tessel_fuzz::Fail("the writer refused a value the reader made");
    }
    auto again = JsonSupport::jsonDecode(*written);
    if (!again) {
        tessel_fuzz::Fail("the reader refused the writer's text: " + *written);
    }
    auto rewritten = JsonSupport::jsonEncode(*again);
    if (!rewritten) {
        tessel_fuzz::Fail("the writer refused its own text's value");
    }
    auto third = JsonSupport::jsonDecode(*rewritten);
    if (!third || !(*third == *again)) {
        tessel_fuzz::Fail("a second write and read changed the value: " + *rewritten);
    }
    return 0;
}
