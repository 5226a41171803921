/*
 * Checks that log lines reach a dated file and are mirrored to the engine log, whole and in order,
 * although a separate thread does the writing. The fixture pins the clock, time zone, level and
 * folder, so the stamp and the file name are known constants. Tests log, flush and then read the
 * file back, because a queued line need not be in the file when the logging call returns. Other
 * tests swap the writer with Reopen, end it with Release, block its folder, or end a whole process
 * with lines still queued.
 */
#include "util/log_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Tessel::LogTools;
using Clock = std::chrono::system_clock;
using LogLevel = LogTools::LogLevel;

// This stamp and the file name below follow from the time set in SetUp: 13h + 5min + 7s + 42ms on
// 19 December 2026, in UTC. A change there has to be made here too.
constexpr std::string_view kStamp = "2026-12-19 13:05:07,042";
constexpr std::string_view kFileName = "log/log_20261219.txt";

// Only read while lines are logged, so threads may share it.
Clock::time_point g_now;
Clock::time_point FixedNow() {
    return g_now;
}

void UsePersistentPath(const std::string& path) {
    engine::ApplicationSettings settings;
    settings.persistentDataPath = path;
    engine::Application::Configure(settings);
    // Has to follow Configure, since the new writer takes its folder from those settings.
    LogTools::Reopen();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class LogToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // Makes the C library pick up the new zone, so the stamps do not depend on the machine's
        // own.
        tzset();
        g_now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 19} + 13h + 5min + 7s + 42ms;
        LogTools::SetTimeSource(&FixedNow);
        LogTools::logLevel = LogLevel::Debug;
        // Comes last: the file opened here carries the pinned date in its name, so the clock must
        // be set already.
        UsePersistentPath(m_data.Path());
    }

    void TearDown() override {
        // Ends the writer before the clock is restored and before the capture and the folder it
        // uses are destroyed.
        LogTools::Writer()->Release();
        LogTools::SetTimeSource(nullptr);
        LogTools::logLevel = LogLevel::Debug;
    }

    std::string FileText() {
        LogTools::Flush();
        return m_data.Read(kFileName);
    }

    // Declared first: the writer thread reports here until TearDown has released it.
    engine::LogCapture m_capture;
    tessel_test::TempDir m_data;
};

TEST_F(LogToolsTest, WritesTheTimeStampedLineToTheDailyFile) {
    LogTools::LogInfo("x", false);
    EXPECT_EQ(FileText(), "2026-12-19 13:05:07,042 [INFO]x\n");
    EXPECT_EQ(LogTools::Writer()->LogPath(), m_data.Path() + "/log/");
    EXPECT_EQ(LogTools::Writer()->LogFilePath(), m_data.File(kFileName));

    // Milliseconds are padded, and a later line in the same second keeps the file.
    g_now += 958ms;
    // 42 ms plus 958 ms make a full second, so the stamp moves from 07,042 to 08,000.
    LogTools::LogError("y", false);
    EXPECT_EQ(FileText(), "2026-12-19 13:05:07,042 [INFO]x\n2026-12-19 13:05:08,000 [ERROR]y\n");
}

// A line is written when its level is at or above the threshold. Exception ranks above Error, so
// that threshold silences all four calls, as None does.
TEST_F(LogToolsTest, LevelThresholdDecidesWhatIsWritten) {
    struct Case {
        LogLevel threshold;
        std::vector<std::string_view> written;
    };
    const Case cases[] = {
        {LogLevel::Debug, {"DEBUG", "INFO", "WARNING", "ERROR"}},
        {LogLevel::Info, {"INFO", "WARNING", "ERROR"}},
        {LogLevel::Warning, {"WARNING", "ERROR"}},
        {LogLevel::Error, {"ERROR"}},
        {LogLevel::Exception, {}},
        {LogLevel::None, {}},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(LogTools::LevelName(c.threshold));
        LogTools::logLevel = c.threshold;
        LogTools::LogDebug("m");
        LogTools::LogInfo("m");
        LogTools::LogWarning("m");
        LogTools::LogError("m");
        auto lines = Lines(FileText());
        // The file keeps growing across the cases, so only the lines beyond the count seen so far
        // belong to this one.
        std::vector<std::string> added(lines.begin() + static_cast<ptrdiff_t>(seen), lines.end());
        seen = lines.size();
        std::vector<std::string> expected;
        for (auto name : c.written) {
            expected.push_back(std::string(kStamp) + " [" + std::string(name) + "]m");
        }
        EXPECT_EQ(added, expected);
    }
}

