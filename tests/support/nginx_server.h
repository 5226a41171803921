#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessel_test {

// Debian's nginx (package nginx-light) serving the files of a fresh folder on 127.0.0.1, on a
// port it picks: real static-file answers with nginx's own Range, If-Range, ETag and
// Last-Modified handling. One process, no daemon, as the current user; its configuration, prefix,
// logs and root live in a temporary folder. Stopped and waited for with the object.
class NginxServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    // Whether nginx is installed; tests that need it skip themselves when it is not.
    static bool Available();

    // `serverDirectives` go into the server block as given, e.g. "location /old/ { etag off; }".
    // Throws std::runtime_error when nginx cannot be started (with its error log).
    explicit NginxServer(std::string_view serverDirectives = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // The served folder; files are written there with its TempDir.
    const TempDir& Root() const { return m_root; }
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(std::string_view path) const;
    // The access log so far, a line a request: "<status> <Range>|<If-Range>" ("-" for a header
    // that was not sent). nginx writes a line once it has sent the answer.
    std::string AccessLog() const;

  private:
    bool TryStart(std::string_view serverDirectives);
    void Stop();

    TempDir m_home;  // configuration, prefix, logs
    TempDir m_root;
    int m_port = 0;
    std::optional<BackgroundProcess> m_process;
};

}  // namespace tessel_test
