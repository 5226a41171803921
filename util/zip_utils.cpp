/*
 * Packs files and folders into zip archives and unpacks archives from a path, a byte block or a
 * stream, on top of libzip. Zip opens the output, collects entries through ZipFile and the
 * recursive ZipDirectory, and has the archive written at zip_close. The UnzipFile overloads differ
 * only in how they open the archive; they meet in UnzipArchive, which runs zip_entry::UnpackAll.
 * That loop checks where each entry would land and hands it to Extract, which pulls bytes from an
 * EntryReader into a temporary file and then replaces the target. The zip_entry functions report
 * errors by throwing, and the ZipUtils side turns those exceptions into a log line and a false
 * result.
 */
#include "util/zip_utils.h"

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/debug.h"
#include "engine/core/errors.h"

namespace fs = std::filesystem;

namespace Tessel {
namespace zip_entry {

// Gives the root the form TargetInside needs: absolute, without "." or "..", and without a
// trailing slash, whose empty last part would match no part of a target. The work is purely
// textual, so symbolic links are not resolved.
fs::path NormalRoot(const fs::path& root) {
    fs::path normal = fs::absolute(root).lexically_normal();
    // The second test keeps "/" as it is: it has no file name either, but also no relative part to
    // shorten.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();  // "a/b/" → "a/b"
    }
    return normal;
}

// Joins and normalises first, then compares part by part. With root "/data/out", the name
// "a/../../x" becomes "/data/x", whose part "x" differs from "out", so there is no target.
// Comparing parts instead of characters also keeps "/data/out2/f" from counting as inside
// "/data/out". The root must come from NormalRoot.
std::optional<fs::path> TargetInside(const fs::path& normalRoot, std::string_view name) {
    // Joining a path that begins with "/" would discard the root altogether, so such a name is
    // refused before the join.
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    fs::path target = (normalRoot / fs::path(name)).lexically_normal();
    auto rootPart = normalRoot.begin();
    auto targetPart = target.begin();
    for (; rootPart != normalRoot.end(); ++rootPart, ++targetPart) {
        if (targetPart == target.end() || *rootPart != *targetPart) {
            return std::nullopt;
        }
    }
    // Something below the root must remain; a folder name leaves a trailing empty part.
    if (targetPart == target.end() || targetPart->empty()) {
        // Names such as "." or "a/.." end here, because they normalise to the root itself.
        return std::nullopt;
    }
    return target;
}

bool IsSymlink(zip_t* archive, uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // Archives made on Unix keep the file mode in the upper 16 bits of the attributes. For
    // 0xA1FF0000 the shift gives 0xA1FF, octal 120777, and the type bits 120000 mark a link. On
    // other systems these bits mean something else, hence the test of the system first.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Does not return. The error code decides the exception type: file, system and memory troubles
// become IoError, while the rest, such as a wrong password or a bad CRC, become FormatError.
void Throw(int zipErrorCode, int systemError, const std::string& context) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, zipErrorCode, systemError);
    // The text belongs to the error object, so it is copied into the message before zip_error_fini
    // releases it.
    std::string message = context + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    switch (zipErrorCode) {
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_WRITE:
        case ZIP_ER_SEEK:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_CLOSE:
        case ZIP_ER_RENAME:
        case ZIP_ER_REMOVE:
        case ZIP_ER_EXISTS:
        case ZIP_ER_RDONLY:
        case ZIP_ER_MEMORY:
            throw engine::IoError(message);
        default:
            throw engine::FormatError(message);
    }
}

namespace {

// Only reads the error, which stays with the archive or file it came from.
[[noreturn]] void ThrowFrom(zip_error_t* error, const std::string& context) {
    Throw(zip_error_code_zip(error), zip_error_code_system(error), context);
}

std::string EntryName(zip_t* archive, uint64_t index) {
    const char* name = zip_get_name(archive, index, 0);
    // An entry without a readable name appears in messages by its index, such as "#3".
    return name ? std::string(name) : std::string("#").append(std::to_string(index));
}

// Pulls an entry's uncompressed bytes; 0 once the entry is over and its checks have passed.
class EntryReader {
  public:
    // Extract destroys its reader through this base, so the destructor must be virtual for the
    // derived readers to close their file and end their inflater.
    virtual ~EntryReader() = default;
    virtual size_t Read(char* data, size_t size) = 0;
};

using EntryFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// The flags choose what comes out: 0 gives deciphered, uncompressed bytes, and ZIP_FL_ENCRYPTED
// gives the bytes as stored, still enciphered.
EntryFile Open(zip_t* archive, uint64_t index, zip_flags_t flags, const std::string& context) {
    EntryFile file(zip_fopen_index(archive, index, flags), &zip_fclose);
    if (!file) {
        ThrowFrom(zip_get_error(archive), context);
    }
    return file;
}

size_t ReadFile(zip_file_t* file, void* data, size_t size, const std::string& context) {
    zip_int64_t read = zip_fread(file, data, size);
    if (read < 0) {
        // A failed read leaves its error in the file handle, unlike a failed opening, which leaves
        // it in the archive.
        ThrowFrom(zip_file_get_error(file), context);
    }
    return static_cast<size_t>(read);
}

// Leaves deciphering, inflating and checking to libzip. It takes no password of its own:
// UnzipArchive has set it as the archive's default before the entry is opened.
class LibzipReader : public EntryReader {
  public:
    LibzipReader(zip_t* archive, uint64_t index, std::string context)
        : m_context(std::move(context)), m_file(Open(archive, index, 0, m_context)) {}

