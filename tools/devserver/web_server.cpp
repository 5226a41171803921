/*
 * Runs two loopback HTTP servers: one answers version checks and serves archive files, the other
 * collects reports that arrive inside the URL. Both share one State, whose mutex guards what
 * changes while they run. Handlers copy what they need under the lock and do the slow work without
 * it, so a delayed answer does not block the setters. Switches can delay, fail, cut, stall or
 * corrupt answers, and callers can read back what was asked and reported. Stopping first wakes the
 * handlers that wait on the shared condition, then ends each server and joins its thread.
 */
#include "tools/devserver/web_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/devserver/release_file.h"
#include "util/archive_check.h"

namespace fs = std::filesystem;

namespace devserver {

// The handlers on the server threads and the WebServer methods both work on this. The options and
// ports are written before the threads start and only read afterwards, so they are used without
// the lock; the members from stopping down to the validators are touched under the mutex once the
// servers run.
struct WebServer::State {
    WebServerOptions options;
    httplib::Server web;
    httplib::Server reports;
    std::thread webThread;
    std::thread reportThread;
    uint16_t webPort = 0;
    uint16_t reportPort = 0;

    mutable std::mutex mutex;
    // One condition serves three events: stopping, a recorded request and a recorded report.
    // Waiters therefore test their own predicate, and notifiers must use notify_all, since waking
    // one could pick a thread that waits for something else.
    mutable std::condition_variable changed;
    bool stopping = false;
    WebSwitches switches;
    std::string releaseFile;
    std::vector<WebRequestRecord> requests;
    std::vector<std::string> reportRecords;

    struct Validator {
        uint64_t size = 0;
        int64_t mtimeNanoseconds = 0;
        std::string sha256;
    };
    std::map<std::string, Validator> validators;  // by file path

    void Log(const std::string& line) const {
        // Called from several server threads and never with the mutex held, so a log callback may
        // call methods such as Requests().
        if (options.log) {
            options.log(line);
        } else {
            std::cerr << line << std::endl;
        }
    }

    void Record(const httplib::Request& req, int status) {
        std::lock_guard lock(mutex);
        requests.push_back({req.method, req.path, req.get_header_value("Range"),
                            req.get_header_value("If-Range"), status});
        changed.notify_all();
    }

    // Waits `delay` unless the server stops first; false when it stops.
    bool Sleep(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, delay, [&] { return stopping; });
        return !stopping;
    }

    void WaitForStop() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping; });
    }
};

