#include "engine/web/download_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/web/curl_support.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCancelled = "Download cancelled";
constexpr std::string_view kSidecarTag = "tessel-resume 1";
constexpr long kBufferSize = 100L * 1024;

std::string SystemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string CannotWrite(const std::string& path, int error) {
    return "Cannot write " + path + ": " + SystemMessage(error);
}

// Shortest round-trip form: "30", "0.5".
std::string Seconds(double seconds) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Removes `path`; true when it is gone (also when it was not there).
bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// What the If-Range of a resumed request carries.
struct Validator {
    std::string name;  // "ETag" or "Last-Modified"
    std::string value;
};

bool IsStrongTag(std::string_view tag) {
    // A weak tag starts with "W/".
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"';
}

bool IsOneLine(std::string_view text) {
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

// The answer's strong validator (RFC 9110 8.8), if it has one. A date stands in only where
// there is no tag at all, and is strong only when the answer was dated at least a second after
// it: a file changed twice within its modification second would otherwise look unchanged.
std::optional<Validator> StrongValidator(const detail::ResponseHead& head) {
    if (const std::string* tag = head.Find("ETag")) {
        if (IsStrongTag(*tag) && IsOneLine(*tag)) {
            return Validator{"ETag", *tag};
        }
        return std::nullopt;
    }
    const std::string* modified = head.Find("Last-Modified");
    const std::string* date = head.Find("Date");
    if (!modified || !date || !IsOneLine(*modified)) {
        return std::nullopt;
    }
    std::time_t modifiedTime = curl_getdate(modified->c_str(), nullptr);
    std::time_t dateTime = curl_getdate(date->c_str(), nullptr);
    if (modifiedTime == -1 || dateTime == -1 || dateTime - modifiedTime < 1) {
        return std::nullopt;
    }
    return Validator{"Last-Modified", *modified};
}

// The sidecar's validator when it was written for `url`; see the header for the format.
const std::string& ResumeKey(const DownloadRequest& request) {
    return request.resumeKey.empty() ? request.url : request.resumeKey;
}

std::optional<Validator> ReadSidecar(const std::string& path, const std::string& url) {
    std::ifstream in(path, std::ios::binary);
    std::string tag;
    std::string source;
    std::string line;
    if (!std::getline(in, tag) || tag != kSidecarTag || !std::getline(in, source) ||
        source != url || !std::getline(in, line)) {
        return std::nullopt;
    }
    for (std::string_view name : {"ETag", "Last-Modified"}) {
        std::string prefix = std::string(name) + ": ";
        if (!line.starts_with(prefix)) {
            continue;
        }
        std::string value = line.substr(prefix.size());
        if (value.empty() || (name == "ETag" && !IsStrongTag(value))) {
            return std::nullopt;
        }
        return Validator{std::string(name), value};
    }
    return std::nullopt;
}

// Replaces the sidecar as a whole (a new file renamed over it); false when it cannot.
bool WriteSidecar(const std::string& path, const std::string& url, const Validator& validator) {
    if (!IsOneLine(url)) {
        return false;
    }
    std::string text = std::string(kSidecarTag) + "\n" + url + "\n" + validator.name + ": " +
                       validator.value + "\n";
    std::string fresh = path + ".new";
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, text.data(), text.size());
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

// The whole file's length when a 206 continues the part exactly: its Content-Range starts at
// `offset` and runs to the end, and the answer's own validator (if it sends one) is the one the
// request named. Otherwise nullopt.
std::optional<std::int64_t> ContinuedLength(const detail::ResponseHead& head, std::int64_t offset,
                                            std::int64_t bodyLength, const Validator& validator) {
    const std::string* range = head.Find("Content-Range");
    if (!range || !StartsWithNoCase(*range, "bytes ")) {
        return std::nullopt;
    }
    std::string_view text = std::string_view(*range).substr(6);
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t total = -1;
    const char* end = text.data() + text.size();
    auto parsed = std::from_chars(text.data(), end, first);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '-') {
        return std::nullopt;
    }
    parsed = std::from_chars(parsed.ptr + 1, end, last);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '/') {
        return std::nullopt;
    }
    std::string_view rest(parsed.ptr + 1, static_cast<size_t>(end - parsed.ptr - 1));
    if (rest != "*") {
        parsed = std::from_chars(rest.data(), rest.data() + rest.size(), total);
        if (parsed.ec != std::errc() || parsed.ptr != rest.data() + rest.size()) {
            return std::nullopt;
        }
    }
    if (first != offset || last < first || (total >= 0 && total != last + 1) ||
        (bodyLength >= 0 && bodyLength != last - first + 1)) {
        return std::nullopt;
    }
    const std::string* own = head.Find(validator.name);
    if (own && *own != validator.value) {
        return std::nullopt;
    }
    return last + 1;
}

