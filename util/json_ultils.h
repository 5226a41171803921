#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Tessel {

// JSON helpers for the scripts and the user-interface configuration message.
class JsonUltils {
  public:
    JsonUltils() = delete;

    // Inflates one zlib stream (2-byte header, deflate data, Adler-32 trailer) and returns exactly
    // the inflated bytes; anything after the stream is ignored. The trailer is checked as far as
    // it is present: the configuration message cuts the stream's last byte.
    //
    // Any fault (bad header, preset dictionary, damaged or truncated deflate data, checksum
    // mismatch) throws engine::FormatError with the message "解压缩程序出错！", nesting the
    // underlying engine::FormatError (std::rethrow_if_nested reaches it).
    static std::vector<uint8_t> UnZIPCompress(std::span<const uint8_t> input);
};

}  // namespace Tessel