    size_t Read(char* data, size_t size) override {
        return ReadFile(m_file.get(), data, size, m_context);
    }

  private:
    // Must stay declared before m_file: members are built in this order, and opening the file
    // already uses the context.
    std::string m_context;
    EntryFile m_file;
};

// libzip deciphers the traditional PKWARE cipher a byte at a time through two calls into zlib,
// which alone makes a large update archive unpack markedly slower than with unzip. Such entries,
// stored or deflated, are read raw and deciphered and inflated here, with libzip's checks: the
// header's check byte, the inflater's own, the size and the CRC.
class PkwareReader : public EntryReader {
  public:
    // The reader does without libzip's checks, so it needs sizes, CRC and both methods from the
    // directory. An entry that lacks one of them, or uses another cipher or compression, goes to
    // LibzipReader.
    static bool Handles(const zip_stat_t& stat) {
        constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                         ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return (stat.valid & kNeeded) == kNeeded && stat.encryption_method == ZIP_EM_TRAD_PKWARE &&
               (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    }

    // The steps depend on each other: the password sets the keys, the keys decipher the 12-byte
    // header, and the header moves the keys on to where the entry's data begins. Checking the
    // header here means most wrong passwords fail before Extract creates a file.
    PkwareReader(zip_t* archive, uint64_t index, const zip_stat_t& stat, std::string_view password,
                 std::string context)
        : m_context(std::move(context)),
          m_stat(stat),
          m_raw(Open(archive, index, ZIP_FL_ENCRYPTED, m_context)),
          m_table(get_crc_table()) {
        if (password.empty()) {
            Throw(ZIP_ER_NOPASSWD, 0, m_context);
        }
        for (char c : password) {
            UpdateKeys(static_cast<uint8_t>(c));
        }
        uint8_t header[12];
        // The compressed size counts the 12 header bytes, so a smaller one cannot be right. A size
        // of 112 leaves 100 bytes of data.
        if (m_stat.comp_size < sizeof header ||
            ReadFile(m_raw.get(), header, sizeof header, m_context) != sizeof header) {
            Throw(ZIP_ER_INCONS, 0, m_context);
        }
        m_rawLeft = m_stat.comp_size - sizeof header;
        Decipher(header, sizeof header);
        // The last header byte repeats the CRC's high byte, or the high byte of the DOS time
        // when the archiver wrote the CRC after the data.
        uint8_t check = header[11];
        // One byte is a weak test: about one wrong password in 256 matches by chance, or two where
        // the time is accepted as well. Those are caught later by the inflater, the size or the
        // CRC.
        if (check != ((m_stat.crc >> 24) & 0xFF) &&
            !(m_stat.valid & ZIP_STAT_MTIME && check == DosTimeHighByte(m_stat.mtime))) {
            Throw(ZIP_ER_WRONGPASSWD, 0, m_context);
        }
        if (m_stat.comp_method == ZIP_CM_DEFLATE) {
            // Negative window bits mean raw deflate data with a 32 KiB window. Zip entries carry
            // no zlib header, so the positive form would reject them.
            if (inflateInit2(&m_stream, -15) != Z_OK) {
                Throw(ZIP_ER_MEMORY, 0, m_context);
            }
            m_inflating = true;
            m_input.resize(16384);
        }
    }

    ~PkwareReader() override {
        if (m_inflating) {
            inflateEnd(&m_stream);
        }
    }

    // The size asked for must be above 0, because a result of 0 is taken as the end of the entry.
    size_t Read(char* data, size_t size) override {
        size_t produced =
            m_inflating ? Inflate(reinterpret_cast<uint8_t*>(data), size) : Copy(data, size);
        if (produced == 0) {
            // The end counts only once both size and CRC agree with the directory, so a caller
            // that sees 0 has the complete entry.
            if (m_done != m_stat.size) {
                Throw(ZIP_ER_INCONS, 0, m_context);
            }
            if (m_crc != m_stat.crc) {
                Throw(ZIP_ER_CRC, 0, m_context);
            }
            return 0;
        }
        m_done += produced;
        // Tested for each piece, so an entry that inflates beyond its stated size stops at the
        // first piece too many and does not fill the disk first.
        if (m_done > m_stat.size) {
            Throw(ZIP_ER_INCONS, 0, m_context);  // more data than the directory says
        }
        // The CRC is taken over the plain, uncompressed bytes and carried from piece to piece.
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(produced));
        return produced;
    }

