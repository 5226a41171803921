/*
 * Turns zlib data and packet bytes into text for the user-interface configuration. CmdLoadJson
 * reads the packet field by field, ReadBlock turns each block into UTF-8 text, and a block whose
 * flag is 1 passes through UnZIPCompress, which wraps the faults of Inflate in one outer error.
 * The packet's read position is the state that links these steps, so a read that is moved, added
 * or left out shifts every later field.
 */
#include "util/json_ultils.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "net/packet.h"
#include "util/read_file_stream.h"

namespace Tessel {
namespace {

constexpr size_t kOutputChunk = 1024;

std::vector<uint8_t> Inflate(std::span<const uint8_t> input) {
    // The header is read here and the deflate data inflated raw, so that a stream whose trailer
    // is cut short can still be told apart from one whose data is.
    if (input.size() < 2) {
        throw engine::FormatError("the zlib stream has no header");
    }
    unsigned method = input[0];
    unsigned flags = input[1];
    // The two header bytes, read as one big-endian number, must divide by 31, and the window size
    // nibble may be at most 7. For 0x78 0x9C the method nibble is 8 (deflate), the window nibble
    // 7, and 30876 = 31 * 996, so the header passes.
    if ((method & 0x0F) != Z_DEFLATED || (method >> 4) > 7 || (method * 256 + flags) % 31 != 0) {
        throw engine::FormatError("the zlib stream has a bad header");
    }
    if (flags & 0x20) {
        throw engine::FormatError("the zlib stream needs a preset dictionary");
    }
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate data, without header or trailer. 15 is the
    // largest window, so it covers each size the header check lets through.
    if (inflateInit2(&stream, -15) != Z_OK) {
        throw engine::FormatError("the inflater cannot start");
    }
    std::vector<uint8_t> output;
    std::span<const uint8_t> data = input.subspan(2);
    uLong checksum = adler32(0, nullptr, 0);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            // avail_in is a uInt and may be narrower than size_t, so a very large input is handed
            // over in pieces.
            auto take = std::min<size_t>(data.size(), std::numeric_limits<uInt>::max());
            stream.next_in = const_cast<Bytef*>(data.data());
            stream.avail_in = static_cast<uInt>(take);
            data = data.subspan(take);
        }
        size_t before = output.size();
        // Each round grows the output by a full chunk and then trims it to what was produced. For
        // 1500 bytes the rounds give 1024 and 476.
        output.resize(before + kOutputChunk);
        stream.next_out = output.data() + before;
        stream.avail_out = kOutputChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        size_t produced = kOutputChunk - stream.avail_out;
        output.resize(before + produced);
        checksum = adler32(checksum, output.data() + before, static_cast<uInt>(produced));
        // Z_BUF_ERROR only means that this call made no progress. It proves a truncated stream
        // only when no input is left to supply.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && data.empty()) {
            inflateEnd(&stream);
            throw engine::FormatError("the zlib stream ends inside its data");
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            std::string message = stream.msg ? stream.msg : "error " + std::to_string(status);
            inflateEnd(&stream);
            throw engine::FormatError("the zlib data is damaged: " + message);
        }
    }
    // Whatever the inflater left unread, then the rest of the input, begins with the trailer.
    std::vector<uint8_t> trailer(stream.next_in, stream.next_in + std::min(stream.avail_in, 4u));
    // The trailer may straddle two input pieces: with 3 bytes unread in the current piece, 1 more
    // comes from `data`. A short input leaves fewer than 4 bytes.
    trailer.insert(trailer.end(), data.begin(),
                   data.begin() + static_cast<std::ptrdiff_t>(
                                      std::min<size_t>(data.size(), 4 - trailer.size())));
    inflateEnd(&stream);
    for (size_t i = 0; i < trailer.size(); ++i) {
        // Adler-32 is stored high byte first, so byte 0 is compared with bits 24 to 31. With 3
        // bytes present the lowest checksum byte goes uncompared, and with none the loop does not
        // run.
        if (trailer[i] != ((checksum >> (24 - 8 * i)) & 0xFF)) {
            throw engine::FormatError("the zlib stream's checksum does not match its data");
        }
    }
    return output;
}

}  // namespace

std::vector<uint8_t> JsonUltils::UnZIPCompress(std::span<const uint8_t> input) {
    try {
        return Inflate(input);
    } catch (const std::exception&) {
        std::throw_with_nested(engine::FormatError("解压缩程序出错！"));
    }
}

namespace {

// `count` bytes read one at a time, so a block longer than the packet reads as zeros.
std::vector<uint8_t> ReadBlockBytes(Packet& packet, int count) {
    // Must precede the cast below: -1 as a size_t would request an enormous vector.
    if (count < 0) {
        throw engine::ArgumentError("a configuration block has a negative length (" +
                                    std::to_string(count) + ")");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (auto& byte : bytes) {
        byte = packet.readByte();
    }
    return bytes;
}

struct Block {
    bool compressed;
    std::string text;
};

// One block: flag byte, length, then either the bytes or a count and zlib data whose size is
// the count less `compressedShortfall` (the length is then not used).
Block ReadBlock(Packet& packet, int compressedShortfall) {
    uint8_t flag = packet.readByte();
    // Read for compressed blocks too, since the count comes after it in the packet.
    int16_t length = packet.readShort();
    if (flag == 1) {
        int16_t count = packet.readShort();
        // With a shortfall of 1, a count of 100 reads 99 bytes, and a count of 0 becomes -1, which
        // ReadBlockBytes rejects.
        auto compressed = ReadBlockBytes(packet, count - compressedShortfall);
        return {true, ReadFileStream::DecodeUtf8(JsonUltils::UnZIPCompress(compressed))};
    }
    return {false, ReadFileStream::DecodeUtf8(ReadBlockBytes(packet, length))};
}

// The search resumes behind the inserted text, so a replacement is not itself replaced. `from`
// must not be empty, as an empty pattern matches at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

JsonDataUtils JsonUltils::CmdLoadJson(Packet& Info) {
    std::string uiName = Info.readString();
    JsonDataUtils record;
    if (Info.readByte() != 0) {
        return record;
    }
    // The first block has to be read even though its text is dropped, because that moves the
    // packet on to the second. Only compressed text goes to the decoder here.
    if (Block first = ReadBlock(Info, 0); first.compressed) {
        JsonSupport::jsonDecode(first.text);
    }
    std::string second = ReadBlock(Info, 1).text;
    // The quotes belong to the pattern, so a key "counter" stays as it is while {"count":5}
    // becomes {"num":5}. Renaming comes before decoding, so the decoder sees the same text the
    // record carries.
    ReplaceAll(second, "\"count\"", "\"num\"");
    JsonSupport::jsonDecode(second);
    record.uiName = std::move(uiName);
    record.jsonString = std::move(second);
    return record;
}

void JsonUltils::testFunc() {
    engine::Debug::Log("JsonUltils.testFunc: hello from the shell");
}

}  // namespace Tessel
