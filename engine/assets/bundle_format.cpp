/*
 * Writes and parses the header and index of a bundle file, and supplies the sources its bytes are
 * read from. ParseHeader comes first, because its result says where the index lies and what
 * checksum it has; ParseIndex then takes those bytes and checks each entry against the file size.
 * Both read through Reader, which throws FormatError when a field runs past the end. The encoders
 * write the same fields in the same order, so a change to one side needs the same change on the
 * other.
 */
#include "engine/assets/bundle_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "engine/core/ascii.h"
#include "engine/core/errors.h"

namespace engine::detail {
namespace {

// name length, name (at least one byte), type, reserved, offset, length
constexpr std::uint64_t kMinimumEntrySize = 4 + 1 + 2 + 2 + 8 + 8;
// A length field and at least one byte, since Reader::String refuses empty strings.
constexpr std::uint64_t kMinimumStringSize = 4 + 1;

// Builds the byte-at-a-time table for CRC-32 with the reflected polynomial, at compile time. Each
// entry is the result of eight single-bit steps: 128 is shifted down to 1 in seven of them, and
// the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Writes the low byte first whatever the byte order of the machine: 0x0102 becomes 02 01. The
// wider versions below do the same.
void PutU16(std::string& out, std::uint16_t value) {
    for (int i = 0; i < 2; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}
void PutU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}
// Throws instead of cutting the value to 32 bits, which would write a count that disagrees with
// the data after it.
void PutCount(std::string& out, size_t count) {
    if (count > 0xFFFFFFFFu) {
        throw ArgumentError("a bundle index field is too large for its 32-bit count");
    }
    PutU32(out, static_cast<std::uint32_t>(count));
}
// The length counts bytes and there is no terminator: "ab" becomes 02 00 00 00 61 62.
void PutString(std::string& out, std::string_view text) {
    PutCount(out, text.size());
    out.append(text);
}

std::string Problem(std::string_view label, const std::string& problem) {
    return "asset bundle " + std::string(label) + ": " + problem;
}

// Reads little-endian fields, refusing any read past the end.
class Reader {
  public:
    // Keeps views only, so the bytes and both texts must outlive the reader.
    Reader(std::string_view bytes, std::string_view label, std::string_view part)
        : m_bytes(bytes), m_label(label), m_part(part) {}

    // Cannot wrap below zero, because the position moves forward only after Need has confirmed
    // that the bytes are there.
    std::uint64_t Remaining() const { return m_bytes.size() - m_position; }

    // `size` may be at most 8, the width of the result. The cast to unsigned char keeps a byte
    // such as 0xFF from being sign-extended over the higher bits.
    std::uint64_t Unsigned(int size, const char* field) {
        Need(static_cast<std::uint64_t>(size), field);
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_position + i]))
                     << (8 * i);
        }
        m_position += static_cast<size_t>(size);
        return value;
    }

    std::string String(const char* field) {
        std::uint64_t length = Unsigned(4, field);
        // Checked before the string is made, so a damaged length near 4 GB fails here and not in
        // an allocation of that size.
        Need(length, field);
        std::string text(m_bytes.substr(m_position, static_cast<size_t>(length)));
        m_position += static_cast<size_t>(length);
        if (text.empty()) {
            Fail(std::string(field) + " is empty");
        }
        return text;
    }

    // A count is believable only if that many of the smallest item fit in what is left.
    std::uint64_t Count(const char* what, std::uint64_t minimumItemSize) {
        std::uint64_t count = Unsigned(4, what);
        // With 100 bytes left and entries of at least 25 bytes, a count of 4 passes and 5 fails.
        // This also bounds what a caller reserves from the count.
        if (count > Remaining() / minimumItemSize) {
            Fail("its index claims " + std::to_string(count) + " " + what + ", more than its " +
                 std::to_string(Remaining()) + " remaining bytes can hold");
        }
        return count;
    }

    [[noreturn]] void Fail(const std::string& problem) const {
        throw FormatError(Problem(m_label, problem));
    }

  private:
    void Need(std::uint64_t size, const char* field) const {
        if (size > Remaining()) {
            // The position counts from the start of the part being read, so for the index it is
            // not a file offset.
            Fail("the " + std::string(m_part) + " ends inside " + field + " (at byte " +
                 std::to_string(m_position) + " of " + std::to_string(m_bytes.size()) + ")");
        }
    }

    std::string_view m_bytes;
    std::string_view m_label;
    std::string_view m_part;
    size_t m_position = 0;
};