  private:
    // A DOS time holds the hour in bits 11 to 15 and the minute in bits 5 to 10, so its high byte
    // is the hour and the upper three bits of the minute. 14:37 gives 112 | 4 = 116. Local time is
    // used because libzip made the time stamp from the DOS fields as local time.
    static uint8_t DosTimeHighByte(std::time_t time) {
        std::tm local{};
        localtime_r(&time, &local);
        return static_cast<uint8_t>((local.tm_hour << 3) | (local.tm_min >> 3));
    }

    // Each key takes in the new value of the one before it, so the three lines cannot change
    // places. The multiplication is meant to wrap at 32 bits.
    void UpdateKeys(uint8_t plain) {
        m_keys[0] = m_table[(m_keys[0] ^ plain) & 0xFF] ^ (m_keys[0] >> 8);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = m_table[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8);
    }

    // Works in place. The keys move on with the plain byte, not the enciphered one, so each byte
    // must pass through once and in order; skipping or repeating one garbles what follows.
    void Decipher(uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            // The mask keeps t within 16 bits, so the product below is at most 65535 * 65534,
            // which still fits 32 bits.
            uint32_t t = (m_keys[2] | 2) & 0xFFFF;
            data[i] = static_cast<uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
            UpdateKeys(data[i]);
        }
    }

    // Returns deciphered bytes, at most as many as the entry has left, and 0 once they are used
    // up. A file that ends before the promised count throws.
    size_t ReadRaw(uint8_t* data, size_t size) {
        size_t wanted = static_cast<size_t>(std::min<zip_uint64_t>(size, m_rawLeft));
        size_t got = wanted ? ReadFile(m_raw.get(), data, wanted, m_context) : 0;
        if (got < wanted) {
            Throw(ZIP_ER_INCONS, 0, m_context);
        }
        m_rawLeft -= got;
        Decipher(data, got);
        return got;
    }

    // A stored entry needs no inflating, so it is deciphered directly in the caller's buffer.
    size_t Copy(char* data, size_t size) { return ReadRaw(reinterpret_cast<uint8_t*>(data), size); }

    size_t Inflate(uint8_t* data, size_t size) {
        // The deflate stream marks its own end, and inflate must not be called again after it.
        // Read then gets its 0 and makes the final checks.
        if (m_ended) {
            return 0;
        }
        m_stream.next_out = data;
        m_stream.avail_out = static_cast<uInt>(size);
        while (m_stream.avail_out > 0) {
            // Input is fetched only when the last block is used up; what inflate leaves unread
            // stays in m_input for the next call. When no raw bytes remain, avail_in stays 0 and
            // inflate reports the missing data.
            if (m_stream.avail_in == 0) {
                m_stream.next_in = m_input.data();
                m_stream.avail_in = static_cast<uInt>(ReadRaw(m_input.data(), m_input.size()));
            }
            int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_ended = true;
                break;
            }
            // With room for output, no progress (Z_BUF_ERROR) means the data ended too soon.
            if (status != Z_OK) {
                Throw(ZIP_ER_COMPRESSED_DATA, 0, m_context);
            }
        }
        // With 1024 bytes asked for and 24 still free, 1000 were produced. A short count happens
        // only at the end of the stream.
        return size - m_stream.avail_out;
    }

    // Built before m_raw, whose opening already uses it.
    std::string m_context;
    zip_stat_t m_stat;
    EntryFile m_raw;
    const z_crc_t* m_table;
    // The fixed starting keys of this cipher; the constructor mixes the password into them.
    uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    // Enciphered bytes not yet read, without the 12-byte header.
    zip_uint64_t m_rawLeft = 0;
    // Must start zeroed: null allocator fields make zlib use its own, and avail_in of 0 makes the
    // first Inflate call fetch input.
    z_stream m_stream{};
    // Tells a deflated entry from a stored one, and tells the destructor that there is an inflater
    // to end.
    bool m_inflating = false;
    bool m_ended = false;
    // Holds deciphered but still compressed bytes. It stays empty for stored entries, which do not
    // use it.
    std::vector<uint8_t> m_input;
    uLong m_crc = crc32(0, nullptr, 0);
    // Plain bytes handed out so far, compared with the size in the directory.
    zip_uint64_t m_done = 0;
};

}  // namespace