// Calling LogLevelFormat directly allows None as the level of a line: it reaches the file but has
// no counterpart in the engine log. Exception lines are mirrored as errors.
TEST_F(LogToolsTest, MirrorsEachLineToTheEngineLogAtItsSeverity) {
    struct Case {
        LogLevel level;
        std::optional<engine::LogType> mirrored;
    };
    const Case cases[] = {
        {LogLevel::Debug, engine::LogType::Log},       {LogLevel::Info, engine::LogType::Log},
        {LogLevel::Warning, engine::LogType::Warning}, {LogLevel::Error, engine::LogType::Error},
        {LogLevel::Exception, engine::LogType::Error}, {LogLevel::None, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LogTools::LevelName(c.level));
        m_capture.Clear();
        LogTools::LogLevelFormat(c.level, "mirror", false);
        std::string line =
            std::string(kStamp) + " [" + std::string(LogTools::LevelName(c.level)) + "]mirror";
        // The file takes every line, whatever its level.
        EXPECT_EQ(Lines(FileText()).back(), line);
        auto entries = m_capture.Entries();
        if (c.mirrored) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, *c.mirrored);
            EXPECT_EQ(entries[0].message, line);
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST_F(LogToolsTest, AppendsTheCallStackAfterTheMessage) {
    LogTools::LogWarning("s", LogTools::SHOW_STACK);
    std::string text = FileText();
    std::string head = std::string(kStamp) + " [WARNING]s   at ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The stack text, its line break, then the line's own.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    // At least two stack lines, plus the empty line left by the doubled break, which Lines keeps.
    EXPECT_GE(Lines(text).size(), 3u);
    EXPECT_NE(text.find("libc.so"), std::string::npos);  // the frames below main
}

TEST_F(LogToolsTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                LogTools::LogInfo("t" + std::to_string(t) + " " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = Lines(FileText());
    ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
    std::vector<int> next(kThreads, 0);
    std::string prefix = std::string(kStamp) + " [INFO]t";
    for (const auto& line : lines) {
        ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
        int thread = -1, index = -1;
        std::istringstream(line.substr(prefix.size())) >> thread >> index;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        // Each thread's lines must count up from 0 without a gap, which catches lost, repeated and
        // swapped lines at once. How the threads interleave is left open.
        ASSERT_EQ(index, next[thread]) << line;
        ++next[thread];
    }
    // The engine log saw the same lines in the same order.
    auto entries = m_capture.Entries();
    ASSERT_EQ(entries.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(entries[i].message, lines[i]);
    }
}

TEST_F(LogToolsTest, ReleaseWritesWhatWasQueuedThenOnlyTheEngineLogUntilReopen) {
    constexpr int kLines = 5000;
    for (int i = 0; i < kLines; ++i) {
        LogTools::LogInfo(std::to_string(i));
    }
    LogTools::Writer()->Release();
    // Read without a Flush: Release itself has to get all 5000 queued lines into the file before
    // it returns.
    auto lines = Lines(m_data.Read(kFileName));
    ASSERT_EQ(lines.size(), size_t{kLines});
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[i], std::string(kStamp) + " [INFO]" + std::to_string(i));
    }
    EXPECT_FALSE(LogTools::Writer()->HasFile());

    LogTools::LogInfo("after release");
    LogTools::Flush();
    EXPECT_TRUE(m_capture.Contains(engine::LogType::Log, "[INFO]after release"));
    EXPECT_EQ(Lines(m_data.Read(kFileName)).size(), size_t{kLines});

    LogTools::Reopen();
    LogTools::LogInfo("reopened");
    EXPECT_EQ(Lines(FileText()).back(), std::string(kStamp) + " [INFO]reopened");
    // Reopening on the same day appends to the existing file: 5000 earlier lines plus this one,
    // without the line logged in between.
    EXPECT_EQ(Lines(FileText()).size(), size_t{kLines + 1});
}