namespace {

using State = WebServer::State;
using Json = nlohmann::ordered_json;

void SendText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// ---- the version check

bool IsTimeStamp(std::string_view text) {
    return text.size() == 14 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The query's problem, or "" when it is well formed.
std::string QueryProblem(const httplib::Request& req, VersionQuery& query) {
    for (const char* key : {"version", "res", "unionid", "v"}) {
        if (!req.has_param(key)) {
            return std::string("\"") + key + "\" is missing";
        }
    }
    query.version = req.get_param_value("version");
    query.res = req.get_param_value("res");
    query.unionid = req.get_param_value("unionid");
    std::string stamp = req.get_param_value("v");
    if (!IsDottedVersion(query.version)) {
        return "version '" + query.version + "' is not a dotted version";
    }
    if (query.res.empty() || query.res.find_first_not_of("0123456789") != std::string::npos) {
        return "res '" + query.res + "' is not a decimal number";
    }
    // The unsigned char matters: with a signed char the bytes of UTF-8 text from 0x80 up would be
    // negative and count as control characters.
    if (query.unionid.empty() ||
        std::any_of(query.unionid.begin(), query.unionid.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return "unionid is empty or holds control characters";
    }
    if (!IsTimeStamp(stamp)) {
        return "v '" + stamp + "' is not a time stamp (yyyyMMddHHmmss)";
    }
    return {};
}

// Goes from the query through the switches to the release file, and each return records the
// request with the status it sent. A malformed query gets 400 even while a status is switched, so
// a switch cannot hide a client's bad request. The record is made after any delay.
void AnswerVersion(State& state, const httplib::Request& req, httplib::Response& res) {
    VersionQuery query;
    std::string problem = QueryProblem(req, query);
    if (!problem.empty()) {
        state.Log("tessel-devserver: version check refused: " + problem);
        SendText(res, 400, "bad query: " + problem);
        state.Record(req, res.status);
        return;
    }
    std::chrono::milliseconds delay;
    int status;
    std::string releaseFile;
    {
        // The values are copied because Sleep locks the same mutex, so it must be free by then. A
        // switch changed during the delay applies to the next check.
        std::lock_guard lock(state.mutex);
        delay = state.switches.versionDelay;
        status = state.switches.versionStatus;
        releaseFile = state.releaseFile;
    }
    if (delay.count() > 0 && !state.Sleep(delay)) {
        SendText(res, 503, "stopping");
        state.Record(req, res.status);
        return;
    }
    if (status != 0) {
        SendText(res, status, "switched status");
        state.Record(req, res.status);
        if (state.options.verbose) {
            state.Log("tessel-devserver: version check answered " + std::to_string(status) +
                      " (switch)");
        }
        return;
    }
    if (releaseFile.empty()) {
        state.Log("tessel-devserver: version check: no release file given (--release)");
        SendText(res, 500, "no release file");
        state.Record(req, res.status);
        return;
    }
    try {
        // Loaded anew for each check, so an edited release file takes effect without a restart.
        // The client gets a general text on failure; the details go to the log.
        Release release = Release::LoadFile(releaseFile);
        // Archive links are built on the host the client used, because that address reaches the
        // server from the client's side, as through a forwarded port.
        std::string host = req.get_header_value("Host");
        if (host.empty()) {
            host = "127.0.0.1:" + std::to_string(state.webPort);
        }
        std::string answer = AnswerVersionCheck(release, query, "http://" + host + "/");
        res.status = 200;
        res.set_content(answer, "application/json");
        if (state.options.verbose) {
            state.Log("tessel-devserver: version check version=" + query.version +
                      " res=" + query.res + " unionid=" + query.unionid + ": " + answer);
        }
    } catch (const ReleaseError& error) {
        state.Log("tessel-devserver: version check failed: " + std::string(error.what()));
        SendText(res, 500, "the release file cannot be used");
    }
    state.Record(req, res.status);
}

// ---- archives

// A "/"-separated name that stays below the folder it is looked up in.
bool ValidName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos ||
        name.find('\\') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? slash : slash - start);
        // An empty part covers a leading, a trailing and a doubled slash: "/a", "a/" and "a//b".
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The file below `folder` that `name` names, or "" when it is not a plain file inside it. No
// part of the way may be a link, so nothing outside the folder can be reached through one.
fs::path ArchivePath(const std::string& folder, const std::string& name) {
    if (folder.empty() || !ValidName(name)) {
        return {};
    }
    fs::path path = folder;
    size_t start = 0;
    std::error_code error;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return {};
        }
        path /= part;
        // symlink_status looks at the link itself, where status would report its target. The
        // folder is not looked at, so it may be a link itself.
        fs::file_status status = fs::symlink_status(path, error);
        if (error || fs::is_symlink(status)) {
            return {};
        }
        if (slash == std::string::npos) {
            return fs::is_regular_file(status) ? path : fs::path();
        }
        if (!fs::is_directory(status)) {
            return {};
        }
        start = slash + 1;
    }
}

// Built from fixed tables because strftime takes day and month names from the locale, while HTTP
// dates are English. Zero seconds gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(time_t seconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    auto two = [](int value) {
        return std::string(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    };
    return std::string(kDays[utc.tm_wday]) + ", " + two(utc.tm_mday) + " " + kMonths[utc.tm_mon] +
           " " + std::to_string(utc.tm_year + 1900) + " " + two(utc.tm_hour) + ":" +
           two(utc.tm_min) + ":" + two(utc.tm_sec) + " GMT";
}

// A single "bytes=" range resolved against `size`: first and last byte. nullopt for a header
// the server ignores (another unit, several ranges, bad syntax); first > last for an
// unsatisfiable one.
struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0;
    // When false, first and last stay 0 and mean nothing, so this must be tested before a length
    // is worked out.
    bool satisfiable = true;
};

