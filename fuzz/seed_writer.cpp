// Writes the seed corpus of every fuzz target with the project's own writers and tools: packets,
// the development server's frames and version-check answer, the packaging tool's bundles, file
// lists, text table and update archive, the archive writer, the JSON writer, the pb module.
//
// Usage: tessel-fuzz-seeds <source folder> <output folder>; <output>/<target>/ holds the seeds
// of each target (docs/fuzzing.md). The source folder is the repository, for the sample game's
// files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <google/protobuf/descriptor.pb.h>
#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "frame/default_i18n_config.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_keys.h"
#include "net/d_bit_converter.h"
#include "net/packet.h"
#include "net/udp_packet.h"
#include "script/pb_module.h"
#include "script/struct_module.h"
#include "tests/engine/skeleton/skeleton_samples.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/release_file.h"
#include "tools/pack/packer.h"
#include "util/json_support.h"
#include "util/zip_utils.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Owns the output and source folders and counts the files written, so that main can report a
// total. The writers below all get the same instance by reference and put each seed at
// <target>/<name>. Bad reads and writes surface as std::runtime_error, which main turns into exit
// code 1.
class Seeds {
  public:
    Seeds(fs::path out, fs::path source) : m_out(std::move(out)), m_source(std::move(source)) {}

    // Creates the target's folder on demand, so a new target needs no setup elsewhere. Names must
    // be unique within a target: a second write with the same name truncates the first file, yet
    // still raises the count.
    void Write(const std::string& target, const std::string& name, std::string_view bytes) {
        fs::create_directories(m_out / target);
        std::ofstream file(m_out / target / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            throw std::runtime_error("cannot write seed " + target + "/" + name);
        }
        ++m_count;
    }
    // Views the vector's bytes as text and hands them to the overload above, so the folder
    // handling, the stream check and the count live in one place.
    void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
        Write(target, name,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Takes a path relative to the source folder and returns the contents. A file missing from the
    // sample game therefore stops the run with an exception instead of giving an empty seed.
    std::string Source(const std::string& relative) const { return ReadFile(m_source / relative); }
    const fs::path& SourceRoot() const { return m_source; }
    size_t Count() const { return m_count; }

    // Binary mode keeps line ends and zero bytes as they are on disk. It is static because files
    // outside the source folder, such as the packaging tool's results in the work folder, are read
    // through it too.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + path.string());
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    fs::path m_out;
    fs::path m_source;
    size_t m_count = 0;
};

// The FuzzInput form of a piece: a 16-bit big-endian length, then the bytes.
void AppendPiece(Bytes& out, std::string_view piece) {
    // The casts keep the low 16 bits of the size, so a piece must be at most 65535 bytes long. A
    // piece of 300 bytes gets the prefix 1, 44, as 1 * 256 + 44 = 300; an empty piece is just 0,
    // 0.
    out.push_back(static_cast<uint8_t>(piece.size() >> 8));
    out.push_back(static_cast<uint8_t>(piece.size()));
    out.insert(out.end(), piece.begin(), piece.end());
}

// Concatenates the parts with no length between them, unlike AppendPiece. In the calls below a
// part such as {7} is a vector holding the single byte 7, not one of seven zeros.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Compress(std::string_view text) {
    // compress2 reads length as the room available and overwrites it with the size produced.
    // compressBound gives the worst case, so the buffer is large enough, and the resize after the
    // call drops the unused tail.
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib refused to compress");
    }
    out.resize(length);
    return out;
}

// A server text: an int32 count that includes a terminator byte, the bytes, the terminator.
void ServerText(Tessel::Packet& packet, std::string_view text) {
    // The count is in bytes, not characters: "Ana" is sent as 4, 'A', 'n', 'a', 0, while two
    // Chinese characters of three UTF-8 bytes each give a count of 7.
    packet.writeInt(static_cast<int32_t>(text.size() + 1));
    for (char c : text) {
        packet.writeByte(static_cast<uint8_t>(c));
    }
    packet.writeByte(0);
}

// A message body as the game server writes it: the reads of the packet target follow it.
Bytes ServerMessage(uint8_t code) {
    // The order of the writes is the format: changing it means changing the operation list `reads`
    // in PacketSeeds as well. TcpSeeds sends the same body through the server with different
    // codes.
    Tessel::Packet packet(0);
    packet.writeByte(code);
    packet.writeInt(1001);
    ServerText(packet, "勇者");
    // This is 2^53 + 1, the smallest positive integer a double cannot hold, so a long that passes
    // through a double on its way comes out changed.
    packet.writeLong(9007199254740993LL);
    packet.writeFloat(12.5f);
    packet.writeShort(-3);
    ServerText(packet, "{0} gained {1}");
    // Two texts follow this byte, one for each placeholder of the template text before it.
    packet.writeByte(2);
    ServerText(packet, "Ana");
    ServerText(packet, "3 gold");
    return packet.GetData();
}