// Writes one entry to a neighbouring temporary file and puts it in place only when it is complete
// and checked. A bad entry therefore leaves an existing target untouched. The parent folder must
// exist, and chunkSize must be above 0, since an empty read would pass for the end.
void Extract(zip_t* archive, uint64_t index, const fs::path& target, size_t chunkSize,
             std::string_view password) {
    std::string context = "archive entry '" + EntryName(archive, index) + "'";
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        ThrowFrom(zip_get_error(archive), context);
    }
    // libzip loses what it set up for an entry whose cipher it does not know when the opening
    // then fails, so such an entry is refused before it is opened.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(stat.encryption_method, 0)) {
        throw engine::FormatError(context + " is enciphered with an unknown method (" +
                                  std::to_string(stat.encryption_method) + ")");
    }
    // The reader is made before the output is opened, so an entry that cannot be opened or has the
    // wrong password does not create a temporary file.
    std::unique_ptr<EntryReader> reader;
    if (PkwareReader::Handles(stat)) {
        reader = std::make_unique<PkwareReader>(archive, index, stat, password, context);
    } else {
        reader = std::make_unique<LibzipReader>(archive, index, context);
    }
    // "a.txt" is written as "a.txt.unzipping" in the same folder, which keeps the later rename
    // within one file system.
    fs::path temporary = target;
    temporary += ".unzipping";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        throw engine::IoError("cannot create " + temporary.string() + ": " + std::strerror(errno));
    }
    std::vector<char> buffer(chunkSize);
    try {
        // The loop ends on 0, which a reader gives only after its checks have passed. A failed
        // check throws from here, before the target is touched.
        while (size_t read = reader->Read(buffer.data(), buffer.size())) {
            if (std::fwrite(buffer.data(), 1, read, out) != read) {
                throw engine::IoError("cannot write " + temporary.string() + ": " +
                                      std::strerror(errno));
            }
        }
        std::FILE* closing = out;
        // Cleared before closing, because the stream is gone even when fclose fails, and the
        // handler below would close it a second time.
        out = nullptr;
        // Buffered bytes may reach the disk only now, so a full disk can first show here.
        if (std::fclose(closing) != 0) {
            throw engine::IoError("cannot write " + temporary.string() + ": " +
                                  std::strerror(errno));
        }
        // The older file goes only now that the entry is complete. It is removed rather than
        // renamed over: ext4 writes a file renamed over another back to disk at once, which
        // would make every replaced file cost a synchronous write.
        std::error_code error;
        std::error_code missing;
        // symlink_status does not follow links. A link at the target is therefore not removed
        // here; the rename then replaces the link itself and leaves the file it points to alone. A
        // target that does not exist yet is no error.
        if (fs::is_regular_file(fs::symlink_status(target, missing))) {
            fs::remove(target, error);
        }
        if (!error) {
            fs::rename(temporary, target, error);
        }
        if (error) {
            throw engine::IoError("cannot replace " + target.string() + ": " + error.message());
        }
    } catch (...) {
        if (out) {
            std::fclose(out);
        }
        // A failure to remove the temporary file is dropped so that the first error is the one
        // that reaches the caller.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void ArchiveCloser::operator()(zip_t* archive) const {
    // Discards without writing. An archive that still has unsaved changes when its owner goes out
    // of scope leaves the output file as it was; saving takes an explicit zip_close.
    zip_discard(archive);
}

// Handles the entries in archive order, each through the same steps: before, target check, folder,
// extraction, after. The first error throws and ends the run, and entries already unpacked stay on
// disk. The root must come from NormalRoot.
void UnpackAll(zip_t* archive, const fs::path& normalRoot, const UnpackSteps& steps) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(archive, entry.index, 0, &stat) != 0) {
            throw engine::FormatError("archive entry #" + std::to_string(i) + ": " +
                                      zip_strerror(archive));
        }
        entry.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
        // A zip archive marks a folder only by the trailing "/" of its name.
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.time = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
        // The hook may refuse an entry, which skips it without a log line and without the after
        // step. It gets the entry by reference, so the fields it leaves are the ones used below.
        if (steps.before && !steps.before(entry)) {
            continue;
        }
        auto target = TargetInside(normalRoot, entry.name);
        // Such an entry is passed over with a warning, and the remaining ones are still unpacked.
        if (!target || IsSymlink(archive, entry.index)) {
            engine::Debug::LogWarning(std::string(steps.logPrefix) + "skipped the archive entry '" +
                                      entry.name +
                                      "': links and paths outside the target folder are not "
                                      "unpacked");
            continue;
        }
        // Archives need not list their folders, so a file's parent folder is made here as well. An
        // existing folder is no error.
        const fs::path& folder = entry.isDirectory ? *target : target->parent_path();
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            throw engine::IoError("cannot create the folder " + folder.string() + ": " +
                                  error.message());
        }
        // A folder is done once it exists, so the after step runs for files only.
        if (entry.isDirectory) {
            continue;
        }
        Extract(archive, entry.index, *target, steps.chunkSize, steps.password);
        if (steps.after) {
            steps.after(entry);
        }
    }
}

}  // namespace zip_entry

