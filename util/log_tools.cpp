/*
 * Formats log lines on the calling thread and writes them to the engine log and a daily file on a
 * background thread. LogLevelFormat builds a line, takes the current LogWriter from the holder and
 * queues the line; the writer's Run swaps the queue out in batches, which WriteBatch mirrors and
 * appends. Reopen installs a new writer linked to the old one so that line order survives the
 * change, and the exit handler drops the last writer, whose destructor drains it. The holder's
 * mutex guards which writer is current, m_queueMutex a writer's queue and counters, and the shared
 * m_locker the files.
 */
#include "util/log_tools.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace Tessel {
namespace {

using Clock = std::chrono::system_clock;
using LogLevel = LogTools::LogLevel;

std::atomic<LogTools::TimeSource> g_timeSource{nullptr};

// The writer is replaced only by Reopen and by the exit handler. The holder is never destroyed,
// so a line logged from another static's destructor still finds it; after the exit handler has
// run, lines go straight to the engine log.
struct WriterHolder {
    std::mutex mutex;
    std::shared_ptr<LogTools::LogWriter> writer;
    // Writer and Reopen can both create the first writer, and this keeps the handler from being
    // registered twice.
    bool exitHandlerInstalled = false;
    // Never goes back to false: it stops Writer and Reopen from starting a new thread while the
    // process exits.
    bool shutDown = false;
};

WriterHolder& Holder() {
    static auto* holder = new WriterHolder;
    return *holder;
}

void ShutDownAtExit() {
    auto& holder = Holder();
    std::shared_ptr<LogTools::LogWriter> writer;
    {
        std::lock_guard lock(holder.mutex);
        holder.shutDown = true;
        // Moved out under the lock but released after it, since the destructor joins a thread and
        // callers of Writer would otherwise wait for the whole drain.
        writer = std::move(holder.writer);
    }
    // The last reference normally: its destructor writes the queue and joins the thread.
    writer.reset();
}

void MirrorToEngineLog(std::string_view text, LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
        case LogLevel::Info:
            engine::Debug::Log(text);
            break;
        case LogLevel::Warning:
            engine::Debug::LogWarning(text);
            break;
        case LogLevel::Error:
        case LogLevel::Exception:
            engine::Debug::LogError(text);
            break;
        case LogLevel::None:
            break;
    }
}

std::string ErrnoText(int error) {
    return std::system_category().message(error);
}

char* PutDigits(char* out, int value, int width) {
    // Fills the field from its right end and pads with zeros: 7 in width 2 gives "07". The value
    // must not be negative, and digits beyond the width are lost. No terminator is written; the
    // result points just past the field.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

std::tm LocalTime(Clock::time_point time) {
    std::time_t seconds = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm local{};
    // The plain localtime shares one static result, which would race here because any thread may
    // log.
    localtime_r(&seconds, &local);
    return local;
}

// "yyyy-MM-dd HH:mm:ss,fff" in local time.
void AppendTimeStamp(std::string& out, Clock::time_point time) {
    // Rounding down keeps the milliseconds within 0 to 999 even before the epoch: -0.25 s splits
    // into -1 s and 750 ms. LocalTime rounds the same way, so both parts of the stamp agree.
    auto whole = std::chrono::floor<std::chrono::seconds>(time);
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count());
    std::tm local = LocalTime(time);
    char text[32];
    char* p = PutDigits(text, local.tm_year + 1900, 4);
    *p++ = '-';
    p = PutDigits(p, local.tm_mon + 1, 2);
    *p++ = '-';
    p = PutDigits(p, local.tm_mday, 2);
    *p++ = ' ';
    p = PutDigits(p, local.tm_hour, 2);
    *p++ = ':';
    p = PutDigits(p, local.tm_min, 2);
    *p++ = ':';
    p = PutDigits(p, local.tm_sec, 2);
    *p++ = ',';
    p = PutDigits(p, millis, 3);
    out.append(text, p);
}

// "yyyyMMdd" in local time.
std::string DateStamp(Clock::time_point time) {
    std::tm local = LocalTime(time);
    char text[8];
    PutDigits(text, local.tm_year + 1900, 4);
    PutDigits(text + 4, local.tm_mon + 1, 2);
    PutDigits(text + 6, local.tm_mday, 2);
    // The eight digits fill the array without a terminator, so the length has to be given.
    return std::string(text, sizeof text);
}