void PacketSeeds(Seeds& seeds) {
    // Operation numbers of the packet target: readByte 0, readShort 1, readInt 2, readLong 3,
    // readFloat 4, readUUID 5, readString 6, readUTFP 7, SetPosition 8, writes 9 to 14,
    // BeginPacket 15, SetPacketId 16, EndPacket 17, setUDPId 18, Copy 19, GetData 20.
    const Bytes body = ServerMessage(3);
    // By the table above, the first seven numbers are readByte, readInt, readString, readLong,
    // readFloat, readShort and readUTFP. They follow ServerMessage field by field, and readUTFP
    // lands on the template text, the byte 2 and the two texts after it.
    const Bytes reads = {0, 2, 6, 3, 4, 1, 7, 8, 0, 0, 5, 0, 22, 0, 1, 1};
    auto seed = [&](uint8_t kind, const Bytes& bytes, const Bytes& operations) {
        // Lays out one packet input: the kind byte, the packet bytes with their length, then the
        // operations up to the end of the input with no length of their own. The braces matter, as
        // parentheses would make a vector of `kind` zeros.
        Bytes input{kind};
        AppendPiece(input,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        input.insert(input.end(), operations.begin(), operations.end());
        return input;
    };
    seeds.Write("packet", "server_message", seed(0, body, reads));

    // The three packets below are built through the packet classes themselves, so their headers
    // keep in step with the writers. SetPacketId is called after EndPacket here, while the
    // datagram gets its id between BeginPacket and its first write.
    Tessel::Packet outgoing;
    outgoing.BeginPacket(42);
    outgoing.writeString("hello");
    outgoing.writeInt(-1);
    outgoing.EndPacket();
    outgoing.SetPacketId(7);
    seeds.Write("packet", "client_message",
                seed(0, outgoing.GetData(), {8, 0, 6, 2, 0, 0, 6, 2, 19, 20}));

    Tessel::UDPPacket datagram;
    datagram.BeginPacket(9);
    datagram.setUDPId(77);
    datagram.writeLong(-5);
    datagram.writeString("pos");
    datagram.EndPacket();
    seeds.Write("packet", "udp_datagram",
                seed(1, datagram.GetData(), {2, 2, 0, 0, 3, 6, 15, 9, 16, 3, 18, 0, 0, 0, 9, 17}));

    seeds.Write("packet", "text_packet",
                seed(2, {'h', 'i'}, {1, 8, 0, 0, 9, 65, 14, 0, 3, 'a', 'b', 'c', 8, 0, 2, 6}));
    // The piece is empty, so the input starts 3, 0, 0 and goes straight on to the operations.
    // BeginPacket (15) comes first among them, so the packet's content comes from the operations
    // alone.
    seeds.Write("packet", "written_from_scratch",
                seed(3, {}, {15, 1,  11, 0, 0,  0,  5, 12, 1, 2,  3, 4, 5, 6, 7,
                             8,  17, 16, 4, 20, 23, 0, 0,  1, 23, 1, 4, 0, 1}));
}

// The game server's stream to a client, as the development server sends it.
void TcpSeeds(Seeds& seeds) {
    // Runs a real server on the loopback interface and records what a client receives, so the
    // seeds hold the handshake and frames exactly as sent. The keys come from the fuzz support
    // code, which ties the recorded stream to that key set.
    const Tessel::KeyDerivation keys = tessel_fuzz::FuzzKeys();
    devserver::GameServerOptions options;
    options.keys = devserver::KeySchedule{keys.a, keys.b, keys.m};
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number
    // actually chosen is read back from server.Port() below.
    options.port = 0;
    options.log = [](const std::string&) {};
    devserver::GameServer server(options);

    // One thread plays both ends. The connect can finish before the server side is picked up by
    // WaitForConnection, because the kernel completes connections for a listening socket.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Port());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot reach the development game server");
    }
    // Bounds each recv below to five seconds. Without it, a connection that stays open and silent
    // would block the tool forever.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto connection = server.WaitForConnection(0, std::chrono::seconds(5));
    if (!connection) {
        throw std::runtime_error("the development game server saw no connection");
    }
    // The three bodies differ only in their first byte; 200 has its top bit set, so it would turn
    // negative if read as a signed byte.
    for (uint8_t code : {3, 17, 200}) {
        connection->Send(ServerMessage(code));
    }
    // Four bytes in all, a frame much shorter than the three before it. It is also the last one,
    // which the cut_inside_a_frame seed below depends on.
    Bytes small{5, 1, 2, 3};
    connection->Send(small);
    // Closing before reading gives the recv loop an end of stream to stop on, so it need not wait
    // out the receive limit. The few short messages are small enough to wait in the socket buffers
    // until then.
    connection->Close();
    Bytes stream;
    uint8_t buffer[4096];
    for (;;) {
        // Zero means the server closed and a negative value means an error or a timeout. Both end
        // the loop and keep what has arrived so far; the size check below then decides whether
        // that is usable.
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        stream.insert(stream.end(), buffer, buffer + got);
    }
    ::close(fd);
    // The handshake_only seed takes the first 9 bytes as the handshake. This check also keeps its
    // iterator range, and the cut of 3 bytes further down, inside the stream.
    if (stream.size() < 9) {
        throw std::runtime_error("the development game server sent no handshake");
    }
    // The first byte of a tcp_frames input is how the stream is cut into writes.
    seeds.Write("tcp_frames", "session", Join({{0}, stream}));
    // Same stream as the session seed, with only the leading byte changed, so the two inputs
    // differ solely in how the stream is cut.
    seeds.Write("tcp_frames", "session_split", Join({{7}, stream}));
    seeds.Write("tcp_frames", "handshake_only",
                Join({{1}, Bytes(stream.begin(), stream.begin() + 9)}));
    // The last message has a body of four bytes, so dropping three bytes from the end leaves its
    // frame unfinished while the earlier frames stay whole.
    Bytes cut(stream.begin(), stream.end() - 3);
    seeds.Write("tcp_frames", "cut_inside_a_frame", Join({{0}, cut}));
}