class FileSource : public BundleSource {
  public:
    // Takes over the descriptor and closes it on destruction. The size is the one seen at opening
    // and is not refreshed.
    FileSource(int descriptor, std::uint64_t size, std::string path)
        : m_descriptor(descriptor), m_size(size), m_path(std::move(path)) {}
    ~FileSource() override { ::close(m_descriptor); }

    std::uint64_t Size() const override { return m_size; }

    std::string Read(std::uint64_t offset, std::uint64_t length) const override {
        std::string bytes(static_cast<size_t>(length), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            // pread may return fewer bytes than asked for, hence the loop. It takes its own offset
            // and leaves the descriptor's position alone, so reads from several threads do not
            // disturb each other.
            ssize_t got = ::pread(m_descriptor, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw IoError("cannot read asset bundle '" + m_path + "': " + std::strerror(errno));
            }
            // Zero means end of file. Without this check the loop would never finish on a file
            // that was truncated after opening.
            if (got == 0) {
                throw IoError("asset bundle '" + m_path + "' became shorter after it was opened");
            }
            done += static_cast<size_t>(got);
        }
        return bytes;
    }

  private:
    int m_descriptor;
    std::uint64_t m_size;
    std::string m_path;
};

class BytesSource : public BundleSource {
  public:
    explicit BytesSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::string Read(std::uint64_t offset, std::uint64_t length) const override {
        // A range running past the end gives a shorter string instead of an error, and an offset
        // beyond the end throws std::out_of_range. ParseIndex compares the size it receives with
        // the header's for this reason among others.
        return m_bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }

  private:
    std::string m_bytes;
};

}  // namespace

// The usual CRC-32, which starts from all ones and inverts the result. Empty input gives 0, as the
// two inversions cancel.
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string EncodeHeader(const BundleHeader& header) {
    std::string out(kBundleMagic);
    PutU32(out, kBundleVersion);
    // This and the reserved field must be zero, as ParseHeader refuses other values.
    PutU32(out, 0);  // flags
    PutU64(out, header.indexOffset);
    PutU64(out, header.indexLength);
    PutU32(out, header.indexCrc);
    PutU32(out, 0);  // reserved
    return out;
}

// Entry offsets count from the start of the file. Numbers have a fixed width, so the encoded size
// depends on the names and the number of items, not on the offsets and lengths.
std::string EncodeIndex(const BundleIndex& index) {
    std::string out;
    PutString(out, index.name);
    PutCount(out, index.dependencies.size());
    for (const auto& dependency : index.dependencies) {
        PutString(out, dependency);
    }
    PutCount(out, index.entries.size());
    for (const auto& entry : index.entries) {
        PutString(out, entry.name);
        PutU16(out, static_cast<std::uint16_t>(entry.type));
        PutU16(out, 0);  // reserved
        PutU64(out, entry.offset);
        PutU64(out, entry.length);
    }
    return out;
}

// `bytes` may hold more than the header; only its first kBundleHeaderSize bytes are read. The
// magic number is compared before the version, so a file of another kind is reported as such and
// not as an unsupported version.
BundleHeader ParseHeader(std::string_view bytes, std::uint64_t fileSize, std::string_view label) {
    if (fileSize < kBundleHeaderSize || bytes.size() < kBundleHeaderSize) {
        throw FormatError(Problem(label, "the file ends inside its header (" +
                                             std::to_string(fileSize) + " of " +
                                             std::to_string(kBundleHeaderSize) + " bytes)"));
    }
    Reader reader(bytes.substr(0, kBundleHeaderSize), label, "header");
    if (bytes.substr(0, kBundleMagic.size()) != kBundleMagic) {
        reader.Fail("not an asset bundle (wrong magic number)");
    }
    // Only moves the reader past the magic number, which was compared above.
    reader.Unsigned(static_cast<int>(kBundleMagic.size()), "the magic number");
    auto version = reader.Unsigned(4, "the version");
    if (version != kBundleVersion) {
        reader.Fail("format version " + std::to_string(version) + " is not supported (this is " +
                    std::to_string(kBundleVersion) + ")");
    }
    if (auto flags = reader.Unsigned(4, "the flags"); flags != 0) {
        reader.Fail("unknown header flags " + std::to_string(flags));
    }
    BundleHeader header;
    header.indexOffset = reader.Unsigned(8, "the index offset");
    header.indexLength = reader.Unsigned(8, "the index length");
    header.indexCrc = static_cast<std::uint32_t>(reader.Unsigned(4, "the index checksum"));
    if (reader.Unsigned(4, "the reserved field") != 0) {
        reader.Fail("the reserved header field is not zero");
    }
    // Subtracts instead of adding offset and length, since that sum could wrap. In a file of 1000
    // bytes with offset 900, a length of 2^64 - 1 exceeds the 100 bytes left and is refused,
    // whereas the sum would wrap to 899 and pass. The offset is tested first so that the
    // subtraction itself cannot wrap.
    if (header.indexOffset < kBundleHeaderSize || header.indexOffset > fileSize ||
        header.indexLength > fileSize - header.indexOffset) {
        reader.Fail("its index (offset " + std::to_string(header.indexOffset) + ", length " +
                    std::to_string(header.indexLength) + ") lies outside the file of " +
                    std::to_string(fileSize) + " bytes");
    }
    return header;
}

