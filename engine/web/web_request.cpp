/*
 * Runs asynchronous GETs from the frame loop. Get builds a State around either a curl easy handle
 * or a reader thread for package files, and registers it with the process-wide WebPump. At the
 * start of a frame the pump steps curl's multi handle, then collects finished package reads and
 * requests that failed to start. Every ending passes through Finish, which records the result and
 * drops the request from the active list. The pump holds plain pointers to States owned by
 * WebRequest, so a request must be stopped before its State is destroyed.
 */
#include "engine/web/web_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/main_thread.h"
#include "engine/web/curl_support.h"

namespace engine {
namespace {

constexpr std::string_view kPackagePrefix = "jar:file://";
constexpr std::string_view kPackageAssets = "!/assets/";
constexpr std::string_view kAborted = "Request aborted";

// A file of the application package, read off the main thread. The reader owns `body` and
// `error` until it sets `finished`.
struct PackageRead {
    std::string path;
    std::string body;
    std::string error;
    // The main thread polls size and received while the reader is still working, hence the
    // atomics. Size stays -1 until the file is open, which Progress reports as 0.
    std::atomic<std::int64_t> size{-1};
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> finished{false};
};

// Runs on the reader thread. A stop request is noticed between chunks and ends the read without an
// error text; WebPump::Stop supplies that. An empty file gives an empty body and no error.
void ReadPackageFile(std::stop_token stop, PackageRead& read) {
    int fd = ::open(read.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // A folder can be opened read-only as well, so the file type is checked too.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        read.error = "Couldn't open file " + read.path;
    } else {
        read.size.store(info.st_size);
        // The size only saves reallocations; the loop reads to the end of the file even if its
        // length has changed since.
        read.body.reserve(static_cast<size_t>(info.st_size));
        char chunk[64 * 1024];
        while (!stop.stop_requested()) {
            ssize_t count = ::read(fd, chunk, sizeof chunk);
            // A signal interrupted the call before any data arrived, so the read is simply
            // repeated.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                read.error = "Couldn't read file " + read.path + ": " +
                             std::error_code(errno, std::generic_category()).message();
                break;
            }
            if (count == 0) {
                break;
            }
            read.body.append(chunk, static_cast<size_t>(count));
            read.received.store(read.body.size());
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // Must be the last store: its release pairs with the acquire in WebPump::Step, which makes
    // body and error visible to the main thread. It is reached after failures too, otherwise the
    // request would never complete.
    read.finished.store(true, std::memory_order_release);
}

// The local file for "jar:file://<package>!/assets/<path>", or an error text.
bool MapPackageUrl(std::string_view url, std::string& path, std::string& error) {
    size_t assets = url.find(kPackageAssets, kPackagePrefix.size());
    if (assets == std::string_view::npos || assets == kPackagePrefix.size()) {
        error = "Malformed package URL (expected jar:file://<package>!/assets/<path>)";
        return false;
    }
    std::string_view package = url.substr(kPackagePrefix.size(), assets - kPackagePrefix.size());
    std::string_view relative = url.substr(assets + kPackageAssets.size());
    // Whole segments are compared, so "a..b" passes, while "a/../b" yields "a" and then "..", and
    // is refused. After the last segment, start becomes size + 1 and ends the loop.
    for (size_t start = 0; start <= relative.size();) {
        size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.substr(start, end - start) == "..") {
            error = "Package path climbs out of the assets folder";
            return false;
        }
        start = end + 1;
    }
    path = std::string(package) + "/StreamingAssets/" + std::string(relative);
    return true;
}

}  // namespace

struct WebRequest::State {
    enum class Kind { Curl, Package, Failed };

    std::string url;
    // Starts as Failed, so a request that Get could not set up is reported with its error at the
    // next step.
    Kind kind = Kind::Failed;
    bool done = false;
    std::string error;  // for Failed: the error to report at the next step
    long responseCode = 0;
    std::string body;
    std::int64_t expected = -1;

    // The handle holds raw pointers into this State, which therefore has to keep one heap address
    // while a transfer runs.
    detail::CurlEasy easy;
    bool inMulti = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    detail::ResponseHead head;

    PackageRead read;
    std::jthread reader;  // last: joined before the read it fills goes away
};

namespace {

// Destroyed with the engine's frame hooks, which tells the pump that its engine has stopped.
struct HookToken {
    ~HookToken();
};

// The shared multi handle and the requests in flight, stepped at the start of every frame.
class WebPump {
  public:
    // Never destroyed: requests may outlive static destruction order.
    static WebPump& Instance() {
        static WebPump* pump = new WebPump;
        return *pump;
    }