std::optional<uint64_t> ParseCount(std::string_view text) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// For a size of 1000, "bytes=200-" gives 200 to 999, "bytes=990-2000" gives 990 to 999,
// "bytes=-100" gives 900 to 999, "bytes=1000-" is unsatisfiable and "bytes=5-2" is ignored.
std::optional<ByteRange> ParseRange(std::string_view header, uint64_t size) {
    if (!header.starts_with("bytes=")) {
        return std::nullopt;
    }
    std::string_view bounds = header.substr(6);
    size_t dash = bounds.find('-');
    if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view from = bounds.substr(0, dash);
    std::string_view to = bounds.substr(dash + 1);
    ByteRange range;
    if (from.empty()) {
        std::optional<uint64_t> suffix = ParseCount(to);
        if (!suffix) {
            return std::nullopt;
        }
        if (*suffix == 0 || size == 0) {
            range.satisfiable = false;
            return range;
        }
        // Without the min, a suffix longer than the file would wrap below zero; with it
        // "bytes=-5000" of 1000 bytes gives the whole file.
        range.first = size - std::min(*suffix, size);
        range.last = size - 1;
        return range;
    }
    std::optional<uint64_t> first = ParseCount(from);
    std::optional<uint64_t> last =
        to.empty() ? std::optional<uint64_t>(UINT64_MAX) : ParseCount(to);
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    // Also catches an empty file, so size - 1 further down cannot wrap.
    if (*first >= size) {
        range.satisfiable = false;
        return range;
    }
    range.first = *first;
    range.last = std::min(*last, size - 1);
    return range;
}

// Sends [first, first + length) of the file, applying the faults; the content provider of both
// the fixed-length and the chunked answer.
class ArchiveBody {
  public:
    // The range must lie within the file. The file is opened only at the first piece, and the
    // shared State keeps the mutex and condition alive for a body that is still stalling.
    ArchiveBody(std::shared_ptr<State> state, fs::path path, uint64_t fileSize, uint64_t first,
                uint64_t length, ArchiveFaults faults)
        : m_state(std::move(state)),
          m_path(std::move(path)),
          m_fileSize(fileSize),
          m_first(first),
          m_length(length),
          m_faults(faults) {}

    ~ArchiveBody() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // Writes the next piece from `offset` (relative to the body); false ends the connection.
    bool WriteFrom(uint64_t offset, httplib::DataSink& sink) {
        // Past the end there is nothing to send, and faults set beyond the length never take
        // effect: a cut after 500 leaves a body of 300 whole.
        if (offset >= m_length) {
            return true;
        }
        uint64_t limit = m_length;
        if (m_faults.cutAfter) {
            limit = std::min(limit, *m_faults.cutAfter);
        }
        if (m_faults.stallAfter) {
            limit = std::min(limit, *m_faults.stallAfter);
        }
        if (offset >= limit) {
            // The bytes up to the limit have gone out by now. With a cut at 100 and a stall at 200
            // the connection ends at once at 100; with a stall at 100 and a later cut it is held
            // open until the server stops.
            if (m_faults.stallAfter && offset >= *m_faults.stallAfter) {
                m_state->WaitForStop();
            }
            return false;
        }
        if (m_fd < 0) {
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0) {
                m_state->Log("tessel-devserver: cannot read " + m_path.string());
                return false;
            }
        }
        // Cutting the piece at the limit makes the fault exact: with a limit of 100000 and full
        // reads the pieces are 65536 and 34464 bytes.
        std::vector<char> chunk(std::min<uint64_t>(64 * 1024, limit - offset));
        // pread takes an absolute position, so no file offset has to be kept between calls. A
        // short read is fine, because the next offset follows from what was written.
        ssize_t got =
            ::pread(m_fd, chunk.data(), chunk.size(), static_cast<off_t>(m_first + offset));
        // Zero means that the file became shorter than its size at the start of the answer; the
        // length already promised cannot be met, so the connection ends.
        if (got <= 0) {
            m_state->Log("tessel-devserver: cannot read " + m_path.string());
            return false;
        }
        // The flipped byte is fixed by the file, not by the range, so a download resumed in parts
        // gets the same damage as a whole one. For 1000 bytes it is byte 500; in a range from 400
        // that is index 100 of the first piece.
        uint64_t flip = m_fileSize / 2;
        if (m_faults.corrupt && flip >= m_first + offset &&
            flip < m_first + offset + static_cast<uint64_t>(got)) {
            chunk[flip - m_first - offset] ^= static_cast<char>(0xff);
        }
        return sink.write(chunk.data(), static_cast<size_t>(got));
    }

    uint64_t Length() const { return m_length; }

  private:
    std::shared_ptr<State> m_state;
    fs::path m_path;
    uint64_t m_fileSize;
    uint64_t m_first;
    uint64_t m_length;
    ArchiveFaults m_faults;
    int m_fd = -1;
};