namespace {

constexpr std::string_view kZipLog = "[ZipUtility.Zip]: ";
constexpr std::string_view kZipFileLog = "[ZipUtility.ZipFile]: ";
constexpr std::string_view kZipDirectoryLog = "[ZipUtility.ZipDirectory]: ";
constexpr std::string_view kUnzipLog = "[ZipUtility.UnzipFile]: ";
// Bytes moved per read and write. It must stay above 0, as Extract takes an empty read for the end
// of an entry.
constexpr size_t kUnzipChunk = 1024;

void LogError(std::string_view prefix, std::string_view text) {
    engine::Debug::LogError(std::string(prefix) + std::string(text));
}

using zip_entry::Archive;

// Reads a whole file into a malloc'd block, which libzip frees once the archive is written.
std::pair<void*, size_t> ReadWholeFile(const std::string& path) {
    // The deleter closes the file on each way out, including the exceptions below, and is not
    // called for a null file.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> in(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    if (!in) {
        throw engine::IoError("cannot read " + path + ": " + std::strerror(errno));
    }
    // One byte more than the file's size, so that reading it whole ends at the end of the file.
    size_t capacity = 1;
    std::error_code ignored;
    // Where the size cannot be found, the buffer starts at one byte and grows by doubling as the
    // data comes in.
    if (auto size = fs::file_size(path, ignored); !ignored) {
        capacity += static_cast<size_t>(size);
    }
    std::unique_ptr<char, decltype(&std::free)> data(static_cast<char*>(std::malloc(capacity)),
                                                     &std::free);
    size_t size = 0;
    for (;;) {
        // Tested at the top of the loop, so one check covers both a failed first allocation and a
        // failed enlargement.
        if (!data) {
            throw engine::IoError("not enough memory to read " + path);
        }
        size += std::fread(data.get() + size, 1, capacity - size, in.get());
        // A short read means the end or an error, which the test after the loop tells apart. A
        // 10-byte file has capacity 11, so the first read of 10 already ends the loop.
        if (size < capacity) {
            break;
        }
        capacity *= 2;  // the file grew since its size was taken
        if (char* grown = static_cast<char*>(std::realloc(data.get(), capacity))) {
            // realloc has already taken over the old block, so the pointer is given up first;
            // resetting it directly would free that block again.
            data.release();
            data.reset(grown);
        } else {
            // A failed realloc leaves the old block allocated. This frees it and leaves data null,
            // which the next pass reports.
            data.reset();
        }
    }
    if (std::ferror(in.get())) {
        throw engine::IoError("cannot read " + path + ": " + std::strerror(errno));
    }
    // The block passes to the caller, who must free it or hand it to libzip. For an empty file it
    // is still an allocated block, with size 0.
    return {data.release(), size};
}

// A libzip source over a seekable std::istream, read in place from where it stood.
struct StreamSource {
    // Borrowed: the stream must outlive the archive read from it.
    std::istream* in = nullptr;
    // Offset in the stream where the archive begins. libzip's positions count from here, so an
    // archive may follow other data in the same stream.
    std::streamoff start = 0;
    zip_uint64_t size = 0;
    zip_uint64_t position = 0;
    zip_error_t error;