// Builds one value that covers nested objects, an array of mixed kinds with null and true, whole
// and fractional numbers, a string map, an empty object and text outside ASCII. JsonSeeds and
// ConfigMessageSeeds both encode it.
Tessel::JsonValue SampleValue() {
    using Tessel::JsonValue;
    JsonValue::Object item;
    item["id"] = 3;
    item["count"] = 12;
    item["name"] = "Potion";
    item["price"] = 1.25;
    JsonValue::Object root;
    root["items"] = JsonValue::Array{JsonValue(item), JsonValue(nullptr), JsonValue(true)};
    root["title"] = "商店";
    root["tags"] = JsonValue::StringMap{{"a", "b"}, {"c", "d"}};
    root["empty"] = JsonValue::Object{};
    return JsonValue(root);
}

void JsonSeeds(Seeds& seeds) {
    auto written = Tessel::JsonSupport::jsonEncode(SampleValue());
    if (!written) {
        throw std::runtime_error("the JSON writer refused the sample");
    }
    seeds.Write("json", "written", *written);
    seeds.Write("json", "demo_texts", seeds.Source("demo/texts.json"));
    seeds.Write("json", "tolerated", R"({"a":[1,2,,3,],"b":"\u00e9\q",,"c":-1.5e3,})");
}

void ConfigMessageSeeds(Seeds& seeds) {
    // JsonSeeds encodes the same sample and throws if that fails. main runs it first, and the
    // dereferences below rely on that order.
    auto written = Tessel::JsonSupport::jsonEncode(SampleValue());
    const std::string first = R"({"ignored":true})";
    // Builds a message of a name, a zero byte and two blocks: first the 16-byte object above, then
    // the sample. A plain block is a 0, a 16-bit length and the text. A compressed one is a 1, the
    // length of the unpacked text, the length of the zlib stream, then the stream.
    auto message = [&](bool compressed) {
        Tessel::Packet packet(0);
        ServerText(packet, "ShopPanel");
        packet.writeByte(0);
        for (int block = 0; block < 2; ++block) {
            const std::string& text = block == 0 ? first : *written;
            if (!compressed) {
                packet.writeByte(0);
                packet.writeShort(static_cast<int16_t>(text.size()));
                for (char c : text) {
                    packet.writeByte(static_cast<uint8_t>(c));
                }
                continue;
            }
            Bytes zipped = Compress(text);
            // The second block carries one byte less than its stream.
            if (block == 1) {
                // The byte removed is the last of the Adler-32 checksum that closes a zlib stream,
                // so the compressed data itself is still complete.
                zipped.pop_back();
            }
            packet.writeByte(1);
            packet.writeShort(static_cast<int16_t>(text.size()));
            // For the second block the length announced is that of the full stream, one more than
            // the bytes that follow. A stream of 100 bytes is written as the length 100 and then
            // 99 bytes.
            packet.writeShort(static_cast<int16_t>(zipped.size() + (block == 1 ? 1 : 0)));
            for (uint8_t byte : zipped) {
                packet.writeByte(byte);
            }
        }
        return packet.GetData();
    };
    seeds.Write("config_message", "plain", message(false));
    seeds.Write("config_message", "compressed", message(true));

    Bytes whole = Compress(*written);
    seeds.Write("unzip_compress", "whole", whole);
    // The same cut as in the compressed message above, but given to the unzip target directly: all
    // the data, with three of the four checksum bytes.
    seeds.Write("unzip_compress", "trailer_cut", Bytes(whole.begin(), whole.end() - 1));
    seeds.Write("unzip_compress", "texts", Compress(seeds.Source("demo/texts.json")));
}