// The checksum is taken outside the lock, so a large file does not hold up other requests; two at
// once may both compute it, and the later store replaces the earlier. An exception from the
// hashing passes to the caller.
std::string StrongETag(State& state, const fs::path& path, uint64_t size, int64_t mtime,
                       bool corrupt) {
    std::string sha256;
    {
        std::lock_guard lock(state.mutex);
        auto found = state.validators.find(path.string());
        if (found != state.validators.end() && found->second.size == size &&
            found->second.mtimeNanoseconds == mtime) {
            sha256 = found->second.sha256;
        }
    }
    if (sha256.empty()) {
        sha256 = Tessel::ArchiveCheck::Sha256Hex(path.string());
        std::lock_guard lock(state.mutex);
        state.validators[path.string()] = {size, mtime, sha256};
    }
    // Other bytes need another strong validator, or a resumed download would mix the two.
    return "\"" + sha256.substr(0, 32) + (corrupt ? "-flipped" : "") + "\"";
}

void AnswerArchive(const std::shared_ptr<State>& shared, const httplib::Request& req,
                   httplib::Response& res) {
    State& state = *shared;
    // The library would cut every answer to the Range header, the whole-file answer to a
    // failed If-Range included; ranges are decided here instead.
    const_cast<httplib::Request&>(req).ranges.clear();

    std::string name = req.matches[1];
    fs::path path = ArchivePath(state.options.archiveFolder, name);
    ArchiveFaults faults;
    {
        std::lock_guard lock(state.mutex);
        auto found = state.switches.archives.find(name);
        // An entry of its own replaces the "*" entry as a whole; the two are not merged. The copy
        // made below lets a running download keep its faults when the switches change.
        if (found == state.switches.archives.end()) {
            found = state.switches.archives.find("*");
        }
        if (found != state.switches.archives.end()) {
            faults = found->second;
        }
    }
    // A switched status holds for a name whether or not its file exists, so that a test can
    // fail an archive it never built.
    if (faults.status != 0 && (!path.empty() || ValidName(name))) {
        SendText(res, faults.status, "switched status");
        state.Record(req, res.status);
        if (state.options.verbose) {
            state.Log("tessel-devserver: " + req.method + " " + req.path + ": " +
                      std::to_string(faults.status) + " (switch)");
        }
        return;
    }
    if (path.empty()) {
        SendText(res, 404, "no such archive");
        state.Record(req, res.status);
        if (state.options.verbose) {
            state.Log("tessel-devserver: " + req.method + " " + req.path + ": 404");
        }
        return;
    }

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        SendText(res, 404, "no such archive");
        state.Record(req, res.status);
        return;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    int64_t mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    std::string etag;
    try {
        etag = StrongETag(state, path, size, mtime, faults.corrupt);
    } catch (const std::exception& error) {
        state.Log("tessel-devserver: " + std::string(error.what()));
        SendText(res, 500, "the archive cannot be read");
        state.Record(req, res.status);
        return;
    }
    std::string lastModified = HttpDate(info.st_mtim.tv_sec);
    // Set ahead of the range handling so that 200, 206 and 416 all carry them.
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", lastModified);
    res.set_header("Accept-Ranges", "bytes");

    uint64_t first = 0;
    uint64_t length = size;
    res.status = 200;
    std::optional<ByteRange> range;
    if (req.has_header("Range")) {
        range = ParseRange(req.get_header_value("Range"), size);
        if (range && req.has_header("If-Range")) {
            // A weak tag starts with W/, so it is compared with the date, fails and brings the
            // whole file.
            std::string validator = req.get_header_value("If-Range");
            // Entity tags compare strongly; a date must be exactly the Last-Modified.
            bool matches =
                validator.starts_with("\"") ? validator == etag : validator == lastModified;
            if (!matches) {
                range.reset();
            }
        }
    }
    if (range && !range->satisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", "text/plain");
        state.Record(req, res.status);
        if (state.options.verbose) {
            state.Log("tessel-devserver: " + req.method + " " + req.path + " " +
                      req.get_header_value("Range") + ": 416");
        }
        return;
    }
    if (range) {
        first = range->first;
        length = range->last - range->first + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                            std::to_string(range->last) + "/" +
                                            std::to_string(size));
    }
    // Recorded before the body is sent, so a cut or stalled transfer shows up with the status it
    // began with.
    state.Record(req, res.status);
    if (state.options.verbose) {
        state.Log("tessel-devserver: " + req.method + " " + req.path +
                  (range ? " " + req.get_header_value("Range") : std::string()) + ": " +
                  std::to_string(res.status) + ", " + std::to_string(length) + " bytes");
    }

    // Shared because the provider is stored as a copyable function while the body owns a file
    // descriptor; the last copy to go closes it.
    auto body = std::make_shared<ArchiveBody>(shared, path, size, first, length, faults);
    if (faults.chunked) {
        res.set_chunked_content_provider("application/zip",
                                         [body](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= body->Length()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             return body->WriteFrom(offset, sink);
                                         });
    } else if (length == 0) {
        // Only an empty file gets here, as a satisfiable range holds at least one byte.
        res.set_content("", "application/zip");
    } else {
        // The header promises the full length even when a cut is set, so the client can notice the
        // missing bytes.
        res.set_content_provider(length, "application/zip",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     return body->WriteFrom(offset, sink);
                                 });
    }
}