// "<path>.part" while it is written, and its sidecar "<path>.part.resume"; both removed unless
// the part was committed or is kept for resuming.
struct PartFile {
    std::string path;
    std::string sidecar;
    int fd = -1;
    bool committed = false;
    bool keep = false;  // it holds a beginning of the version its sidecar names

    ~PartFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!committed && !keep && !path.empty()) {
            ::unlink(path.c_str());
            ::unlink(sidecar.c_str());
        }
    }

    // Empties the part for a whole new answer; the sidecar goes first, so that it never names
    // bytes of another version.
    std::string Restart() {
        keep = false;
        if (!RemoveFile(sidecar)) {
            return CannotWrite(sidecar, errno);
        }
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            return CannotWrite(path, errno);
        }
        return {};
    }
};

// One request of a download, on the worker thread.
struct Transfer {
    CURL* easy = nullptr;
    PartFile* part = nullptr;
    const DownloadRequest* request = nullptr;
    const detail::ResponseHead* head = nullptr;
    std::function<bool()> cancelled;
    std::int64_t offset = 0;               // the part's bytes asked to be continued (Range)
    const Validator* validator = nullptr;  // sent with If-Range when offset > 0
    bool begun = false;                    // the answer has been looked at
    bool accepted = false;                 // and its body goes to the part
    bool restart = false;                  // it does not fit the part: start over from zero
    std::int64_t base = 0;                 // bytes of the file before this body
    std::int64_t expected = -1;            // the whole file's length, -1 while unknown
    std::int64_t received = 0;             // bytes of this body
    std::string failure;                   // why the transfer was stopped
    Clock::time_point lastData;            // of the start or the latest body bytes
};

// Looks at the answer before its first body byte (or at its end when it had none) and sets the
// part up for it; false stops the transfer.
bool Begin(Transfer& transfer) {
    transfer.begun = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    bool ranged = transfer.offset > 0;
    // An error page never reaches the file.
    if (status != 0 && (status < 200 || status >= 300)) {
        if (ranged && status == 416) {
            transfer.restart = true;
        } else {
            transfer.failure = "HTTP " + std::to_string(status);  // replaced by the status line
        }
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (ranged && status == 206) {
        auto whole = ContinuedLength(*transfer.head, transfer.offset, length, *transfer.validator);
        if (!whole) {
            transfer.restart = true;
            return false;
        }
        transfer.base = transfer.offset;
        transfer.expected = *whole;
        transfer.accepted = true;
        return true;
    }
    if (ranged && status == 0) {
        transfer.restart = true;  // no status to tell a range from the whole: never guess
        return false;
    }
    // The whole file.
    PartFile& part = *transfer.part;
    if (transfer.request->resume) {
        if (ranged) {
            transfer.failure = part.Restart();
            if (!transfer.failure.empty()) {
                return false;
            }
        }
        auto validator = StrongValidator(*transfer.head);
        part.keep =
            validator && WriteSidecar(part.sidecar, ResumeKey(*transfer.request), *validator);
    }
    transfer.expected = length;
    transfer.accepted = true;
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer.cancelled()) {
        return 0;
    }
    if (!transfer.begun) {
        Begin(transfer);
    }
    if (!transfer.accepted) {
        return 0;
    }
    if (!WriteAll(transfer.part->fd, data, bytes)) {
        transfer.failure = CannotWrite(transfer.part->path, errno);
        return 0;
    }
    transfer.received += static_cast<std::int64_t>(bytes);
    transfer.lastData = Clock::now();
    if (transfer.request->onProgress) {
        try {
            transfer.request->onProgress(transfer.base + transfer.received, transfer.expected);
        } catch (const std::exception& error) {
            transfer.failure = std::string("Progress handler failed: ") + error.what();
            return 0;
        } catch (...) {
            transfer.failure = "Progress handler failed";
            return 0;
        }
    }
    return bytes;
}

bool IsHttp(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

}  // namespace