void ReadFileStreamSeeds(Seeds& seeds) {
    // Operation numbers of the target: readByte 0, readBool 1, readChar 2, readShort 3,
    // readUShort 4, readInt 5, readUInt 6, readLong 7, readULong 8, readFloat 9, readDouble 10,
    // readString 11, readBytes 12, readAllByte 13.
    Bytes table = Tessel::DefaultI18nConfig::EncodeTable({{1, "加载中"}, {16, "{0}/{1}"}});
    // The layout is a mode byte, the file content as a piece, then the operations to the end. The
    // 0 here, the 1 of the numbers seed and the 3 of the packaged_resource seed are that mode
    // byte.
    Bytes input{0};
    AppendPiece(input, std::string_view(reinterpret_cast<const char*>(table.data()), table.size()));
    // The run of zeros is not padding: each one is a readByte, stepping through the table a byte
    // at a time before the last readInt, readString and readAllByte.
    input.insert(input.end(), {3, 5, 6, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 11, 13});
    seeds.Write("read_file_stream", "text_table", input);

    Bytes numbers;
    // Lays the values end to end without gaps: 4 bytes for -7, 8 for 2^40, 2 for 300, then the
    // bytes 1 and 'A', 16 in all.
    for (const Bytes& part :
         {Tessel::DBitConverter::GetBytes(int32_t{-7}, false),
          Tessel::DBitConverter::GetBytes(int64_t{1} << 40, false),
          Tessel::DBitConverter::GetBytes(int16_t{300}, false), Bytes{1, 'A'}}) {
        numbers.insert(numbers.end(), part.begin(), part.end());
    }
    Bytes little{1};
    AppendPiece(little,
                std::string_view(reinterpret_cast<const char*>(numbers.data()), numbers.size()));
    // The first five operations, readInt, readLong, readShort, readBool and readChar, match the
    // values in the order written. Those after them start where the numbers have been used up, so
    // they exercise reads at the end of the data.
    little.insert(little.end(), {5, 7, 3, 1, 2, 10, 9, 12, 0, 4, 13});
    seeds.Write("read_file_stream", "little_endian_numbers", little);
    Bytes resource = little;
    // Only the mode byte changes, so the same content and operations run through another way of
    // opening the stream.
    resource[0] = 3;
    seeds.Write("read_file_stream", "packaged_resource", resource);
}

// A parent with two children, one on another layer and one inactive with empty settings.
// AssetSeeds uses this text as a bundle entry, as a prefab file for the packaging tool and as a
// seed by itself, so a change here reaches several seeds.
std::string SmallTemplate() {
    return R"({"root": {"name": "Panel", "components": [
        {"type": "Image", "settings": {"color": [1, 0, 0, 1], "raycastTarget": true}}],
      "children": [
        {"name": "Title", "layer": 5, "components": [
            {"type": "Text", "settings": {"text": "<b>Hi</b>", "fontSize": 20}}]},
        {"name": "Ok", "active": false, "components": [{"type": "Button", "settings": {}}]}]}})";
}

// A face over a body on two pages, with an eye that closes as "eye_open" goes to 0.
std::string SampleCharacterModel() {
    // Each drawable has four points, so eight numbers in both vertices and uvs, and triangle
    // indices from 0 to 3; a keyform's vertices need the same eight numbers. At "eye_open" 0 the
    // eye spans 139 to 141 instead of 130 to 150. The keyform at 1 gives no vertices of its own.
    return R"({"version": 1, "size": [200, 200], "pages": ["skin", "eyes"],
        "parameters": [{"id": "eye_open", "min": 0, "max": 1, "default": 1}],
        "eyeBlinkParameters": ["eye_open"],
        "drawables": [
          {"id": "body", "order": 0, "vertices": [20, 0, 20, 160, 180, 160, 180, 0],
           "uvs": [0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0], "triangles": [0, 1, 2, 2, 3, 0]},
          {"id": "face", "order": 10, "opacity": 0.9,
           "vertices": [50, 80, 50, 180, 150, 180, 150, 80],
           "uvs": [0.5, 0.5, 0.5, 1, 1, 1, 1, 0.5], "triangles": [0, 1, 2, 2, 3, 0]},
          {"id": "eye", "page": 1, "order": 20, "vertices": [70, 130, 70, 150, 95, 150, 95, 130],
           "uvs": [0, 0, 0, 1, 1, 1, 1, 0], "triangles": [0, 1, 2, 2, 3, 0],
           "keyforms": {"parameter": "eye_open", "keys": [
             {"value": 0, "opacity": 0.5, "vertices": [70, 139, 70, 141, 95, 141, 95, 139]},
             {"value": 1}]}}]})";
}

