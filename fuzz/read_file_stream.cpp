// Scripts' binary tables through the binary reader: the bytes (or a packaged resource holding
// them), then the reads in the order the input picks. A read that fails for want of bytes must
// consume nothing.
#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/resources.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "util/read_file_stream.h"

using Tessel::ReadFileStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& host = tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    // Bit 0 picks the byte order and bit 1 the route: 3 means order 1 through a packaged resource,
    // 1 the same order straight from memory.
    const uint8_t setup = in.Byte();
    auto endian = ReadFileStream::intToEndian(setup & 1);
    std::vector<uint8_t> bytes = in.Piece(8192);
    ReadFileStream reader;
    try {
        if (setup & 2) {
            tessel_fuzz::FuzzHost::WriteFile(host.PackagePath() + "/Resources/fuzz_table.bytes",
                                             std::string(bytes.begin(), bytes.end()));
            // Every input reuses the one resource name, so the unload has to come after the write
            // and before LoadFile; a copy still held from an earlier input could otherwise answer.
            engine::Resources::UnloadUnusedAssets();
            reader.LoadFile("fuzz_table", endian);
        } else {
            reader.SetByte(bytes, endian);
        }
    } catch (const std::exception&) {
        return 0;
    }
    for (int step = 0; step < 512 && !in.Empty(); ++step) {
        // Taken afresh for each step, as the count that a failed operation must leave unchanged
        // and that readAllByte must return in full.
        const size_t before = reader.Remaining();
        try {
            switch (in.Byte() % 17) {
                case 0:
                    reader.readByte();
                    break;
                case 1:
                    reader.readBool();
                    break;
                case 2:
                    reader.readChar();
                    break;
                case 3:
                    reader.readShort();
                    break;
                case 4:
                    reader.readUShort();
                    break;
                case 5:
                    reader.readInt();
                    break;
                case 6:
                    reader.readUInt();
                    break;
                case 7:
                    reader.readLong();
                    break;
                case 8:
                    reader.readULong();
                    break;
                case 9:
                    reader.readFloat();
                    break;
                case 10:
                    reader.readDouble();
                    break;
                case 11:
                    reader.readString();
                    break;
                // The length can be as high as 65535 whatever the reader still holds, which makes
                // this an easy way into the failure check below.
                case 12:
                    reader.readBytes(in.Integer<uint16_t>());
                    break;
                case 13:
                    if (reader.readAllByte().size() != before) {
                        tessel_fuzz::Fail("readAllByte did not give what was left");
                    }
                    break;
                // A static call that works on its own piece of the input and does not involve the
                // reader.
                case 14:
                    ReadFileStream::DecodeUtf8(in.Piece(64));
                    break;
                // The loop goes on with the same reader, so later steps also try reads after
                // closing, until the default case hands it new bytes.
                case 15:
                    reader.CloseFile();
                    break;
                // Only the value 16 arrives here. It replaces the data in mid-run, possibly with
                // the other byte order, so reads from both orders can follow each other on one
                // reader.
                default:
                    reader.SetByte(in.Piece(256), ReadFileStream::intToEndian(in.Byte() & 1));
                    break;
            }
        } catch (const std::exception&) {
            // Only the number of remaining bytes is compared. An exception itself is an accepted
            // outcome, and the loop carries on with the next operation.
            if (reader.Remaining() != before) {
                tessel_fuzz::Fail("a failed read consumed bytes");
            }
        }
    }
    return 0;
}
