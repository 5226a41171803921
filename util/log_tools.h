#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tessel {

// The leveled file log. Every line is mirrored to the engine log and appended, as
// "yyyy-MM-dd HH:mm:ss,fff [LEVEL]message", to the daily file
// <persistent data>/log/log_yyyyMMdd.txt.
//
// Callers on any thread only build the line and queue it; one writer thread takes the queue in
// order, so lines reach the engine log and the file in the order they were logged (each thread's
// lines in its call order), within about a millisecond. Lines queued when the process exits are
// still written. The file is named once, when the writer is made: it does not switch at midnight.
class LogTools {
  public:
    LogTools() = default;

    // Flag values, used as an ordered threshold.
    enum class LogLevel : uint8_t {
        None = 0,
        Exception = 1,
        Error = 2,
        Warning = 4,
        Info = 8,
        Debug = 16,
    };

    static constexpr bool SHOW_STACK = true;

    // Lines above this level are dropped; None drops everything. Read and set from any thread.
    static inline std::atomic<LogLevel> logLevel{LogLevel::Debug};

    // Where the time of a line and the date of the file name come from.
    using TimeSource = std::chrono::system_clock::time_point (*)();

    class LogWriter {
      public:
        // Creates "<persistent data>/log/" if missing and opens today's file for appending. A
        // folder or file that cannot be had is reported on the engine error log and leaves a
        // writer without a file: lines then reach only the engine log.
        LogWriter();
        // Writes what is still queued, then closes the file.
        ~LogWriter();
        LogWriter(const LogWriter&) = delete;
        LogWriter& operator=(const LogWriter&) = delete;

        const std::string& LogPath() const { return m_logPath; }
        const std::string& LogFilePath() const { return m_logFilePath; }
        bool HasFile() const;

        // Queues the line for the writer thread and returns at once.
        void WriteLog(std::string_view msg, LogLevel level);
        // Sends the line to the engine log at the level's severity (Debug and Info as
        // information, Warning as warning, Error and Exception as error, None not at all), then
        // appends it and a line feed to the file, if there is one.
        void Write(std::string_view msg, LogLevel level);
        // Returns once every line queued before the call has been written.
        void Flush();
        // Writes what is queued and closes the file. Later lines still reach the engine log but
        // not a file, until LogTools::Reopen makes a new writer.
        void Release();

      private:
        friend class LogTools;

        // Queued lines, one after another in one text, so that queuing allocates nothing once
        // the buffers have grown.
        struct Batch {
            struct Line {
                size_t length;
                LogLevel level;
            };
            std::string text;
            std::vector<Line> lines;
        };

        void Run();
        void WriteBatch(const Batch& batch);
        // Needs m_locker and a file.
        void AppendToFile(std::string_view text);

        std::string m_logPath;
        std::string m_logFileName = "log_{0}.txt";
        std::string m_logFilePath;
        int m_fs = -1;  // the file, opened with O_APPEND; -1 without one. Guarded by m_locker.

        // Serializes Write and Release across writers, so an old and a new writer never
        // interleave their lines.
        static std::mutex m_locker;

        std::mutex m_queueMutex;
        std::condition_variable m_wake;     // the writer thread waits for lines, Flush, the stop
        std::condition_variable m_written;  // Flush waits for the writer thread to catch up
        Batch m_queue;
        uint64_t m_queuedCount = 0;   // lines ever queued
        uint64_t m_writtenCount = 0;  // lines the writer thread has finished
        int m_flushWaiters = 0;       // Flush calls waiting: the writer thread does not pause
        bool m_idle = false;          // the writer thread waits for a line and needs a wake-up
        bool m_stop = false;
        // Set at the very end of the destructor, once every line is in the file.
        struct Retirement {
            std::mutex mutex;
            std::condition_variable done;
            bool isDone = false;
        };
        std::shared_ptr<Retirement> m_retirement = std::make_shared<Retirement>();
        // The writer this one replaced: it is caught up (or, while it is being destroyed, waited
        // for) before each batch here, so a line a thread queued there still precedes that
        // thread's later lines. Guarded by m_queueMutex.
        std::weak_ptr<LogWriter> m_predecessor;
        std::shared_ptr<Retirement> m_predecessorRetirement;
        std::thread m_thread;
    };

    static void LogDebug(std::string_view message, bool isShowStack = false);
    static void LogInfo(std::string_view message, bool isShowStack = false);
    static void LogWarning(std::string_view message, bool isShowStack = false);
    static void LogError(std::string_view message, bool isShowStack = false);

    // Builds the line (with the call stack after the message when asked) and queues it,
    // whatever logLevel says.
    static void LogLevelFormat(LogLevel level, std::string_view message, bool isShowStack);

    // "DEBUG", "INFO", "WARNING", "ERROR", "EXCEPTION", "NONE".
    static std::string_view LevelName(LogLevel level);

    // The writer, created on first use for the persistent data folder configured then.
    static std::shared_ptr<LogWriter> Writer();
    // Puts a new writer for the persistent data folder and date of now in place of the current
    // one, and returns once the old one has written what was queued on it. Its file stays open
    // while another thread still holds it, so a line queued there during the swap is written
    // too, before any later line of the same thread. Used after the data folder changes (and so
    // by tests) and to get a file back after Release.
    static void Reopen();
    // Returns once every line logged before the call has been written.
    static void Flush();

    // nullptr (the default) is the system clock.
    static void SetTimeSource(TimeSource source);
    static std::chrono::system_clock::time_point Now();
};

// Marker type; carries no behaviour.
class LogEditorClick {};

}  // namespace Tessel