// `header` must come from ParseHeader with the same file size; the sums below rely on the range it
// checked.
BundleIndex ParseIndex(std::string_view bytes, const BundleHeader& header, std::uint64_t fileSize,
                       std::string_view label) {
    Reader reader(bytes, label, "index");
    if (bytes.size() != header.indexLength) {
        reader.Fail("its index could not be read whole");
    }
    // Done before any field is read, so that damage is reported as damage and not as some odd name
    // or count.
    if (Crc32(bytes) != header.indexCrc) {
        reader.Fail("its index is damaged (checksum mismatch)");
    }
    BundleIndex index;
    index.name = reader.String("the bundle name");
    auto dependencies = reader.Count("dependencies", kMinimumStringSize);
    for (std::uint64_t i = 0; i < dependencies; ++i) {
        index.dependencies.push_back(reader.String("a dependency name"));
    }
    auto count = reader.Count("assets", kMinimumEntrySize);
    index.entries.reserve(static_cast<size_t>(count));
    // Asset data may start only after the index. The sum cannot overflow, because ParseHeader made
    // sure it is within the file size.
    std::uint64_t blobsStart = header.indexOffset + header.indexLength;
    std::set<std::pair<std::string, AssetType>> seen;
    for (std::uint64_t i = 0; i < count; ++i) {
        BundleEntry entry;
        entry.name = reader.String("an asset name");
        entry.key = LowerAscii(entry.name);
        auto code = static_cast<std::uint16_t>(reader.Unsigned(2, "an asset type"));
        auto type = AssetTypeFromCode(code);
        // Unknown numbers stop the whole index here, so each entry that is kept has a type from
        // the enum.
        if (!type) {
            reader.Fail("asset '" + entry.name + "' has the unknown type " + std::to_string(code));
        }
        entry.type = *type;
        if (reader.Unsigned(2, "an asset entry") != 0) {
            reader.Fail("the reserved field of asset '" + entry.name + "' is not zero");
        }
        entry.offset = reader.Unsigned(8, "an asset offset");
        entry.length = reader.Unsigned(8, "an asset length");
        // The same wrap-free range test as for the index. An empty asset may sit exactly at the
        // end of the file.
        if (entry.offset < blobsStart || entry.offset > fileSize ||
            entry.length > fileSize - entry.offset) {
            reader.Fail("asset '" + entry.name + "' (offset " + std::to_string(entry.offset) +
                        ", length " + std::to_string(entry.length) +
                        ") lies outside the data area of the file of " + std::to_string(fileSize) +
                        " bytes");
        }
        // Names clash by lower-case key and type together: a Texture2D 'Icon' and a Sprite 'icon'
        // can share a bundle, but two sprites named so cannot. This has to come before the entry
        // is moved into the index.
        if (!seen.emplace(entry.key, entry.type).second) {
            reader.Fail("it holds two " + std::string(AssetTypeName(entry.type)) +
                        " assets named '" + entry.name + "'");
        }
        index.entries.push_back(std::move(entry));
    }
    // Bytes left over mean that the counts and the index length disagree, so the index is refused
    // even though each entry was readable.
    if (reader.Remaining() != 0) {
        reader.Fail(std::to_string(reader.Remaining()) + " unexpected bytes follow its index");
    }
    return index;
}

std::unique_ptr<BundleSource> OpenFileSource(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw IoError("cannot open asset bundle '" + path + "': " + std::strerror(errno));
    }
    struct stat status {};
    // The size from fstat is used as the file's length, which holds for regular files but not for
    // pipes or devices. No FileSource owns the descriptor yet, so it is closed by hand before
    // throwing.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw IoError("cannot open asset bundle '" + path + "': not a regular file");
    }
    return std::make_unique<FileSource>(descriptor, static_cast<std::uint64_t>(status.st_size),
                                        path);
}

std::unique_ptr<BundleSource> MemorySource(std::string bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

}  // namespace engine::detail
