#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The web side of the development server: the version check answered from a release file, the
// update archives of a folder, and the event reports. docs/hot-update.md describes the exchange
// and the release file.
namespace devserver {

// What the answer for an archive does wrong on purpose.
struct ArchiveFaults {
    // Answer with this status and no archive (0: serve it).
    int status = 0;
    // Close the connection once this many bytes of the body are sent; the declared length stays.
    std::optional<uint64_t> cutAfter = std::nullopt;
    // Send this many bytes of the body, then nothing more until the server stops.
    std::optional<uint64_t> stallAfter = std::nullopt;
    // No Content-Length: the body goes out chunked.
    bool chunked = false;
    // One byte in the middle of the file is flipped, so its SHA-256 no longer matches (the size
    // stays, the ETag changes).
    bool corrupt = false;
};

struct WebSwitches {
    // The version check answers this late.
    std::chrono::milliseconds versionDelay{0};
    // The version check answers with this status and no body (0: answer normally).
    int versionStatus = 0;
    // By archive name (its path below the archive folder); "*" applies to every archive that
    // has no entry of its own.
    std::map<std::string, ArchiveFaults> archives;
};

struct WebServerOptions {
    // Loopback ports; 0 picks a free one.
    uint16_t webPort = 30006;
    uint16_t reportPort = 30008;
    // The release file the version check answers from, read at each request. Empty: the check
    // answers 500.
    std::string releaseFile;
    // The folder whose plain files are served below "/res/". Empty: no archives.
    std::string archiveFolder;
    WebSwitches switches;
    // Logs every request, not only reports and problems.
    bool verbose = false;
    // Receives the log lines (from the server's threads); standard error when empty.
    std::function<void(const std::string&)> log;
};

// A request as the server answered it.
struct WebRequestRecord {
    std::string method;
    std::string path;
    std::string range;    // the Range header, "" when none
    std::string ifRange;  // the If-Range header, "" when none
    int status = 0;
};

// Serves on its own threads from construction until Stop or destruction.
class WebServer {
  public:
    // Binds both ports on 127.0.0.1; throws std::runtime_error when one is taken.
    explicit WebServer(WebServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Releases delayed and stalled answers and stops serving. Idempotent.
    void Stop();

    uint16_t WebPort() const;
    uint16_t ReportPort() const;
    // "http://127.0.0.1:<web port>" + path.
    std::string WebUrl(std::string_view path) const;
    // "http://127.0.0.1:<report port>/": the base the client's reporting URL must have.
    std::string ReportUrl() const;

    // Run-time switches; they apply to requests that arrive afterwards.
    WebSwitches Switches() const;
    void SetSwitches(WebSwitches switches);
    void SetVersionDelay(std::chrono::milliseconds delay);
    void SetVersionStatus(int status);
    void SetArchiveFaults(const std::string& name, ArchiveFaults faults);
    void ClearArchiveFaults();
    void SetReleaseFile(std::string path);

    // Every version-check and archive request so far, in arrival order.
    std::vector<WebRequestRecord> Requests() const;
    // Every report record received (compact JSON), in arrival order.
    std::vector<std::string> Reports() const;
    bool WaitForReports(size_t count, std::chrono::milliseconds limit) const;

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

}  // namespace devserver
