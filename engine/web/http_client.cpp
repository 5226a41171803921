/*
 * Performs one blocking HTTP exchange over a curl easy handle. Send checks the method and headers,
 * configures the handle, then lets curl run on the calling thread while callbacks gather the head
 * and the body. Bad arguments and transport failures leave as exceptions; a completed exchange
 * returns a response whatever its status. The handle, header list and error buffer are locals of
 * Send.
 */
#include "engine/web/http_client.h"

#include <algorithm>
#include <cctype>

#include "engine/core/errors.h"
#include "engine/web/curl_support.h"

namespace engine {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The characters pass through unsigned char because std::tolower is undefined for negative
    // values.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// RFC 9110 token characters.
bool IsToken(std::string_view text) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    // The empty check is needed because all_of is true for an empty range.
    return !text.empty() && std::ranges::all_of(text, [&](unsigned char c) {
        return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// A line break inside a value would end the header line early and turn the rest into another line
// of the request.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    // curl may deliver the body in many pieces; returning any other number than the bytes given
    // makes it abort the transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

HttpResponse HttpClient::Send(const HttpRequestOptions& options) {
    if (!IsToken(options.method)) {
        throw ArgumentError("not an HTTP method: \"" + options.method + "\"");
    }
    bool hasContentType = false;
    for (const auto& [name, value] : options.headers) {
        if (!IsToken(name) || HasLineBreak(value)) {
            throw ArgumentError("not an HTTP header: \"" + name + "\"");
        }
        hasContentType = hasContentType || EqualsIgnoringCase(name, "Content-Type");
    }

    char errorBuffer[CURL_ERROR_SIZE];
    auto easy = detail::NewEasy(errorBuffer);
    CURL* handle = easy.get();
    detail::SetTimeout(handle, options.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_URL, options.url.c_str());

    bool bodiless = options.method == "GET" || options.method == "HEAD";
    if (bodiless && !options.body.empty()) {
        throw ArgumentError(options.method + " requests have no body");
    }
    // "Post" counts as a POST too, so its empty body is still sent with length 0, while a PUT with
    // an empty body sets only the method.
    bool sendsBody = !options.body.empty() || EqualsIgnoringCase(options.method, "POST");
    if (options.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        // curl keeps this pointer without copying, which works because options outlives the
        // blocking call. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, options.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options.body.size()));
    }
    if (!bodiless) {
        // POSTFIELDS alone would send "POST"; this replaces the method word, so a PUT with a body
        // goes out as "PUT".
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    }

    detail::CurlList headers;
    auto append = [&](const std::string& line) {
        // A failed append returns null and leaves the old list intact, still owned by headers. On
        // success the returned list contains the old nodes, so ownership is released before the
        // reset; otherwise they would be freed twice.
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) {
            throw IoError("out of memory for HTTP headers");
        }
        (void)headers.release();
        headers.reset(longer);
    };
    for (const auto& [name, value] : options.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (sendsBody && !hasContentType) {
        append("Content-Type:");  // curl would add a form type of its own
    }
    append("Expect:");  // no "100-continue" round trip before the body
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    HttpResponse response;
    detail::ResponseHead head;
    detail::CollectHead(handle, &head);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);

    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        throw IoError(options.method + " " + detail::UrlForMessages(options.url) + ": " +
                      detail::CurlErrorText(result, errorBuffer));
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.statusLine = std::move(head.statusLine);
    response.headers = std::move(head.headers);
    return response;
}

}  // namespace engine