engine::AssetBundleManifest SampleManifest() {
    // Each dependency named is itself an entry. art_fx reaches art_common both directly and
    // through art_ui, so walking the dependencies meets one bundle twice.
    return engine::AssetBundleManifest(
        "AssetBundleManifest",
        {{"art_ui.assetpack", {"art_common.assetpack"}},
         {"art_common.assetpack", {}},
         {"art_fx.assetpack", {"art_ui.assetpack", "art_common.assetpack"}}});
}

void AssetSeeds(Seeds& seeds, const fs::path& work) {
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        // As 37 is odd and there are 256 bytes, each byte value occurs exactly once. Index 7 gives
        // 259, which the cast wraps to 3.
        rgba[i] = static_cast<uint8_t>(i * 37);
    }
    engine::Texture2D texture("icon", 8, 8, rgba);
    // Puts a text, a texture, an object template, a data asset and a manifest into one bundle, so
    // a single seed leads the reader through all of these kinds.
    engine::AssetBundleWriter writer("art_ui.assetpack");
    writer.AddDependency("art_common.assetpack")
        .AddText("motd", seeds.Source("demo/Assets/Art/Config/motd.txt"))
        .AddTexture("icon", texture)
        .Add("panel", engine::AssetType::ObjectTemplate, SmallTemplate())
        .AddData(engine::DataAsset("levels", "LevelTable",
                                   engine::Json::parse(R"({"levels": [1, 2, 3]})")))
        .AddManifest(SampleManifest());
    seeds.Write("asset_bundle", "written", writer.ToBytes());

    // The packaging tool over a small game tree of its own.
    const fs::path source = work / "bundles_src";
    // Nothing here creates the work folders; FuzzHost::WriteFile is relied on to make the parents
    // of the files it writes.
    const fs::path out = work / "bundles_out";
    tessel_fuzz::FuzzHost::WriteFile((source / "Art/Config/motd.txt").string(),
                                     seeds.Source("demo/Assets/Art/Config/motd.txt"));
    // Stores the same pixels as the texture above, this time as a PNG, since the packaging tool
    // starts from source files rather than from objects in memory.
    tessel_fuzz::FuzzHost::WriteFile((source / "Art/UI/icon.png").string(), texture.EncodeToPng());
    tessel_fuzz::FuzzHost::WriteFile((source / "Art/UI/panel.prefab.json").string(),
                                     SmallTemplate());
    Tessel::pack::PackBundles(source.string(), out.string());
    // The packaging tool decides how many bundles there are and what they are called, so the
    // folder is listed instead of naming them here. The packed_ prefix keeps them apart from the
    // "written" seed of the same target.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.is_regular_file()) {
            seeds.Write("asset_bundle", "packed_" + entry.path().filename().string(),
                        Seeds::ReadFile(entry.path()));
        }
    }

    seeds.Write("object_template", "small", SmallTemplate());
    seeds.Write("object_template", "loading_panel",
                seeds.Source("demo/Resources/UI/LoadingPanel.prefab.json"));
    seeds.Write("manifest", "written", SampleManifest().ToJson().dump());
    seeds.Write("character_model", "two_pages", SampleCharacterModel());
}

// An archive of a small tree, written by the archive writer.
std::string Archive(const fs::path& work, const std::string& name, const std::string& password) {
    // The name goes into both the tree and the archive path, so the plain and the locked archive
    // do not share files in the work folder.
    const fs::path tree = work / (name + "_tree");
    tessel_fuzz::FuzzHost::WriteFile((tree / "lua/main.lua").string(), "print('hi')\n");
    tessel_fuzz::FuzzHost::WriteFile((tree / "res/a/b.txt").string(), std::string(300, 'b'));
    tessel_fuzz::FuzzHost::WriteFile((tree / "files.txt").string(), "lua/main.lua|0123\n");
    const std::string archive = (work / (name + ".zip")).string();
    // Passes two folders and one single file, covering both sorts of source the writer accepts. An
    // empty password is how the caller asks for the plain archive.
    if (!Tessel::ZipUtils::Zip(
            {(tree / "lua").string(), (tree / "res").string(), (tree / "files.txt").string()},
            archive, password)) {
        throw std::runtime_error("the archive writer failed");
    }
    return Seeds::ReadFile(archive);
}