struct DownloadClient::State {
    struct Job {
        std::uint64_t id;
        DownloadRequest request;
    };

    ~State() {
        if (multi) {
            curl_multi_cleanup(multi);
        }
    }

    bool IsCancelled(std::uint64_t id) const { return id < cancelBelow.load(); }
    DownloadResult Run(const Job& job);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::uint64_t nextId = 1;
    bool running = false;  // a job is being run
    bool stopping = false;
    std::atomic<std::uint64_t> cancelBelow{0};  // jobs with a smaller id are cancelled
    CURLM* multi = nullptr;                     // the worker's multi handle, woken by Cancel
};

DownloadClient::DownloadClient() : m_state(std::make_shared<State>()) {
    detail::EnsureCurlGlobal();
    m_state->multi = curl_multi_init();
    if (!m_state->multi) {
        throw IoError("cannot create a curl multi handle");
    }
    m_worker = std::thread(&DownloadClient::Work, m_state);
}

DownloadClient::~DownloadClient() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->cancelBelow.store(m_state->nextId);
    }
    m_state->wake.notify_all();
    curl_multi_wakeup(m_state->multi);
    if (m_worker.get_id() == std::this_thread::get_id()) {
        // Joining ourselves would throw; the worker holds the state and ends once it is drained.
        m_worker.detach();
    } else {
        m_worker.join();
    }
}

void DownloadClient::Start(DownloadRequest request) {
    {
        std::lock_guard lock(m_state->mutex);
        std::uint64_t id = m_state->nextId++;
        if (m_state->stopping) {
            m_state->cancelBelow.store(m_state->nextId);  // started from a callback while closing
        }
        m_state->queue.push_back({id, std::move(request)});
    }
    m_state->wake.notify_all();
}

void DownloadClient::Cancel() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelBelow.store(m_state->nextId);
    }
    curl_multi_wakeup(m_state->multi);
}

bool DownloadClient::IsIdle() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->running && m_state->queue.empty();
}

void DownloadClient::Work(const std::shared_ptr<State>& state) {
    for (;;) {
        State::Job job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            if (state->queue.empty()) {
                return;
            }
            job = std::move(state->queue.front());
            state->queue.pop_front();
            state->running = true;
        }
        DownloadResult result;
        try {
            result = state->Run(job);
        } catch (const std::exception& error) {
            result = {job.request.url, job.request.path, error.what()};
        }
        {
            std::lock_guard lock(state->mutex);
            state->running = false;  // over: its completion may already see the client idle
        }
        if (job.request.onComplete) {
            try {
                job.request.onComplete(result);
            } catch (const std::exception& error) {
                Debug::LogException(error);
            } catch (...) {
                Debug::LogException("unknown exception in a download completion");
            }
        }
    }
}