// One frame as backtrace_symbols gives it ("file(mangled+0x1f) [0x...]"), with the name
// demangled when there is one.
std::string FrameText(const char* symbol) {
    std::string_view text(symbol);
    size_t open = text.find('(');
    // The search starts at the parenthesis so that a plus sign in the file name, as in
    // "libstdc++.so", is not taken for the offset.
    size_t plus = text.find('+', open == std::string_view::npos ? 0 : open);
    // Without a name, as in "app(+0x1f)", the text is returned unchanged. Otherwise
    // "app(_ZN1A1fEv+0x1f)" becomes "app(A::f()+0x1f)".
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        return std::string(text);
    }
    std::string mangled(text.substr(open + 1, plus - open - 1));
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !demangled) {
        std::free(demangled);
        return std::string(text);
    }
    std::string result =
        std::string(text.substr(0, open + 1)) + demangled + std::string(text.substr(plus));
    std::free(demangled);
    return result;
}

// The calling thread's stack below LogTools, one "   at <frame>" per line, without a final line
// break.
[[gnu::noinline]] void AppendCallStack(std::string& out) {
    constexpr int kMaxFrames = 64;
    constexpr int kOwnFrames = 2;  // this function and LogLevelFormat (never inlined together)
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // The array and its strings are one allocation, so the single free at the end releases them
    // all. On failure the log line simply goes out without a stack.
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) {
        return;
    }
    bool first = true;
    // The skipped frames must match the real call depth: a wrapper added between LogLevelFormat
    // and this function would show up in each trace unless kOwnFrames grows too.
    for (int i = kOwnFrames; i < count; ++i) {
        if (!first) {
            out += '\n';
        }
        first = false;
        out += "   at ";
        out += FrameText(symbols[i]);
    }
    std::free(symbols);
}

bool Passes(LogLevel level) {
    // A higher threshold lets more through: at Warning (4), Error (2) passes and Info (8) does
    // not. Relaxed order is enough because no other data depends on the level.
    return static_cast<uint8_t>(LogTools::logLevel.load(std::memory_order_relaxed)) >=
           static_cast<uint8_t>(level);
}

}  // namespace

std::mutex LogTools::LogWriter::m_locker;

LogTools::LogWriter::LogWriter() : m_logPath(engine::Application::PersistentDataPath() + "/log/") {
    std::string fileName = m_logFileName;
    fileName.replace(fileName.find("{0}"), 3, DateStamp(Now()));
    m_logFilePath = m_logPath + fileName;
    std::error_code error;
    std::filesystem::create_directories(m_logPath, error);
    if (error) {
        engine::Debug::LogError("LogTools: cannot create the log folder " + m_logPath + ": " +
                                error.message());
    } else {
        // O_APPEND places each write at the file's current end, so an old and a new writer on the
        // same day's file do not overwrite each other.
        m_fs = ::open(m_logFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (m_fs < 0) {
            engine::Debug::LogError("LogTools: cannot open the log file " + m_logFilePath + ": " +
                                    ErrnoText(errno));
        }
    }
    // Started last, since Run uses the members and the file at once.
    m_thread = std::thread([this] { Run(); });
}

LogTools::LogWriter::~LogWriter() {
    {
        std::lock_guard lock(m_queueMutex);
        // Set under the mutex so that the thread cannot check its condition, miss the change and
        // then sleep through the notification.
        m_stop = true;
    }
    m_wake.notify_one();
    // Run returns only with an empty queue, so the file must not be closed before this join.
    m_thread.join();
    {
        std::lock_guard lock(m_locker);
        if (m_fs >= 0) {
            ::close(m_fs);
            m_fs = -1;
        }
    }
    {
        // Comes after the close because a successor's Run takes it as proof that all lines here
        // are written. The successor shares ownership of the Retirement, which therefore outlives
        // this writer.
        std::lock_guard lock(m_retirement->mutex);
        m_retirement->isDone = true;
    }
    m_retirement->done.notify_all();
}

bool LogTools::LogWriter::HasFile() const {
    std::lock_guard lock(m_locker);
    return m_fs >= 0;
}

void LogTools::LogWriter::WriteLog(std::string_view msg, LogLevel level) {
    bool wake;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.text.append(msg);
        // The text holds no separators, so these lengths are what lets WriteBatch split it again.
        // Both appends must stay under the same lock.
        m_queue.lines.push_back({msg.size(), level});
        ++m_queuedCount;
        wake = m_idle;
    }
    // A thread that is not idle looks at the queue again by itself, so most lines of a burst need
    // no notification.
    if (wake) {
        m_wake.notify_one();
    }
}

void LogTools::LogWriter::Write(std::string_view msg, LogLevel level) {
    std::lock_guard lock(m_locker);
    try {
        MirrorToEngineLog(msg, level);
        if (m_fs >= 0) {
            std::string line;
            line.reserve(msg.size() + 1);
            line.append(msg);
            line += '\n';
            AppendToFile(line);
        }
    } catch (const std::exception& error) {
        engine::Debug::LogError(error.what());
    }
}