void ArchiveSeeds(Seeds& seeds, const fs::path& work) {
    const std::string plain = Archive(work, "plain", "");
    const std::string locked = Archive(work, "locked", tessel_fuzz::kArchivePassword);
    // The first byte of a zip_utils input picks the form (low two bits) and the password (4).
    seeds.Write("zip_utils", "file_plain", std::string(1, '\0') + plain);
    seeds.Write("zip_utils", "stream_plain", std::string(1, '\1') + plain);
    // 6 is 4 + 2: form 2 with the password. The next seed's 0x0e is 8 + 4 + 2, the same form and
    // password with one more bit set. The leading byte is built as std::string(1, c) because a
    // zero byte in a plain literal would end the string at once.
    seeds.Write("zip_utils", "bytes_password", std::string(1, '\6') + locked);
    seeds.Write("zip_utils", "bytes_picky", std::string(1, '\x0e') + locked);
    seeds.Write("patch_zip", "written", locked);

    // The packaging tool's update archive between two builds, and its entry in the answer.
    const fs::path before = work / "build_old";
    const fs::path after = work / "build_new";
    tessel_fuzz::FuzzHost::WriteFile((before / "lua/main.lua").string(), "print(1)\n");
    tessel_fuzz::FuzzHost::WriteFile((after / "lua/main.lua").string(), "print(2)\n");
    tessel_fuzz::FuzzHost::WriteFile((after / "res/new.txt").string(), "new\n");
    const std::string settings = (work / "settings.txt").string();
    // The packaging tool takes the password from a settings file, not from an option. Using the
    // fuzz constant here makes this archive open with the same password as the locked one above.
    tessel_fuzz::FuzzHost::WriteFile(
        settings, std::string("archive_password=") + tessel_fuzz::kArchivePassword + "\n");
    Tessel::pack::UpdateOptions options;
    options.oldBuild = before.string();
    options.newBuild = after.string();
    options.settingsFile = settings;
    options.url = "http://127.0.0.1:30006/res/";
    options.version = "2";
    options.out = (work / "res_2.zip").string();
    auto report = Tessel::pack::PackUpdate(options);
    seeds.Write("patch_zip", "packed_update", Seeds::ReadFile(report.archive));
    seeds.Write("json", "update_entry", Seeds::ReadFile(report.entry));

    devserver::Release release;
    release.appVersion = "1.0.0";
    release.appUrl = "http://127.0.0.1:30006/app.apk";
    release.gameIp = "127.0.0.1:30111";
    // Both versions carry the size and digest of the one archive just packed. Only their names and
    // version numbers differ: res/res_2.zip and res/res_3.zip.
    for (const char* version : {"2", "3"}) {
        release.archives.push_back(devserver::ReleaseArchive{
            std::to_string(report.size), std::string("res/res_") + version + ".zip", version,
            report.sha256, std::nullopt});
    }
    const std::string answer = devserver::AnswerVersionCheck(
        release, devserver::VersionQuery{"1.0.0", "1", "10000"}, "http://127.0.0.1:30006/");
    // The first byte of an update_answer input picks the expansion-file mode.
    seeds.Write("update_answer", "resources", std::string(1, '\0') + answer);
    // Set only after `answer` was made, so that text has no expansion file in it. The
    // version_answer seed below reuses the earlier text; moving this line up would change both it
    // and the "resources" seed.
    release.expansion = devserver::ReleaseExpansion{"obb/main.obb", 123456789};
    seeds.Write("update_answer", "expansion",
                std::string(1, '\1') + devserver::AnswerVersionCheck(
                                           release, devserver::VersionQuery{"1.0.0", "1", "10000"},
                                           "http://127.0.0.1:30006/"));
    seeds.Write("json", "version_answer", answer);
}

