#pragma once

// What the web module's curl users share. Internal to engine/web.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::detail {

// curl_global_init, once per process, from whichever thread comes first. Throws IoError when
// curl cannot be initialised.
void EnsureCurlGlobal();

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A fresh easy handle with the options every transfer of the engine uses: no signals (transfers
// run on several threads), only http, https and file, redirects (when followed) only to http and
// https, and `errorBuffer` (CURL_ERROR_SIZE bytes) for curl's detailed error text.
CurlEasy NewEasy(char* errorBuffer);

// Sets a total time limit; 0 means none. Throws ArgumentError for a negative or non-finite value.
void SetTimeout(CURL* easy, double seconds);

// The status line and headers of the last response of a transfer, fed by curl's header callback.
// A new status line (a followed redirect, an interim "100 Continue") starts over.
struct ResponseHead {
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;

    void Feed(std::string_view line);
    // The value of the first header of that name (compared without case), or null.
    const std::string* Find(std::string_view name) const;
};

// Installs the header callback that feeds `head`.
void CollectHead(CURL* easy, ResponseHead* head);

// The error text of a failed transfer: curl's detailed text, or its generic text for the code.
std::string CurlErrorText(CURLcode code, const char* errorBuffer);

// The error text of an HTTP error status: the status line as received ("HTTP/1.1 404 Not Found"),
// or "HTTP <code>" when there was none.
std::string HttpStatusText(const ResponseHead& head, long code);

// `url` without user information, query and fragment, for error texts that may be logged.
std::string UrlForMessages(std::string_view url);

}  // namespace engine::detail