    // libzip hands back the pointer given when the source was created, and this turns it into the
    // object again.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<StreamSource*>(self)->Handle(data, length, command);
    }

    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // position stays within size, because the seek command below refuses anything
                // outside, so the subtraction cannot wrap.
                zip_uint64_t wanted = std::min(length, size - position);
                // An earlier read that met the end leaves the stream in a failed state, and
                // reading on would fail until that is cleared.
                in->clear();
                in->seekg(start + static_cast<std::streamoff>(position));
                in->read(static_cast<char*>(data), static_cast<std::streamsize>(wanted));
                auto got = static_cast<zip_uint64_t>(in->gcount());
                // A short read without a stream failure is passed on as a smaller count; only a
                // broken stream is an error.
                if (got < wanted && in->bad()) {
                    zip_error_set(&error, ZIP_ER_READ, EIO);
                    return -1;
                }
                position += got;
                return static_cast<zip_int64_t>(got);
            }
            // There is nothing to release: the object lives in UnzipFile, and the stream belongs
            // to that method's caller.
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
                if (!stat) {
                    return -1;
                }
                // Only the size is known, so only its bit is marked valid. libzip needs it to find
                // the directory at the end of the archive.
                zip_stat_init(stat);
                stat->size = size;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_SEEK: {
                // data holds an offset and its origin. The helper turns them into a position from
                // the start and fails with the error set when the result lies outside 0 to size.
                zip_int64_t next =
                    zip_source_seek_compute_offset(position, size, data, length, &error);
                if (next < 0) {
                    return -1;
                }
                position = static_cast<zip_uint64_t>(next);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(position);
            case ZIP_SOURCE_SUPPORTS:
                // libzip asks for this set to learn what it may call. Seeking and telling are
                // needed because a zip archive is read from its end; no writing command is listed,
                // which fits the read-only opening. The -1 ends the list.
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// Opens an archive over `source`, which it takes over in every case.
Archive OpenFromSource(zip_source_t* source, zip_error_t* error) {
    // A null source means its creation failed, and error already holds the reason, so the caller
    // can report both failures alike.
    if (!source) {
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, error);
    if (!archive) {
        // An archive that opens owns its source. After a failure the source still belongs to this
        // function and would leak without this call.
        zip_source_free(source);
    }
    return Archive(archive);
}

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

// Reports the outcome to the callback, if there is one, and returns it, so each exit of the unzip
// methods is a single return.
bool Finish(ZipUtils::UnzipCallback* callback, bool result) {
    if (callback) {
        callback->OnFinished(result);
    }
    return result;
}

// The archive is only borrowed; the caller closes it. A throwing callback is caught like an
// unpacking error, if it throws a std::exception. Files unpacked before a failure stay on disk.
bool UnzipArchive(zip_t* archive, const std::string& outputPath, const std::string& password,
                  ZipUtils::UnzipCallback* callback) {
    try {
        // Entries read by LibzipReader get the password from here, while PkwareReader gets it
        // through the steps below.
        if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
            throw engine::FormatError(zip_strerror(archive));
        }
        fs::create_directories(outputPath);
        // Kept outside the hooks so that OnPostUnzip receives the same object OnPreUnzip was
        // given.
        ZipUtils::ZipEntry current;
        zip_entry::UnpackSteps steps;
        steps.chunkSize = kUnzipChunk;
        steps.password = password;
        steps.logPrefix = kUnzipLog;
        steps.before = [&](zip_entry::Entry& entry) {
            // Nameless entries are dropped before the callback hears of them, and without the
            // warning UnpackAll would log.
            if (entry.name.empty()) {
                return false;
            }
            current = {entry.name, entry.isDirectory, entry.size, entry.time};
            return !callback || callback->OnPreUnzip(current);
        };
        steps.after = [&](const zip_entry::Entry&) {
            if (callback) {
                callback->OnPostUnzip(current);
            }
        };
        zip_entry::UnpackAll(archive, zip_entry::NormalRoot(outputPath), steps);
    } catch (const std::exception& error) {
        LogError(kUnzipLog, error.what());
        return Finish(callback, false);
    }
    // Outside the try block, so an exception thrown by OnFinished is not caught here and followed
    // by a second call with false.
    return Finish(callback, true);
}

}  // namespace