void FrameSeeds(Seeds& seeds, const fs::path& work) {
    seeds.Write("build_settings", "demo", seeds.Source("demo/Resources/settings.txt"));
    // Packs the awkward cases into one text: a comment, spaces around a key and its value, a
    // hexadecimal number, an empty line and a value that itself contains an equals sign.
    seeds.Write("build_settings", "written",
                "# comment\n key_derivation_a = 7 \nkey_derivation_m=0x2f6b5d19\n\nk=v=w\n");

    // The three pieces are written in any case, an absent one as the length 0, 0, so the layout
    // does not depend on the first byte. That byte is 1 for the configuration alone and 7, which
    // is 1 + 2 + 4, when all three texts are given.
    auto packConfig = [](uint8_t present, std::string_view config, std::string_view overrides,
                         std::string_view version) {
        Bytes input{present};
        AppendPiece(input, config);
        AppendPiece(input, overrides);
        AppendPiece(input, version);
        return input;
    };
    const std::string config = seeds.Source("demo/Resources/config.txt");
    seeds.Write("pack_config", "demo", packConfig(1, config, "", ""));
    // The overrides mix the line ends \n, a lone \r and \r\n, so splitting on one of them alone
    // would join or dirty some values.
    seeds.Write("pack_config", "override_and_version",
                packConfig(7, config,
                           "CHANNEL_ID=7\nTCP_IP=127.0.0.1\rTCP_PORT=30111\r\nRES_URL=http://r/\n"
                           "IP_SERVER=TRUE\n",
                           "12\n"));

    // The packaging tool's text table from the sample game's texts.
    const std::string table = (work / "languageDefault").string();
    // The packaging tool wants paths rather than contents, which is why this goes through
    // SourceRoot instead of Source.
    Tessel::pack::PackTexts((seeds.SourceRoot() / "demo/texts.json").string(), table);
    Bytes i18n{2};
    AppendPiece(i18n, "3/10");
    AppendPiece(i18n, "12 MB");
    // Covers a left-aligned field, a right-aligned field with a number format, and doubled braces,
    // which stand for literal ones in this style of format string.
    AppendPiece(i18n, "{0,-6}|{1,4:N}|{{x}}");
    const std::string tableBytes = Seeds::ReadFile(table);
    // The table comes last and without a length, so it takes up the rest of the input. The same
    // holds for the file list in the version_files seed below.
    i18n.insert(i18n.end(), tableBytes.begin(), tableBytes.end());
    seeds.Write("i18n_table", "demo_texts", i18n);

    // A file list written by the packaging tool, with the versions around it.
    const fs::path listed = work / "listed";
    tessel_fuzz::FuzzHost::WriteFile((listed / "lua/main.lua").string(), "print(1)\n");
    // The space in the folder name checks that a path in the list is not split at blanks.
    tessel_fuzz::FuzzHost::WriteFile((listed / "res/a b/c.txt").string(), "c\n");
    auto report = Tessel::pack::WriteFileList(listed.string());
    Bytes versions;
    // Compared as text, "1.2.10" sorts before "1.2.9"; compared number by number it is the later
    // version. The pair tells the two ways apart.
    AppendPiece(versions, "1.2.9");
    AppendPiece(versions, "1.2.10");
    // A count of the pieces that follow: 2 is followed by two versions, and the 3 further down by
    // three. Adding a version to either group means raising its count.
    versions.push_back(2);
    AppendPiece(versions, "1.2.10");
    AppendPiece(versions, "1.3");
    versions.push_back(3);
    AppendPiece(versions, "1.2.8");
    AppendPiece(versions, "1.2.10");
    AppendPiece(versions, "2.0");
    const std::string list = Seeds::ReadFile(report.path);
    versions.insert(versions.end(), list.begin(), list.end());
    seeds.Write("version_files", "packed_list", versions);
}

// Runs `chunk` in a state with the module and returns the string it returns.
std::string LuaResult(int (*openModule)(lua_State*), const std::string& chunk,
                      const std::string& argument = {}) {
    // Each call gets a state of its own, so a schema loaded for one seed cannot affect the next.
    // The chunk has to return a string; `argument` reaches it as the global ARG.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, openModule);
    // Asks for no results, so the module table is dropped. The chunks use pb and struct as
    // globals, which means the open function itself has to register them.
    lua_call(L, 0, 0);
    // Pushed with its length, since a serialized schema can contain zero bytes that a C string
    // would stop at.
    lua_pushlstring(L, argument.data(), argument.size());
    lua_setglobal(L, "ARG");
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        // Lua owns the message, so it is copied before lua_close frees it. The result below is
        // copied for the same reason, together with its length, because packed data may contain
        // zeros.
        std::string error = lua_tostring(L, -1);
        lua_close(L);
        throw std::runtime_error("seed script failed: " + error);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string result(text, length);
    lua_close(L);
    return result;
}

// Describes the schema in code, so no .proto file or protoc run is needed. No syntax is set, which
// makes the file proto2; there an enum may start at 1, as Color does.
std::string DescriptorSet() {
    namespace gp = google::protobuf;
    gp::FileDescriptorProto file;
    file.set_name("fuzz.proto");
    file.set_package("fz");
    auto* color = file.add_enum_type();
    color->set_name("Color");
    for (auto [name, number] : {std::pair{"RED", 1}, {"BLUE", 2}}) {
        auto* value = color->add_value();
        value->set_name(name);
        value->set_number(number);
    }
    auto* item = file.add_message_type();
    item->set_name("Item");
    auto field = [](gp::DescriptorProto* message, const char* name, int number,
                    gp::FieldDescriptorProto::Type type,
                    gp::FieldDescriptorProto::Label label =
                        gp::FieldDescriptorProto::LABEL_OPTIONAL,
                    const char* typeName = nullptr) {
        auto* f = message->add_field();
        f->set_name(name);
        f->set_number(number);
        f->set_type(type);
        f->set_label(label);
        if (typeName != nullptr) {
            f->set_type_name(typeName);
        }
    };
    using F = gp::FieldDescriptorProto;
    field(item, "id", 1, F::TYPE_INT32);
    field(item, "name", 2, F::TYPE_STRING);
    field(item, "big", 3, F::TYPE_UINT64);
    field(item, "ratio", 4, F::TYPE_DOUBLE);
    // The leading dot makes the type name fully qualified, so it is resolved from the root and not
    // relative to the message.
    field(item, "color", 5, F::TYPE_ENUM, F::LABEL_OPTIONAL, ".fz.Color");
    auto* bag = file.add_message_type();
    bag->set_name("Bag");
    field(bag, "items", 1, F::TYPE_MESSAGE, F::LABEL_REPEATED, ".fz.Item");
    // sint32 is zigzag-coded: the counts -1, 0, 7 used in LuaSeeds go out as 1, 0, 14, so small
    // negative numbers stay one byte long.
    field(bag, "counts", 2, F::TYPE_SINT32, F::LABEL_REPEATED);
    field(bag, "owner", 3, F::TYPE_BYTES);
    field(bag, "flag", 4, F::TYPE_BOOL);
    gp::FileDescriptorSet set;
    *set.add_file() = file;
    return set.SerializeAsString();
}

