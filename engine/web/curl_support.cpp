/*
 * Prepares curl easy handles for transfers and turns their outcome into text for error messages. A
 * caller takes a handle from NewEasy and attaches a ResponseHead with CollectHead; while the
 * transfer runs, curl hands each header line to OnHeaderLine, which feeds it to that head. The
 * handle keeps plain pointers to the head and the error buffer, so both must stay alive as long as
 * it may use them.
 */
#include "engine/web/curl_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "engine/core/errors.h"

namespace engine::detail {
namespace {

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    size_t bytes = size * count;
    static_cast<ResponseHead*>(user)->Feed(std::string_view(data, bytes));
    // Any other count would make curl abort the transfer, so lines that Feed ignores are reported
    // as consumed too.
    return bytes;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

}  // namespace

void EnsureCurlGlobal() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // The lambda does not throw, so a failed initialisation is not retried: each later call finds
    // the stored result and throws again.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw IoError(std::string("cannot initialise curl: ") + curl_easy_strerror(result));
    }
}

CurlEasy NewEasy(char* errorBuffer) {
    EnsureCurlGlobal();
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        throw IoError("cannot create a curl handle");
    }
    CURL* handle = easy.get();
    // CurlErrorText takes an empty buffer to mean that curl gave no details.
    errorBuffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    return easy;
}

void SetTimeout(CURL* easy, double seconds) {
    // NaN would pass the comparison with 0; isfinite stops it.
    if (!std::isfinite(seconds) || seconds < 0) {
        throw ArgumentError("a timeout must be a finite number of seconds, at least 0");
    }
    // Rounded up, so that a small positive timeout never becomes "none".
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000.0)));
}

void ResponseHead::Feed(std::string_view line) {
    // This also strips the line's CRLF, so the blank line that ends a head arrives empty and is
    // skipped.
    line = Trim(line);
    if (line.empty()) {
        return;
    }
    if (line.starts_with("HTTP/")) {
        statusLine = line;
        headers.clear();
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                         std::string(Trim(line.substr(colon + 1))));
}

const std::string* ResponseHead::Find(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            // Points into `headers`; a later Feed may invalidate it.
            return &value;
        }
    }
    return nullptr;
}

void CollectHead(CURL* easy, ResponseHead* head) {
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, head);
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer) {
    std::string_view detail = Trim(errorBuffer ? std::string_view(errorBuffer) : "");
    return detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
}

std::string HttpStatusText(const ResponseHead& head, long code) {
    return head.statusLine.empty() ? "HTTP " + std::to_string(code) : head.statusLine;
}

std::string UrlForMessages(std::string_view url) {
    // Cut first, so that an '@' or "://" inside a query is not taken for part of the authority.
    url = url.substr(0, url.find_first_of("?#"));
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    size_t authority = scheme + 3;
    size_t authorityEnd = url.find('/', authority);
    size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < authority) {
        return std::string(url);
    }
    return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

}  // namespace engine::detail