// ---- reports

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An escape needs two hex digits after the percent sign; a broken one such as "%7" or "%zz" is
// kept as it stands. "a%2Bb+c" becomes "a+b c".
std::string PercentDecode(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            plain += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            plain += c;
        }
    }
    return plain;
}

// The record of a report URL: base + "a=" + the encoded record, so "/a=..." with the default
// base, or "...?a=..." when the scripts gave a base ending in "?". Taken from the raw target:
// the decoded path could not tell an encoded "+" from a space.
std::optional<std::string> ReportPayload(const std::string& target) {
    // "/a=%7B%7D" and "/log?x=1&a=%7B%7D" both give "{}". The last path segment is tried before
    // the query, and no other segment is looked at, so a slash inside a record in the path has to
    // arrive encoded.
    size_t question = target.find('?');
    std::string_view path = std::string_view(target).substr(0, question);
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.starts_with("a=")) {
        return PercentDecode(last.substr(2));
    }
    if (question != std::string::npos) {
        std::string_view query = std::string_view(target).substr(question + 1);
        while (!query.empty()) {
            size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            if (pair.starts_with("a=")) {
                return PercentDecode(pair.substr(2));
            }
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    return std::nullopt;
}

// Accepts a report only when it is a JSON object with a string "evn"; a parse error just leaves
// valid false, so both cases share the 400 answer. Refused reports are logged but not stored.
void AnswerReport(State& state, const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> payload = ReportPayload(req.target);
    Json record;
    bool valid = false;
    if (payload) {
        try {
            record = Json::parse(*payload);
            valid = record.is_object() && record.contains("evn") && record["evn"].is_string();
        } catch (const Json::exception&) {
        }
    }
    if (!valid) {
        state.Log("tessel-devserver: report refused: " +
                  std::string(payload ? "not a record with \"evn\"" : "no \"a=\" record") + " in " +
                  req.target.substr(0, 200));
        SendText(res, 400, "not a report");
        return;
    }
    std::string line = "tessel-devserver: report " + record["evn"].get<std::string>();
    // The colon goes before the first field only: {"evn":"start","step":3,"id":"x"} is logged as
    // "report start: step=3 id=x".
    std::string separator = ":";
    for (const auto& [key, value] : record.items()) {
        if (key != "evn") {
            line += separator + " " + key + "=" +
                    (value.is_string() ? value.get<std::string>() : value.dump());
            separator = "";
        }
    }
    // Logged before it is stored, so whoever WaitForReports wakes finds the line already written.
    state.Log(line);
    {
        std::lock_guard lock(state.mutex);
        state.reportRecords.push_back(record.dump());
        state.changed.notify_all();
    }
    SendText(res, 200, "ok");
}

uint16_t Bind(httplib::Server& server, uint16_t port, const char* side) {
    // One answer a connection: an idle client connection then never holds up the stop.
    server.set_keep_alive_max_count(1);
    // Port 0 lets the system choose, and the bound port is returned. Binding happens in the
    // constructor's thread, so a taken port is reported to its caller as an exception.
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1:") + std::to_string(port) +
                                 " for the " + side + " (is the port taken?)");
    }
    return static_cast<uint16_t>(bound);
}

