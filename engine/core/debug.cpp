/*
 * Sends log lines to one replaceable sink, or to the standard streams when none is set. The Log
 * methods end in Write, which takes a share of the current sink and calls it with the lock
 * released. LogCapture puts a recording sink in place, reads back from a store that has its own
 * lock, and restores the sink it found when it ends.
 */
#include "engine/core/debug.h"

#include <cstdio>
#include <utility>

namespace engine {
namespace {

void DefaultSink(LogType type, std::string_view message) {
    FILE* out = type == LogType::Log ? stdout : stderr;
    if (type != LogType::Log) {
        // A view need not end in a zero byte, so its length is passed along; a warning "disk low"
        // prints as "warning: disk low".
        std::fprintf(out, "%.*s: ", static_cast<int>(LogTypeName(type).size()),
                     LogTypeName(type).data());
    }
    std::fprintf(out, "%.*s\n", static_cast<int>(message.size()), message.data());
    // Flushing after each line keeps the output complete up to a crash.
    std::fflush(out);
}

// The sink is swapped rarely and read on every line: readers copy the shared pointer under the
// lock and call it outside, so a sink may log itself and a replaced sink finishes its line.
std::mutex g_sinkMutex;
std::shared_ptr<const LogSink> g_sink;

std::shared_ptr<const LogSink> CurrentSink() {
    std::lock_guard lock(g_sinkMutex);
    return g_sink;
}

}  // namespace

std::string_view LogTypeName(LogType type) {
    switch (type) {
        case LogType::Log:
            return "info";
        case LogType::Warning:
            return "warning";
        case LogType::Error:
            return "error";
        case LogType::Exception:
            return "exception";
    }
    return "log";
}

void Debug::Log(std::string_view message) {
    Write(LogType::Log, message);
}
void Debug::LogWarning(std::string_view message) {
    Write(LogType::Warning, message);
}
void Debug::LogError(std::string_view message) {
    Write(LogType::Error, message);
}
void Debug::LogException(const std::exception& error) {
    Write(LogType::Exception, error.what());
}
void Debug::LogException(std::string_view message) {
    Write(LogType::Exception, message);
}

void Debug::Write(LogType type, std::string_view message) {
    if (auto sink = CurrentSink()) {
        (*sink)(type, message);
    } else {
        DefaultSink(type, message);
    }
}

// An empty function is stored as null, which Write takes as the default sink. The default likewise
// comes back as an empty function, so passing the result to SetSink again restores what was there.
LogSink Debug::SetSink(LogSink sink) {
    auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(g_sinkMutex);
    auto previous = std::exchange(g_sink, std::move(next));
    return previous ? *previous : LogSink{};
}

LogCapture::LogCapture(bool passThrough) : m_store(std::make_shared<Store>()) {
    // The sink holds its own share of the store, so a line still being logged on another thread
    // after the capture is gone has somewhere to go.
    auto store = m_store;
    auto previous = std::make_shared<LogSink>();
    m_previous =
        Debug::SetSink([store, previous, passThrough](LogType type, std::string_view text) {
            {
                std::lock_guard lock(store->mutex);
                store->entries.push_back({type, std::string(text)});
            }
            if (passThrough) {
                if (*previous) {
                    (*previous)(type, text);
                } else {
                    DefaultSink(type, text);
                }
            }
        });
    *previous = m_previous;
}

// Nested captures must end in reverse order, since each puts back the sink it found at its start.
LogCapture::~LogCapture() {
    Debug::SetSink(std::move(m_previous));
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(m_store->mutex);
    return m_store->entries;
}

bool LogCapture::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(m_store->mutex);
    for (const auto& entry : m_store->entries) {
        if (entry.type == type && entry.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard lock(m_store->mutex);
    size_t count = 0;
    for (const auto& entry : m_store->entries) {
        count += entry.type == type ? 1 : 0;
    }
    return count;
}

void LogCapture::Clear() {
    std::lock_guard lock(m_store->mutex);
    m_store->entries.clear();
}

}  // namespace engine