    // A handle that curl refuses turns into a Failed request and is listed all the same, so its
    // error arrives in the next step like any other.
    void Start(WebRequest::State& request) {
        HookIntoEngine();
        if (request.kind == WebRequest::State::Kind::Curl) {
            CURLMcode added = curl_multi_add_handle(Multi(), request.easy.get());
            if (added != CURLM_OK) {
                request.easy.reset();
                request.kind = WebRequest::State::Kind::Failed;
                request.error = curl_multi_strerror(added);
            } else {
                request.inMulti = true;
                ++m_transfers;
            }
        }
        m_active.push_back(&request);
    }

    // Ends an unfinished request with `error`.
    void Stop(WebRequest::State& request, std::string_view error) {
        // A finished request keeps its result, which lets the destructor and Abort call this
        // unconditionally.
        if (request.done) {
            return;
        }
        // Comes before Finish so that neither curl nor the reader still writes to a request that
        // is marked done.
        Release(request);
        Finish(request, std::string(error));
    }

    void Step() {
        if (m_active.empty()) {
            return;
        }
        if (m_multi && m_transfers > 0) {
            int running = 0;
            CURLMcode performed = curl_multi_perform(m_multi, &running);
            if (performed != CURLM_OK) {
                Debug::LogError(std::string("web requests: ") + curl_multi_strerror(performed));
            }
            // Messages live only until their handle is removed: take them all first.
            std::vector<std::pair<CURL*, CURLcode>> finished;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    finished.emplace_back(message->easy_handle, message->data.result);
                }
            }
            for (auto [easy, result] : finished) {
                // The private pointer is the State that Get stored in the handle.
                void* owner = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
                CompleteTransfer(*static_cast<WebRequest::State*>(owner), result);
            }
        }
        // Finish erases from m_active, so the loop walks a copy.
        auto snapshot = m_active;
        for (auto* request : snapshot) {
            if (request->kind == WebRequest::State::Kind::Failed) {
                // Finish takes its text by value, so error can be moved out and assigned back to
                // the same field.
                Finish(*request, std::move(request->error));
            } else if (request->kind == WebRequest::State::Kind::Package &&
                       request->read.finished.load(std::memory_order_acquire)) {
                // The wait is short, since setting finished is the last thing the reader does.
                request->reader.join();
                request->body = std::move(request->read.body);
                Finish(*request, std::move(request->read.error));
            }
        }
    }

    // No further step will come from a stopped engine, so whatever is still active ends here
    // instead of staying unfinished forever.
    void OnEngineGone() {
        auto snapshot = m_active;
        for (auto* request : snapshot) {
            Stop(*request, kAborted);
        }
    }

  private:
    CURLM* Multi() {
        // Created by the first curl request; package reads do not need it.
        if (!m_multi) {
            detail::EnsureCurlGlobal();
            m_multi = curl_multi_init();
            if (!m_multi) {
                throw IoError("cannot create a curl multi handle");
            }
        }
        return m_multi;
    }

    // One frame hook in the running engine; a stopped engine takes its hook (and token) along.
    void HookIntoEngine() {
        // The hook's lambda holds the token and m_hook only watches it. When an engine drops its
        // hooks the token expires, and the next Start hooks into the engine then running.
        if (!m_hook.expired()) {
            return;
        }
        auto token = std::make_shared<HookToken>();
        Engine::Current().AddFrameHook(FramePhase::BeginFrame, [token] { Instance().Step(); });
        m_hook = token;
    }

    void CompleteTransfer(WebRequest::State& request, CURLcode result) {
        // Has to be read before Release, which destroys the easy handle.
        curl_easy_getinfo(request.easy.get(), CURLINFO_RESPONSE_CODE, &request.responseCode);
        std::string error;
        // A 404 ends with CURLE_OK, so the status is examined separately; its body is kept. A file
        // transfer has status 0 and passes.
        if (result != CURLE_OK) {
            error = detail::CurlErrorText(result, request.errorBuffer);
        } else if (request.responseCode >= 400) {
            error = detail::HttpStatusText(request.head, request.responseCode);
        }
        Release(request);
        Finish(request, std::move(error));
    }