void StartServing(httplib::Server& server, std::thread& thread) {
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only ends a server that is running; wait for that, boundedly.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

WebServer::WebServer(WebServerOptions options) : m_state(std::make_shared<State>()) {
    State& state = *m_state;
    state.options = std::move(options);
    state.switches = state.options.switches;
    state.releaseFile = state.options.releaseFile;

    // The handlers are stored in servers that State owns. A shared pointer captured there would
    // keep State alive for good, so they hold a reference or this weak one; AnswerArchive needs a
    // shared pointer to hand to its body.
    std::weak_ptr<State> weak = m_state;
    auto guard = [&state](httplib::Server& server) {
        server.set_exception_handler([&state](const httplib::Request& req, httplib::Response& res,
                                              std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            state.Log("tessel-devserver: " + req.method + " " + req.path + ": " + what);
            SendText(res, 500, "internal error");
        });
    };
    guard(state.web);
    guard(state.reports);
    state.web.Get(R"((?:/.*)?/android\.jsp)",
                  [&state](const httplib::Request& req, httplib::Response& res) {
                      AnswerVersion(state, req, res);
                  });
    state.web.Get(R"(/res/(.+))", [weak](const httplib::Request& req, httplib::Response& res) {
        if (auto shared = weak.lock()) {
            AnswerArchive(shared, req, res);
        }
    });
    state.reports.Get(R"(.*)", [&state](const httplib::Request& req, httplib::Response& res) {
        AnswerReport(state, req, res);
    });

    // Both sides are bound before either thread starts, so a failure on the second leaves no
    // running thread behind; destroying a joinable std::thread ends the program.
    state.webPort = Bind(state.web, state.options.webPort, "web side");
    state.reportPort = Bind(state.reports, state.options.reportPort, "reports");
    StartServing(state.web, state.webThread);
    StartServing(state.reports, state.reportThread);
    if (!state.web.is_running() || !state.reports.is_running()) {
        // The destructor does not run when the constructor throws, so the threads have to be
        // joined here.
        Stop();
        throw std::runtime_error("the web side did not start");
    }
}

WebServer::~WebServer() {
    Stop();
}

// The flag comes first: it wakes delayed and stalled handlers, which the join would otherwise wait
// for. A second call finds no joinable thread and does nothing more, so an explicit Stop before
// the destructor is fine. The flag is never cleared, so a stopped server cannot start again.
void WebServer::Stop() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
    }
    for (auto [server, thread] : {std::pair{&m_state->web, &m_state->webThread},
                                  std::pair{&m_state->reports, &m_state->reportThread}}) {
        if (thread->joinable()) {
            server->stop();
            thread->join();
        }
    }
}

uint16_t WebServer::WebPort() const {
    return m_state->webPort;
}

uint16_t WebServer::ReportPort() const {
    return m_state->reportPort;
}

std::string WebServer::WebUrl(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_state->webPort) + std::string(path);
}

std::string WebServer::ReportUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_state->reportPort) + "/";
}

WebSwitches WebServer::Switches() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->switches;
}

void WebServer::SetSwitches(WebSwitches switches) {
    // Replaces the whole set, so a delay, status or archive fault made by the single setters is
    // lost.
    std::lock_guard lock(m_state->mutex);
    m_state->switches = std::move(switches);
}

void WebServer::SetVersionDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_state->mutex);
    m_state->switches.versionDelay = delay;
}

void WebServer::SetVersionStatus(int status) {
    std::lock_guard lock(m_state->mutex);
    m_state->switches.versionStatus = status;
}

void WebServer::SetArchiveFaults(const std::string& name, ArchiveFaults faults) {
    std::lock_guard lock(m_state->mutex);
    // The name is the part after "/res/", or "*" for archives without an entry of their own.
    // Earlier faults for the name are replaced, not combined.
    m_state->switches.archives[name] = faults;
}

void WebServer::ClearArchiveFaults() {
    std::lock_guard lock(m_state->mutex);
    m_state->switches.archives.clear();
}

void WebServer::SetReleaseFile(std::string path) {
    std::lock_guard lock(m_state->mutex);
    // Only the path is stored; a bad file shows at the next version check, and an empty path makes
    // that check answer 500.
    m_state->releaseFile = std::move(path);
}

std::vector<WebRequestRecord> WebServer::Requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::vector<std::string> WebServer::Reports() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->reportRecords;
}

bool WebServer::WaitForReports(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_state->mutex);
    // Counts all reports since the start, not new ones, so it returns at once when enough are
    // there. False means the limit passed; a stop does not end the wait.
    return m_state->changed.wait_for(lock, limit,
                                     [&] { return m_state->reportRecords.size() >= count; });
}

}  // namespace devserver
