#include "engine/web/download_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/web/curl_support.h"

namespace engine {
namespace {

constexpr const char* kCancelled = "Download cancelled";

std::string SystemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// "<path>.part" while it is written; removed unless committed.
struct PartFile {
    std::string path;
    int fd = -1;
    bool committed = false;

    ~PartFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!committed && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

struct Transfer {
    CURL* easy = nullptr;
    PartFile* part = nullptr;
    const std::function<void(std::int64_t, std::int64_t)>* onProgress = nullptr;
    std::function<bool()> cancelled;
    std::int64_t received = 0;
    std::string failure;  // why the write callback stopped the transfer
};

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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer.cancelled()) {
        return 0;
    }
    // An error page never reaches the file.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status >= 300)) {
        transfer.failure = "HTTP " + std::to_string(status);  // replaced by the status line
        return 0;
    }
    if (!WriteAll(transfer.part->fd, data, bytes)) {
        transfer.failure = "Cannot write " + transfer.part->path + ": " + SystemMessage(errno);
        return 0;
    }
    transfer.received += static_cast<std::int64_t>(bytes);
    if (*transfer.onProgress) {
        curl_off_t expected = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        try {
            (*transfer.onProgress)(transfer.received, expected);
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

}  // namespace

DownloadClient::DownloadClient() {
    detail::EnsureCurlGlobal();
    m_multi = curl_multi_init();
    if (!m_multi) {
        throw IoError("cannot create a curl multi handle");
    }
    m_worker = std::thread(&DownloadClient::Work, this);
}

DownloadClient::~DownloadClient() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_cancelBelow.store(m_nextId);
    }
    m_wake.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    m_worker.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void DownloadClient::Start(DownloadRequest request) {
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t id = m_nextId++;
        if (m_stopping) {
            m_cancelBelow.store(m_nextId);  // started from a callback while closing
        }
        m_queue.push_back({id, std::move(request)});
    }
    m_wake.notify_all();
}

void DownloadClient::Cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelBelow.store(m_nextId);
    }
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

bool DownloadClient::IsIdle() const {
    std::lock_guard lock(m_mutex);
    return !m_running && m_queue.empty();
}

void DownloadClient::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
        }
        DownloadResult result;
        try {
            result = Run(job);
        } catch (const std::exception& error) {
            result = {job.request.url, job.request.path, error.what()};
        }
        {
            std::lock_guard lock(m_mutex);
            m_running = false;  // over: its completion may already see the client idle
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

DownloadResult DownloadClient::Run(const Job& job) {
    const DownloadRequest& request = job.request;
    DownloadResult result{request.url, request.path};
    if (IsCancelled(job.id)) {
        result.error = kCancelled;
        return result;
    }

    char errorBuffer[CURL_ERROR_SIZE];
    auto easy = detail::NewEasy(errorBuffer);
    CURL* handle = easy.get();
    detail::SetTimeout(handle, request.timeoutSeconds);

    PartFile part{request.path + ".part"};
    part.fd = ::open(part.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (part.fd < 0) {
        result.error = "Cannot write " + part.path + ": " + SystemMessage(errno);
        part.path.clear();  // not ours to remove
        return result;
    }

    Transfer transfer;
    transfer.easy = handle;
    transfer.part = &part;
    transfer.onProgress = &request.onProgress;
    transfer.cancelled = [this, &job] { return IsCancelled(job.id); };
    detail::ResponseHead head;
    detail::CollectHead(handle, &head);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    auto* multi = static_cast<CURLM*>(m_multi);
    if (CURLMcode added = curl_multi_add_handle(multi, handle); added != CURLM_OK) {
        result.error = curl_multi_strerror(added);
        return result;
    }
    CURLcode code = CURLE_OK;
    CURLMcode state = CURLM_OK;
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
        if (state != CURLM_OK) {
            break;
        }
        if (!done) {
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    curl_multi_remove_handle(multi, handle);

    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.responseCode);
    curl_off_t expected = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    result.bytes = transfer.received;
    bool statusFailed =
        result.responseCode != 0 && (result.responseCode < 200 || result.responseCode >= 300);

    if (IsCancelled(job.id)) {
        result.error = kCancelled;
    } else if (state != CURLM_OK) {
        result.error = curl_multi_strerror(state);
    } else if (!transfer.failure.empty()) {
        result.error =
            statusFailed ? detail::HttpStatusText(head, result.responseCode) : transfer.failure;
    } else if (code != CURLE_OK) {
        result.error = detail::CurlErrorText(code, errorBuffer);
    } else if (statusFailed) {
        result.error = detail::HttpStatusText(head, result.responseCode);
    } else if (expected >= 0 && transfer.received != expected) {
        result.error = "Incomplete download: received " + std::to_string(transfer.received) +
                       " of " + std::to_string(expected) + " bytes";
    } else if (::fsync(part.fd) != 0 || ::close(std::exchange(part.fd, -1)) != 0) {
        result.error = "Cannot write " + part.path + ": " + SystemMessage(errno);
    } else if (::rename(part.path.c_str(), request.path.c_str()) != 0) {
        result.error = "Cannot replace " + request.path + ": " + SystemMessage(errno);
    } else {
        part.committed = true;
    }
    return result;
}

}  // namespace engine