void LogTools::LogWriter::WriteBatch(const Batch& batch) {
    // As Write line by line, but the file gets the lines in a few large writes.
    constexpr size_t kChunk = size_t{64} * 1024;
    std::lock_guard lock(m_locker);
    // An exception leaving the writer thread would terminate the process, so it is caught and
    // reported here.
    try {
        std::string_view rest(batch.text);
        std::string text;
        for (const auto& line : batch.lines) {
            // Lengths 5 and 3 yield characters 0 to 4 and 5 to 7 of the batch text.
            std::string_view msg = rest.substr(0, line.length);
            rest.remove_prefix(line.length);
            MirrorToEngineLog(msg, line.level);
            if (m_fs < 0) {
                continue;
            }
            text += msg;
            text += '\n';
            // Checked only after a line feed, so AppendToFile gets whole lines, which its rollback
            // depends on.
            if (text.size() >= kChunk) {
                AppendToFile(text);
                text.clear();
            }
        }
        if (m_fs >= 0 && !text.empty()) {
            AppendToFile(text);
        }
    } catch (const std::exception& error) {
        engine::Debug::LogError(error.what());
    }
}

void LogTools::LogWriter::AppendToFile(std::string_view text) {
    // Remembered only for the rollback, as O_APPEND ignores the position when writing. If it is
    // -1, no rollback is tried.
    const off_t start = ::lseek(m_fs, 0, SEEK_END);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(m_fs, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because ftruncate and the logging below may overwrite errno.
            const int failure = errno;
            // A line the full disk cut off would glue itself to the next one: the file keeps
            // only the whole lines of this write.
            if (start >= 0 && done > 0) {
                const size_t lastEnd = text.substr(0, done).rfind('\n');
                // If 5 bytes of "ab\ncdef\n" were written, the last line feed is at 2, so 3 bytes
                // are kept and "cd" is cut off.
                const size_t keep = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
                if (keep < done && ::ftruncate(m_fs, start + static_cast<off_t>(keep)) != 0) {
                    engine::Debug::LogError("LogTools: cannot take back a cut-off line of " +
                                            m_logFilePath + ": " + ErrnoText(errno));
                }
            }
            engine::Debug::LogError("LogTools: cannot write " + m_logFilePath + ": " +
                                    ErrnoText(failure));
            return;
        }
        // A short write is no error: the loop goes on with the remaining bytes.
        done += static_cast<size_t>(written);
    }
}

void LogTools::LogWriter::Flush() {
    std::unique_lock lock(m_queueMutex);
    // Fixed at entry, so lines that other threads queue later do not prolong the wait. With 10
    // queued and 7 written it waits for 10. The writer thread must not flush its own writer, since
    // it would wait for itself.
    uint64_t target = m_queuedCount;
    if (m_writtenCount >= target) {
        return;
    }
    ++m_flushWaiters;
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_writtenCount >= target; });
    --m_flushWaiters;
}

void LogTools::LogWriter::Release() {
    // Has to come before m_locker is taken: the writer thread needs that lock to write, so waiting
    // with it held would never end.
    Flush();
    std::lock_guard lock(m_locker);
    if (m_fs >= 0) {
        ::close(m_fs);
        m_fs = -1;
    }
}

void LogTools::LogWriter::Run() {
    // After a batch the thread lets the next one gather for a moment, unasked, so that a burst
    // of lines costs its callers no wake-ups; only a line into an idle writer wakes it.
    constexpr auto kGather = std::chrono::milliseconds(1);
    Batch batch;
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        if (m_queue.lines.empty()) {
            // Looked at only when the queue is empty, so a stop request still lets the queued
            // lines out.
            if (m_stop) {
                return;  // everything queued is written
            }
            m_idle = true;
            m_wake.wait(lock, [&] { return m_stop || !m_queue.lines.empty(); });
            m_idle = false;
            continue;
        }
        // The queue receives the cleared batch in exchange and reuses its buffers, and callers can
        // go on queuing while this batch is written.
        std::swap(batch, m_queue);
        std::shared_ptr<LogWriter> predecessor = m_predecessor.lock();
        std::shared_ptr<Retirement> retirement = m_predecessorRetirement;
        lock.unlock();
        if (predecessor) {
            // Repeated for each batch while the old writer lives, as another thread may still hold
            // it and queue there. The old writer does the same with its own predecessor, so
            // several Reopen calls keep their order link by link.
            predecessor->Flush();
            predecessor.reset();
        } else if (retirement) {
            // Its destructor is writing the last lines, or has.
            std::unique_lock done(retirement->mutex);
            // An expired pointer does not mean the old thread has finished, hence the wait for
            // isDone. The links are then cleared, and later batches skip this step.
            retirement->done.wait(done, [&] { return retirement->isDone; });
            done.unlock();
            std::lock_guard relock(m_queueMutex);
            m_predecessor.reset();
            m_predecessorRetirement.reset();
        }
        WriteBatch(batch);
        lock.lock();
        // Counted only after WriteBatch, because Flush takes this number as proof that the lines
        // are out.
        m_writtenCount += batch.lines.size();
        batch.text.clear();
        batch.lines.clear();
        m_written.notify_all();
        m_wake.wait_for(lock, kGather, [&] { return m_stop || m_flushWaiters > 0; });
    }
}