void LuaSeeds(Seeds& seeds) {
    const std::string set = DescriptorSet();
    // The value of `big` is 2^64 - 1, passed as text because a Lua number cannot hold it exactly
    // as a positive value. The raw literal leaves "\0\1" for Lua to decode, so no real zero byte
    // cuts the chunk short.
    const std::string message = LuaResult(luaopen_pb, R"(
        assert(pb.load(ARG))
        return pb.encode("fz.Bag", {items = {{id = 1, name = "sword", big = "18446744073709551615",
            ratio = 0.5, color = "BLUE"}, {id = -2}}, counts = {-1, 0, 7}, owner = "\0\1",
            flag = true})
    )",
                                          set);
    // lua_pb input: a 16-bit length, the schema set, the type choice, the message. "fz.Bag" is
    // the first of the sorted type names.
    auto pbInput = [&](uint8_t pick, const std::string& bytes) {
        Bytes input;
        AppendPiece(input, set);
        input.push_back(pick);
        input.insert(input.end(), bytes.begin(), bytes.end());
        return input;
    };
    seeds.Write("lua_pb", "bag", pbInput(0, message));
    // Choice 1 is fz.Item, next after fz.Bag in sorted order. The id is the largest int32, and the
    // enum is given as the number 1 (RED), where the bag gives it by name.
    seeds.Write("lua_pb", "item",
                pbInput(1, LuaResult(luaopen_pb, R"(
        assert(pb.load(ARG))
        return pb.encode("fz.Item", {id = 2147483647, name = "盾", color = 1})
    )",
                                     set)));

    // lua_struct input: the start byte, a 16-bit length, the format, the data.
    for (const auto& [name, format, values] :
         {std::tuple<const char*, const char*, const char*>{"numbers", ">i2I4lBhf d",
                                                            "-2, 70000, -5, 255, -300, 1.5, 2.25"},
          {"strings", "<c3 s x i1 !4 I", "'abc', 'zero', -1, 9"},
          {"native", "=bBhHiIlLc0", "-1, 1, -2, 2, -3, 3, -4, 4, ''"}}) {
        // The format travels as ARG while the values are pasted into the source, so they must be
        // valid Lua expressions, one for each item that consumes a value. In the "strings" row, x
        // and !4 consume none, so its four values go to c3, s, i1 and I.
        const std::string data = LuaResult(
            luaopen_struct, std::string("return struct.pack(ARG, ") + values + ")", format);
        Bytes input{1};
        AppendPiece(input, format);
        input.insert(input.end(), data.begin(), data.end());
        seeds.Write("lua_struct", name, input);
    }
}

// The sample skeleton of the tests, in the form bundles store.
void SkeletonSeeds(Seeds& seeds) {
    engine::Json json = engine::Json::object();
    // Both texts are parsed and nested as JSON values, not stored as strings, so the dump is one
    // document and a malformed sample fails here rather than ending up in a seed.
    json["skeleton"] = engine::ParseJson(skeleton_test::kSkeletonJson, "skeleton");
    json["atlas"] = engine::ParseJson(skeleton_test::kAtlasJson, "atlas");
    seeds.Write("skeleton_asset", "hero", json.dump());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessel-fuzz-seeds <source folder> <output folder>\n");
        return 2;
    }
    try {
        const fs::path out = argv[2];
        // Deletes the whole output folder, so seeds that are no longer produced do not linger. It
        // happens before any source file is read, so the output folder must not contain the source
        // folder or anything worth keeping.
        fs::remove_all(out);
        auto& host = tessel_fuzz::FuzzHost::Get();
        const fs::path work = fs::path(host.Scratch()) / "seed_work";
        Seeds seeds(out, argv[1]);
        PacketSeeds(seeds);
        TcpSeeds(seeds);
        JsonSeeds(seeds);
        ConfigMessageSeeds(seeds);
        ReadFileStreamSeeds(seeds);
        AssetSeeds(seeds, work);
        ArchiveSeeds(seeds, work);
        FrameSeeds(seeds, work);
        LuaSeeds(seeds);
        SkeletonSeeds(seeds);
        std::printf("%zu seeds written to %s\n", seeds.Count(), out.c_str());
    } catch (const std::exception& error) {
        // The first failure ends the run, but the seeds written until then stay on disk. Only exit
        // code 0 means the set is complete; 1 is a failed run and 2 a wrong call.
        std::fprintf(stderr, "tessel-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
