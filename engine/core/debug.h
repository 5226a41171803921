#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Log, Warning, Error, Exception };

std::string_view LogTypeName(LogType type);

// Receives every engine log line. Called on whichever thread logged, one line at a time.
using LogSink = std::function<void(LogType, std::string_view)>;

// The engine log. Safe to call from any thread; the default sink writes information lines to
// standard output and the rest to standard error.
class Debug {
  public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogException(const std::exception& error);
    static void LogException(std::string_view message);
    static void Write(LogType type, std::string_view message);

    // Replaces the sink and returns the previous one; an empty sink restores the default.
    static LogSink SetSink(LogSink sink);
};

struct LogEntry {
    LogType type;
    std::string message;
};

// Captures the engine log while alive (tests, tools), restoring the previous sink afterwards.
// With pass-through, lines also reach the previous sink.
class LogCapture {
  public:
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // Whether a line of that type contains the text.
    bool Contains(LogType type, std::string_view text) const;
    // Number of lines of that type.
    size_t Count(LogType type) const;
    void Clear();

  private:
    struct Store {
        mutable std::mutex mutex;
        std::vector<LogEntry> entries;
    };
    std::shared_ptr<Store> m_store;
    LogSink m_previous;
};

}  // namespace engine