    // Takes the request out of curl and stops its reader.
    void Release(WebRequest::State& request) {
        // curl requires a handle to leave the multi handle before it is cleaned up, so the removal
        // precedes the reset.
        if (request.inMulti) {
            curl_multi_remove_handle(m_multi, request.easy.get());
            request.inMulti = false;
            --m_transfers;
        }
        request.easy.reset();
        // A reader already joined by Step is no longer joinable and is skipped. Otherwise the join
        // waits for the chunk being read.
        if (request.reader.joinable()) {
            request.reader.request_stop();
            request.reader.join();
        }
    }

    void Finish(WebRequest::State& request, std::string error) {
        request.error = std::move(error);
        request.done = true;
        std::erase(m_active, &request);
    }

    CURLM* m_multi = nullptr;
    // Handles currently in m_multi; at 0, Step skips curl altogether.
    int m_transfers = 0;
    std::vector<WebRequest::State*> m_active;
    std::weak_ptr<HookToken> m_hook;
};

// Runs when the last copy of the frame hook's lambda is destroyed.
HookToken::~HookToken() {
    WebPump::Instance().OnEngineGone();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& request = *static_cast<WebRequest::State*>(user);
    size_t bytes = size * count;
    request.body.append(data, bytes);
    // curl reports -1 when the response declares no length, and Progress then stays at 0.
    curl_off_t length = -1;
    curl_easy_getinfo(request.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    request.expected = length;
    return bytes;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, double timeoutSeconds) {
    if (!Engine::Exists() || !MainThread::IsMainThread()) {
        throw std::logic_error("web requests start on the main thread of a running engine");
    }
    // NaN would slip through the comparison with 0, so finiteness is tested as well.
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0) {
        throw ArgumentError("a timeout must be a finite number of seconds, at least 0");
    }
    auto state = std::make_unique<State>();
    state->url = std::move(url);
    if (state->url.starts_with(kPackagePrefix)) {
        // If the mapping fails, kind remains Failed and the error text is already in the State.
        if (MapPackageUrl(state->url, state->read.path, state->error)) {
            state->kind = State::Kind::Package;
            // The thread works on a reference into the State; reader is declared after read, so it
            // is joined before read is destroyed.
            state->reader = std::jthread(ReadPackageFile, std::ref(state->read));
        }
    } else {
        state->easy = detail::NewEasy(state->errorBuffer);
        CURL* easy = state->easy.get();
        detail::SetTimeout(easy, timeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, state.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
        detail::CollectHead(easy, &state->head);
        if (CURLcode set = curl_easy_setopt(easy, CURLOPT_URL, state->url.c_str());
            set != CURLE_OK) {
            state->easy.reset();
            state->error = curl_easy_strerror(set);
        } else {
            state->kind = State::Kind::Curl;
        }
    }
    auto request = std::shared_ptr<WebRequest>(new WebRequest(std::move(state)));
    WebPump::Instance().Start(*request->m_state);
    return request;
}

WebRequest::WebRequest(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WebRequest::~WebRequest() {
    // The pump and curl both hold raw pointers to the State, so they must let go of it before
    // m_state is freed.
    WebPump::Instance().Stop(*m_state, kAborted);
}

const std::string& WebRequest::Url() const {
    return m_state->url;
}
bool WebRequest::IsDone() const {
    return m_state->done;
}
const std::string& WebRequest::Error() const {
    return m_state->error;
}
long WebRequest::ResponseCode() const {
    return m_state->responseCode;
}
const std::string& WebRequest::Text() const {
    return m_state->body;
}

std::span<const std::uint8_t> WebRequest::Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(m_state->body.data()), m_state->body.size()};
}

std::uint64_t WebRequest::DownloadedBytes() const {
    // Until the request is done the package bytes belong to the reader thread, so its atomic
    // counter is used instead of the body.
    if (m_state->kind == State::Kind::Package && !m_state->done) {
        return m_state->read.received.load();
    }
    return m_state->body.size();
}

float WebRequest::Progress() const {
    if (m_state->done) {
        return 1.0f;
    }
    std::int64_t expected =
        m_state->kind == State::Kind::Package ? m_state->read.size.load() : m_state->expected;
    // Covers an unknown length (-1) and an empty file, and avoids dividing by zero. With 250 of
    // 1000 bytes the result below is 0.25; the cap at 1 covers a file that grew during the read.
    if (expected <= 0) {
        return 0.0f;
    }
    return std::min(1.0f, static_cast<float>(static_cast<double>(DownloadedBytes()) /
                                             static_cast<double>(expected)));
}

void WebRequest::Abort() {
    WebPump::Instance().Stop(*m_state, kAborted);
}

}  // namespace engine