void LogTools::LogDebug(std::string_view message, bool isShowStack) {
    // Tested before formatting, so a dropped line costs neither a time stamp nor a stack trace.
    if (Passes(LogLevel::Debug)) {
        LogLevelFormat(LogLevel::Debug, message, isShowStack);
    }
}

void LogTools::LogInfo(std::string_view message, bool isShowStack) {
    if (Passes(LogLevel::Info)) {
        LogLevelFormat(LogLevel::Info, message, isShowStack);
    }
}

void LogTools::LogWarning(std::string_view message, bool isShowStack) {
    if (Passes(LogLevel::Warning)) {
        LogLevelFormat(LogLevel::Warning, message, isShowStack);
    }
}

void LogTools::LogError(std::string_view message, bool isShowStack) {
    if (Passes(LogLevel::Error)) {
        LogLevelFormat(LogLevel::Error, message, isShowStack);
    }
}

void LogTools::LogLevelFormat(LogLevel level, std::string_view message, bool isShowStack) {
    // Each thread builds its lines in one text that keeps its capacity.
    thread_local std::string line;
    line.clear();
    AppendTimeStamp(line, Now());
    line += " [";
    line += LevelName(level);
    line += ']';
    line += message;
    if (isShowStack) {
        AppendCallStack(line);
        line += '\n';
    }
    // The local reference keeps the writer alive while the line is queued, even if Reopen replaces
    // it meanwhile. Writer returns null only after shutdown, and the line then goes out on the
    // calling thread.
    if (auto writer = Writer()) {
        writer->WriteLog(line, level);
    } else {
        MirrorToEngineLog(line, level);
    }
}

std::string_view LogTools::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::None:
            return "NONE";
        case LogLevel::Exception:
            return "EXCEPTION";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
    }
    return "NONE";
}

std::shared_ptr<LogTools::LogWriter> LogTools::Writer() {
    auto& holder = Holder();
    std::lock_guard lock(holder.mutex);
    // Checked and created under one lock, so threads logging their first lines together share a
    // single writer.
    if (!holder.writer && !holder.shutDown) {
        holder.writer = std::make_shared<LogWriter>();
        if (!holder.exitHandlerInstalled) {
            holder.exitHandlerInstalled = true;
            std::atexit(ShutDownAtExit);
        }
    }
    return holder.writer;
}

void LogTools::Reopen() {
    auto& holder = Holder();
    std::shared_ptr<LogWriter> old;
    {
        // Swapped under the lock that LogLevelFormat's Writer() takes, so there is always a
        // writer: none is made twice and no line waits for one.
        std::lock_guard lock(holder.mutex);
        if (holder.shutDown) {
            return;
        }
        auto fresh = std::make_shared<LogWriter>();
        {
            // The new writer's thread is already running and reads these links under this mutex.
            // They are set before the writer is published, so its first batch already respects the
            // predecessor.
            std::lock_guard queueLock(fresh->m_queueMutex);
            fresh->m_predecessor = holder.writer;
            if (holder.writer) {
                fresh->m_predecessorRetirement = holder.writer->m_retirement;
            }
        }
        old = std::exchange(holder.writer, std::move(fresh));
        if (!holder.exitHandlerInstalled) {
            holder.exitHandlerInstalled = true;
            std::atexit(ShutDownAtExit);
        }
    }
    // Done after the holder's lock is released, so other threads can keep logging while the old
    // queue is written.
    if (old) {
        // Closing the file is left to the last holder: a thread that took this writer just
        // before the swap may still queue a line on it.
        old->Flush();
    }
}

void LogTools::Flush() {
    std::shared_ptr<LogWriter> writer;
    {
        auto& holder = Holder();
        std::lock_guard lock(holder.mutex);
        // Only the reference is taken under the lock; the wait happens outside it. Without a
        // writer there is nothing to flush, and none is created.
        writer = holder.writer;
    }
    if (writer) {
        writer->Flush();
    }
}

void LogTools::SetTimeSource(TimeSource source) {
    g_timeSource.store(source);
}

Clock::time_point LogTools::Now() {
    // Loaded once, so the pointer that is tested is also the one called. A source must not log
    // through LogTools: the LogWriter constructor calls Now while the holder's mutex is held.
    TimeSource source = g_timeSource.load(std::memory_order_relaxed);
    return source ? source() : Clock::now();
}

}  // namespace Tessel