bool ZipUtils::Zip(const std::vector<std::string>& _fileOrDirectoryArray,
                   const std::string& _outputPathName, const std::string& _password,
                   ZipCallback* _zipCallback) {
    auto finish = [_zipCallback](bool result) {
        if (_zipCallback) {
            _zipCallback->OnFinished(result);
        }
        return result;
    };
    // Nothing to pack or no output name: reported as a failure before any archive is opened.
    if (_fileOrDirectoryArray.empty() || _outputPathName.empty()) {
        return finish(false);
    }
    int code = 0;
    // libzip writes the archive only when it is closed, into a temporary file that then replaces
    // the output: a failed Zip leaves nothing behind.
    Archive archive(zip_open(_outputPathName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t error;
        // zip_open returns only a code, so an error object is built around it to get its text.
        zip_error_init_with_code(&error, code);
        LogError(kZipLog, "cannot create " + _outputPathName + ": " + ErrorText(&error));
        zip_error_fini(&error);
        return finish(false);
    }
    // Bundles what ZipFile and ZipDirectory need: the archive, still owned here, the password, and
    // deflate level 6.
    ZipOutputStream stream{archive.get(), _password, 6};
    for (const std::string& path : _fileOrDirectoryArray) {
        std::error_code error;
        bool added = false;
        // These overloads answer false for a missing path and do not throw, so it reaches the log
        // line below.
        if (fs::is_directory(path, error)) {
            added = ZipDirectory(path, "", stream, _zipCallback);
        } else if (fs::is_regular_file(path, error)) {
            added = ZipFile(path, "", stream, _zipCallback);
        } else {
            LogError(kZipLog, "no such file or folder: " + path);
        }
        // One failed input fails the whole archive: leaving here discards it with the entries
        // collected so far, and nothing is written.
        if (!added) {
            return finish(false);
        }
    }
    // Counted before closing, because a successful zip_close frees the archive.
    bool empty = zip_get_num_entries(archive.get(), 0) == 0;
    // All reading of sources, compression and writing happens in this call. If it fails, the
    // archive is still valid, so its error text can be read and its owner then discards it.
    if (zip_close(archive.get()) != 0) {
        LogError(kZipLog, "cannot write " + _outputPathName + ": " + zip_strerror(archive.get()));
        return finish(false);
    }
    // The archive was freed by the successful close, so the owner must let go of it or it would be
    // discarded as well.
    archive.release();
    if (empty) {
        // libzip writes no file for an archive without entries; an empty archive is just its
        // end record.
        static constexpr char kEndRecord[22] = {'P', 'K', 5, 6};
        // Reached when the callback refused every entry, for example.
        std::ofstream out(_outputPathName, std::ios::binary | std::ios::trunc);
        out.write(kEndRecord, sizeof kEndRecord);
        // Flushing before the test brings out write errors that would otherwise stay in the buffer
        // until the destructor, where they go unnoticed.
        if (!out.flush()) {
            LogError(kZipLog, "cannot write " + _outputPathName);
            return finish(false);
        }
    }
    return finish(true);
}

// Adds one file to the open archive. Compression and writing wait for zip_close in Zip. A true
// result means no error, which includes a file the callback refused.
bool ZipUtils::ZipFile(const std::string& _filePathName, const std::string& _parentRelPath,
                       ZipOutputStream& _zipOutputStream, ZipCallback* _zipCallback) {
    zip_t* archive = _zipOutputStream.archive;
    try {
        if (!archive) {
            throw engine::ArgumentError("no archive to write to");
        }
        ZipEntry entry;
        std::string fileName = fs::path(_filePathName).filename().string();
        // "a.txt" under the parent "docs" becomes "docs/a.txt"; without a parent it stays "a.txt".
        entry.name = _parentRelPath.empty() ? fileName : _parentRelPath + "/" + fileName;
        // The entry carries the time of packing, not the file's own modification time.
        entry.time = std::time(nullptr);
        if (_zipCallback && !_zipCallback->OnPreZip(entry)) {
            return true;
        }
        // The content is read now, so later changes to the file do not matter, but all packed
        // files stay in memory until the archive is closed.
        auto [data, size] = ReadWholeFile(_filePathName);
        if (size == 0) {
            std::free(data);  // libzip does not take over an empty block
            data = nullptr;
        }
        entry.size = size;
        // The last argument hands the block over: libzip frees it along with the source. Until
        // this succeeds, the block belongs to this method, which is why the failure branch frees
        // it.
        zip_source_t* source = zip_source_buffer(archive, data, size, 1);
        if (!source) {
            std::free(data);
            throw engine::IoError(zip_strerror(archive));
        }
        // Without the overwrite flag a name already in the archive is an error, so two inputs that
        // lead to the same entry name make the packing fail.
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the entry is added; after a failure it
            // must be freed here, and the data block goes with it.
            zip_source_free(source);
            throw engine::IoError(entry.name + ": " + zip_strerror(archive));
        }
        auto at = static_cast<zip_uint64_t>(index);
        // The calls run in order and stop at the first failure. Encryption is set only with a
        // non-empty password; otherwise the entry is stored in the clear.
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(_zipOutputStream.level)) != 0 ||
            zip_file_set_mtime(archive, at, entry.time, 0) != 0 ||
            (!_zipOutputStream.password.empty() &&
             zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE,
                                     _zipOutputStream.password.c_str()) != 0)) {
            // The text is copied before zip_delete, which can change the archive's last error.
            std::string text = entry.name + ": " + zip_strerror(archive);
            zip_delete(archive, at);
            throw engine::IoError(text);
        }
        if (_zipCallback) {
            // At this point the entry is registered but not yet compressed or written, so the
            // archive can still fail afterwards.
            _zipCallback->OnPostZip(entry);
        }
        return true;
    } catch (const std::exception& error) {
        LogError(kZipFileLog, error.what());
        return false;
    }
}

// Adds the folder's own entry first, then its files, then each subfolder by calling itself.
// OnPostZip for a folder therefore comes after the calls for everything inside it.
bool ZipUtils::ZipDirectory(const std::string& _path, const std::string& _parentRelPath,
                            ZipOutputStream& _zipOutputStream, ZipCallback* _zipCallback) {
    zip_t* archive = _zipOutputStream.archive;
    try {
        if (!archive) {
            throw engine::ArgumentError("no archive to write to");
        }
        // The folder's own name, whether or not the path ends with "/".
        std::string folderName = zip_entry::NormalRoot(_path).filename().string();
        // The root "/" has no name of its own and could give no entry name.
        if (folderName.empty()) {
            throw engine::ArgumentError("a folder without a name cannot be packed: " + _path);
        }
        // Nested folders keep their place: entries are named from the packed folder down.
        std::string relPath =
            _parentRelPath.empty() ? folderName : _parentRelPath + "/" + folderName;
        ZipEntry entry;
        entry.name = relPath + "/";
        entry.isDirectory = true;
        entry.time = std::time(nullptr);
        // Refusing a folder leaves out everything below it as well, and that still counts as
        // success.
        if (_zipCallback && !_zipCallback->OnPreZip(entry)) {
            return true;
        }
        zip_int64_t index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0 ||
            zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.time, 0) != 0) {
            throw engine::IoError(entry.name + ": " + zip_strerror(archive));
        }
        std::vector<fs::path> files;
        // Files and folders are gathered apart so that a folder's files come before its
        // subfolders. Items of other kinds, such as sockets, are left out.
        std::vector<fs::path> folders;
        for (const auto& item : fs::directory_iterator(_path)) {
            if (item.is_directory()) {
                folders.push_back(item.path());
            } else if (item.is_regular_file()) {
                files.push_back(item.path());
            }
        }
        // The order of a directory iterator is unspecified; sorting gives the same entry order for
        // the same content.
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (const auto& file : files) {
            // The call has already logged its own error, so the failure is only passed up.
            if (!ZipFile(file.string(), relPath, _zipOutputStream, _zipCallback)) {
                return false;
            }
        }
        for (const auto& folder : folders) {
            if (!ZipDirectory(folder.string() + "/", relPath, _zipOutputStream, _zipCallback)) {
                return false;
            }
        }
        if (_zipCallback) {
            _zipCallback->OnPostZip(entry);
        }
        return true;
    } catch (const std::exception& error) {
        LogError(kZipDirectoryLog, error.what());
        return false;
    }
}

