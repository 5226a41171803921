#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "util/json_support.h"

namespace Tessel {

class Packet;

// JSON helpers for the scripts and the user-interface configuration message.
class JsonUltils {
  public:
    JsonUltils() = default;

    // Inflates one zlib stream (2-byte header, deflate data, Adler-32 trailer) and returns exactly
    // the inflated bytes; anything after the stream is ignored. The trailer is checked as far as
    // it is present: the configuration message cuts the stream's last byte.
    //
    // Any fault (bad header, preset dictionary, damaged or truncated deflate data, checksum
    // mismatch) throws engine::FormatError with the message "解压缩程序出错！", nesting the
    // underlying engine::FormatError (std::rethrow_if_nested reaches it).
    static std::vector<uint8_t> UnZIPCompress(std::span<const uint8_t> input);

    // Reads a user-interface configuration message from the packet's position: the name, a
    // status byte (not 0: an empty record), a first block that is checked and dropped, and the
    // second block, the configuration itself, with its "count" keys renamed "num". Each block is
    // a flag byte and a length (int16); flag 1 means a count (int16) and zlib data follow, of
    // which the second block carries one byte less. The text is checked with the JSON reader
    // (a failure there is not an error: the record carries the text as it is). A negative length
    // or count throws engine::ArgumentError; a block running past the packet reads 0 bytes with
    // the packet's "Invalid Length" line; damaged compressed data throws UnZIPCompress's error.
    static JsonDataUtils CmdLoadJson(Packet& Info);

    // Writes a greeting to the information log: scripts use it to check the binding.
    static void testFunc();
};

}  // namespace Tessel