DownloadResult DownloadClient::State::Run(const Job& job) {
    const DownloadRequest& request = job.request;
    DownloadResult result{request.url, request.path};
    if (IsCancelled(job.id)) {
        result.error = kCancelled;
        return result;
    }
    if (!std::isfinite(request.stallSeconds) || request.stallSeconds < 0) {
        throw ArgumentError("a stall time must be a finite number of seconds, at least 0");
    }
    const auto started = Clock::now();

    PartFile part{request.path + ".part", request.path + ".part.resume"};
    std::int64_t offset = 0;
    std::optional<Validator> validator;
    // Without resuming, a sidecar of an earlier attempt must not outlive the bytes it named.
    if (!request.resume && !RemoveFile(part.sidecar)) {
        result.error = CannotWrite(part.sidecar, errno);
        part.path.clear();  // not ours to remove
        return result;
    }
    part.fd = ::open(part.path.c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | (request.resume ? 0 : O_TRUNC), 0644);
    if (part.fd < 0) {
        result.error = CannotWrite(part.path, errno);
        part.path.clear();
        return result;
    }
    if (request.resume) {
        struct stat status {};
        if (IsHttp(request.url) && ::fstat(part.fd, &status) == 0 && status.st_size > 0) {
            validator = ReadSidecar(part.sidecar, ResumeKey(request));
        }
        if (validator && ::lseek(part.fd, 0, SEEK_END) == status.st_size) {
            offset = status.st_size;
            part.keep = true;
        } else {
            validator.reset();
            if (std::string failed = part.Restart(); !failed.empty()) {
                result.error = failed;
                return result;
            }
        }
    }

    for (;;) {
        char errorBuffer[CURL_ERROR_SIZE];
        auto easy = detail::NewEasy(errorBuffer);
        CURL* handle = easy.get();
        // One limit for the download, a second request after a misfit range included.
        double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        detail::SetTimeout(handle, request.timeoutSeconds > 0
                                       ? std::max(request.timeoutSeconds - elapsed, 0.001)
                                       : request.timeoutSeconds);

        Transfer transfer;
        transfer.easy = handle;
        transfer.part = &part;
        transfer.request = &request;
        transfer.cancelled = [this, &job] { return IsCancelled(job.id); };
        transfer.offset = offset;
        transfer.validator = validator ? &*validator : nullptr;
        detail::ResponseHead head;
        transfer.head = &head;
        detail::CollectHead(handle, &head);
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        // Fewer, larger writes and progress calls; the size the curl tool reads with.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kBufferSize);
        std::string range;
        detail::CurlList headers;
        if (offset > 0) {
            range = std::to_string(offset) + "-";
            curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
            headers.reset(curl_slist_append(nullptr, ("If-Range: " + validator->value).c_str()));
            if (!headers) {
                throw IoError("cannot build the request headers");
            }
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        }

        if (CURLMcode added = curl_multi_add_handle(multi, handle); added != CURLM_OK) {
            result.error = curl_multi_strerror(added);
            return result;
        }
        CURLcode code = CURLE_OK;
        CURLMcode state = CURLM_OK;
        bool stalled = false;
        const auto stallLimit = std::chrono::duration<double>(request.stallSeconds);
        transfer.lastData = Clock::now();
        for (bool done = false; !done && !IsCancelled(job.id);) {
            int running = 0;
            state = curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                    code = message->data.result;
                    done = true;
                }
            }
            if (state != CURLM_OK || done) {
                break;
            }
            int waitMs = 1000;
            if (request.stallSeconds > 0) {
                auto idle = Clock::now() - transfer.lastData;
                if (idle >= stallLimit) {
                    stalled = true;
                    break;
                }
                auto rest = std::chrono::ceil<std::chrono::milliseconds>(stallLimit - idle);
                waitMs = static_cast<int>(std::clamp<std::int64_t>(rest.count(), 1, waitMs));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        curl_multi_remove_handle(multi, handle);

        bool cancelled = IsCancelled(job.id);
        if (!cancelled && !stalled && state == CURLM_OK && code == CURLE_OK && !transfer.begun) {
            Begin(transfer);  // an answer without a body
        }
        if (transfer.restart && !cancelled) {
            // Once at most: the second request asks for no range.
            if (std::string failed = part.Restart(); !failed.empty()) {
                result.error = failed;
                return result;
            }
            offset = 0;
            validator.reset();
            continue;
        }

        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.responseCode);
        result.resumedFrom = transfer.base;
        result.bytes = transfer.base + transfer.received;
        bool statusFailed =
            result.responseCode != 0 && (result.responseCode < 200 || result.responseCode >= 300);

        if (cancelled) {
            result.error = kCancelled;
        } else if (state != CURLM_OK) {
            result.error = curl_multi_strerror(state);
        } else if (stalled) {
            result.error = "Transfer stalled: no data for " + Seconds(request.stallSeconds) + " s";
        } else if (!transfer.failure.empty()) {
            result.error =
                statusFailed ? detail::HttpStatusText(head, result.responseCode) : transfer.failure;
        } else if (code != CURLE_OK) {
            result.error = detail::CurlErrorText(code, errorBuffer);
        } else if (statusFailed) {
            result.error = detail::HttpStatusText(head, result.responseCode);
        } else if (transfer.expected >= 0 && result.bytes != transfer.expected) {
            result.error = "Incomplete download: received " + std::to_string(result.bytes) +
                           " of " + std::to_string(transfer.expected) + " bytes";
        } else if (::fsync(part.fd) != 0 || ::close(std::exchange(part.fd, -1)) != 0) {
            result.error = CannotWrite(part.path, errno);
        } else if (::rename(part.path.c_str(), request.path.c_str()) != 0) {
            result.error = "Cannot replace " + request.path + ": " + SystemMessage(errno);
        } else {
            part.committed = true;
            ::unlink(part.sidecar.c_str());  // without its part it names nothing
        }
        return result;
    }
}

}  // namespace engine