bool ZipUtils::UnzipFile(const std::string& _filePathName, const std::string& _outputPath,
                         const std::string& _password, UnzipCallback* _unzipCallback) {
    if (_filePathName.empty() || _outputPath.empty()) {
        // The callback hears of a refused call too, so it can rely on OnFinished for this outcome
        // as well.
        return Finish(_unzipCallback, false);
    }
    int code = 0;
    Archive archive(zip_open(_filePathName.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        LogError(kUnzipLog, "cannot open " + _filePathName + ": " + ErrorText(&error));
        zip_error_fini(&error);
        return Finish(_unzipCallback, false);
    }
    // The archive is closed only after this call has returned, which UnzipArchive needs as it
    // merely borrows it.
    return UnzipArchive(archive.get(), _outputPath, _password, _unzipCallback);
}

bool ZipUtils::UnzipFile(std::span<const uint8_t> _fileBytes, const std::string& _outputPath,
                         const std::string& _password, UnzipCallback* _unzipCallback) {
    if (_fileBytes.empty() || _outputPath.empty()) {
        return Finish(_unzipCallback, false);
    }
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. They are not copied either, so the caller's block
    // must stay valid until this method returns.
    Archive archive = OpenFromSource(
        zip_source_buffer_create(_fileBytes.data(), _fileBytes.size(), 0, &error), &error);
    if (!archive) {
        LogError(kUnzipLog, "cannot read the archive: " + ErrorText(&error));
        zip_error_fini(&error);
        return Finish(_unzipCallback, false);
    }
    // The error object is released on both paths; past this point errors are read from the archive
    // itself.
    zip_error_fini(&error);
    return UnzipArchive(archive.get(), _outputPath, _password, _unzipCallback);
}

bool ZipUtils::UnzipFile(std::istream& _inputStream, const std::string& _outputPath,
                         const std::string& _password, UnzipCallback* _unzipCallback) {
    if (!_inputStream || _outputPath.empty()) {
        return Finish(_unzipCallback, false);
    }
    zip_error_t error;
    zip_error_init(&error);
    // Both this object and the copy below must outlive the archive, which reads from one of them
    // while entries are unpacked.
    StreamSource stream;
    zip_error_init(&stream.error);
    std::vector<uint8_t> copy;
    zip_source_t* source = nullptr;
    std::streamoff start = _inputStream.tellg();
    // Measures the archive by going to the end and back. A stream that cannot seek reports -1 for
    // its position and takes the other branch.
    if (start >= 0 && _inputStream.seekg(0, std::ios::end)) {
        std::streamoff end = _inputStream.tellg();
        _inputStream.seekg(start);
        stream.in = &_inputStream;
        stream.start = start;
        // If the stream already stood at its end, the size is 0 and opening the archive fails
        // below with a message.
        stream.size = end > start ? static_cast<zip_uint64_t>(end - start) : 0;
        source = zip_source_function_create(&StreamSource::Callback, &stream, &error);
    } else {
        // Clears the failure left by the attempt to seek, then reads the rest of the stream into
        // memory, since libzip needs to move about in the data.
        _inputStream.clear();
        copy.assign(std::istreambuf_iterator<char>(_inputStream), {});
        source = zip_source_buffer_create(copy.data(), copy.size(), 0, &error);
    }
    bool result = false;
    // Declared in the condition, the archive is closed at the end of this if statement, before the
    // error object its source may still use is released below.
    if (Archive archive = OpenFromSource(source, &error)) {
        result = UnzipArchive(archive.get(), _outputPath, _password, _unzipCallback);
    } else {
        LogError(kUnzipLog, "cannot read the archive: " + ErrorText(&error));
        result = Finish(_unzipCallback, false);
    }
    zip_error_fini(&stream.error);
    zip_error_fini(&error);
    return result;
}

}  // namespace Tessel