// A thread that took the writer just before Reopen swapped it still gets its line into the file,
// ahead of its later lines.
TEST_F(LogToolsTest, ALineQueuedOnTheOldWriterDuringReopenIsWritten) {
    auto held = LogTools::Writer();
    LogTools::Reopen();
    // WriteLog takes the text as it is, so this line has no stamp or level in the file.
    held->WriteLog("queued on the old writer", LogLevel::Info);
    // Lets go of the old writer before the next line is logged, as its line is expected ahead of
    // that one.
    held.reset();
    LogTools::LogInfo("after");
    EXPECT_EQ(Lines(FileText()), (std::vector<std::string>{"queued on the old writer",
                                                           std::string(kStamp) + " [INFO]after"}));
}

// Applies the per-thread count while the writer is swapped at least 100 times: a line stranded on
// an old writer, or overtaken by a later one from its thread, breaks the sequence.
TEST_F(LogToolsTest, ReopenWhileOtherThreadsLogLosesNoLine) {
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    constexpr int kReopens = 100;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i) {
                LogTools::LogInfo("t" + std::to_string(t) + " " + std::to_string(i));
            }
            --running;
        });
    }
    // As long as the threads log, and a few times at least.
    for (int i = 0; i < kReopens || running.load() > 0; ++i) {
        LogTools::Reopen();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = Lines(FileText());
    ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
    std::vector<int> next(kThreads, 0);
    std::string prefix = std::string(kStamp) + " [INFO]t";
    for (const auto& line : lines) {
        int thread = -1, index = -1;
        std::istringstream(line.substr(prefix.size())) >> thread >> index;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        ASSERT_EQ(index, next[thread]) << line;
        ++next[thread];
    }
}

TEST_F(LogToolsTest, UnusableFolderOrFileLeavesTheEngineLog) {
    struct Case {
        std::string_view name;
        std::string_view blocker;  // a regular file or a folder standing in the way
        bool blockerIsFolder;
        std::string_view error;
    };
    const Case cases[] = {
        {"data folder is a file", "data", false, "cannot create the log folder"},
        {"log file is a folder", "data/log/log_20261219.txt", true, "cannot open the log file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessel_test::TempDir root;
        if (c.blockerIsFolder) {
            // Writing a file below the blocker's path creates the blocker itself as a folder.
            root.Write(std::string(c.blocker) + "/keep", "");
        } else {
            root.Write(c.blocker, "not a folder");
        }
        m_capture.Clear();
        UsePersistentPath(root.File("data"));
        // Needs no Flush, because the failure is reported during Reopen.
        EXPECT_TRUE(m_capture.Contains(engine::LogType::Error, c.error));
        EXPECT_FALSE(LogTools::Writer()->HasFile());

        LogTools::LogWarning("still logged");
        LogTools::Flush();
        EXPECT_TRUE(m_capture.Contains(engine::LogType::Warning,
                                       std::string(kStamp) + " [WARNING]still logged"));
        // The folder belongs to this case and goes away at the end of the loop body, so the writer
        // is released first.
        LogTools::Writer()->Release();
    }
}

TEST(LogToolsExitTest, LinesQueuedAtExitAreWritten) {
    // The child is a fresh run of this test; it finds the parent's folder in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr char kVariable[] = "TESSEL_LOG_EXIT_TEST_DIR";
    std::optional<tessel_test::TempDir> data;
    std::string path;
    if (const char* inherited = std::getenv(kVariable)) {
        path = inherited;
    } else {
        // Only the parent gets here. A child with a folder of its own would write its lines where
        // the parent does not look.
        data.emplace();
        path = data->Path();
        setenv(kVariable, path.c_str(), 1);
    }
    setenv("TZ", "UTC", 1);
    tzset();
    g_now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 19} + 13h + 5min + 7s + 42ms;
    constexpr int kLines = 20000;
    // The child logs 20000 lines and exits without Flush or Release, so whatever is still queued
    // depends on the cleanup that std::exit runs.
    EXPECT_EXIT(
        {
            engine::Debug::SetSink([](engine::LogType, std::string_view) {});
            LogTools::SetTimeSource(&FixedNow);
            UsePersistentPath(path);
            for (int i = 0; i < kLines; ++i) {
                LogTools::LogInfo(std::to_string(i));
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child has exited by now, so only the parent clears the variable. A repeated run in this
    // process can then create its own folder again.
    unsetenv(kVariable);
    ASSERT_TRUE(data);
    auto lines = Lines(data->Read(kFileName));
    ASSERT_EQ(lines.size(), size_t{kLines});
    EXPECT_NE(lines.back().find("[INFO]" + std::to_string(kLines - 1)), std::string::npos);
}

}  // namespace
