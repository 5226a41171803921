#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestOptions {
    std::string url = {};
    // Sent exactly as given ("POST", "Post", "PUT"). GET and HEAD take no body; any other method
    // sends the body, a POST also an empty one.
    std::string method = "GET";
    // Sent exactly as given. With a body and no Content-Type of its own, none is sent.
    HttpHeaders headers = {};
    std::string body = {};
    double timeoutSeconds = 0;  // 0: none
};

struct HttpResponse {
    long status = 0;
    std::string statusLine;  // "HTTP/1.1 201 Created"
    HttpHeaders headers;     // of the final response, in order
    std::string body;

    // The first header of that name (compared without case), or empty.
    std::string Header(std::string_view name) const;
};

// A blocking HTTP request for the few callers that wait for the answer on their own thread. Every
// status, 404 and 500 included, comes back as a response; redirects are not followed (a 3xx comes
// back too).
class HttpClient {
  public:
    // Throws IoError for a transport failure (no connection, time-out, a broken answer) and
    // ArgumentError for a method or header that cannot be sent, or a body on GET or HEAD.
    static HttpResponse Send(const HttpRequestOptions& options);
};

}  // namespace engine
