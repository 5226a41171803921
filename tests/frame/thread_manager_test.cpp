/*
 * Tests the download worker of ThreadManager against a loopback server that sends whole bodies,
 * chunked ones, errors, or one piece followed by silence. Tests queue items with AddEvent, step
 * frames so the worker can run, and inspect what the Journal receiver noted, which files exist and
 * what was logged. StepUntil does the waiting, and a few further frames then show that nothing
 * more follows. The fixture takes the build settings as a constructor argument, since they must be
 * written before the engine starts.
 */
#include "frame/thread_manager.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "frame/base.h"
#include "frame/facade.h"
#include "frame/noti_const.h"
#include "frame/update_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"

namespace {

using namespace Tessel;
using engine::LogType;

constexpr size_t kPiece = 64 * 1024;

// A body whose pieces differ, so that a misplaced piece shows.
std::string Body(size_t pieces) {
    std::string body;
    for (size_t i = 0; i < pieces; ++i) {
        // The letter repeats only after 26 pieces, and the largest body here has 24, so its pieces
        // all differ.
        body += std::string(kPiece, static_cast<char>('a' + i % 26));
    }
    return body;
}

// One notification, copied so that it can be checked after the receiver returned, with whether it
// came on the main thread.
struct Note {
    std::string name;
    std::any param;
    bool onMainThread;

    std::string Text() const {
        // The pointer form of any_cast gives null for an empty value or another type, so such a
        // note reads as empty text instead of throwing.
        const auto* text = std::any_cast<std::string>(&param);
        return text ? *text : "";
    }
    // For progress notes only: the cast throws on another type, and at() on fewer than two
    // numbers. Element 1 is the amount received so far.
    float Megabytes() const { return std::any_cast<std::vector<float>>(param).at(1); }
};

// A view that journals the worker's messages on the bus.
class BusRecorder : public View {
  public:
    void Subscribe() {
        RegisterMessage(*this, {NotiConst::UPDATE_DOWNLOAD, NotiConst::UPDATE_DOWNLOADERR,
                                NotiConst::UPDATE_DOWNPROGRESS});
    }
    void OnMessage(IMessage& message) override {
        seen.push_back(message.Name() + ":" + BodyText(message.Body()));
    }
    std::vector<std::string> seen;
};

class ThreadManagerTest : public tessel_test::EngineTest {
  protected:
    explicit ThreadManagerTest(std::string settings = "") : EngineTest(false) {
        AppFacade::Reset();
        m_package.Write("Resources/settings.txt", settings);
        StartEngine();

        auto& routes = m_server.Routes();
        auto sized = [this](size_t pieces) {
            return [this, pieces](const httplib::Request&, httplib::Response& response) {
                ++m_requests;
                // The provider is called with a growing offset after the handler has returned, so
                // it owns its body. For 24 pieces the last offset is 23 * 65536 = 1507328.
                response.set_content_provider(
                    kPiece * pieces, "application/octet-stream",
                    [body = Body(pieces)](size_t offset, size_t, httplib::DataSink& sink) {
                        return sink.write(body.data() + offset, kPiece);
                    });
            };
        };
        routes.Get("/big", sized(24));    // 1.5 MiB
        routes.Get("/small", sized(12));  // 0.75 MiB
        routes.Get("/chunked", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_chunked_content_provider(
                "application/octet-stream",
                [body = Body(4)](size_t offset, httplib::DataSink& sink) {
                    // Without a length the end has to be signalled: at offset 262144, after four
                    // pieces, done() closes the body. Returning false would break the transfer
                    // off.
                    if (offset == body.size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body.data() + offset, kPiece);
                });
        });
        routes.Get("/error", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.status = 500;
            response.set_content("server trouble", "text/plain");
        });
        // A piece, then silence until released.
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content_provider(
                kPiece * 4, "application/octet-stream",
                [this, body = Body(4)](size_t offset, size_t, httplib::DataSink& sink) {
                    // Four pieces are announced but one is sent, so the client goes on waiting.
                    // Once released, the handler returns false, which aborts the body instead of
                    // completing it.
                    if (offset > 0) {
                        m_server.Stall();
                        return false;
                    }
                    return sink.write(body.data(), kPiece);
                });
        });
        m_server.Start();
    }
    ~ThreadManagerTest() override {
        StopEngine();
        AppFacade::Reset();
    }

    ThreadManager& MakeManager() {
        auto* object = engine::GameObject::Create("GameManager");
        return *object->AddComponent<ThreadManager>();
    }

    ThreadManager::Receiver Journal(std::vector<Note>& notes) {
        // The receiver holds a reference, so the vector must live as long as the receiver can be
        // called.
        return [&notes](const NotiData& data) {
            notes.push_back({data.evName, data.evParam, engine::MainThread::IsMainThread()});
        };
    }

    static ThreadEvent Download(std::string url, std::string file) {
        return {NotiConst::UPDATE_DOWNLOAD, {std::move(url), std::move(file)}};
    }

    // Runs frames until `done` holds, within a generous limit of frames and of real time.
    bool StepUntil(const std::function<bool()>& done) {
        // The limit is real time because the transfers are: a download that hangs ends the wait
        // after 20 seconds, whatever the game clock says.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < 1000000 && !done() && std::chrono::steady_clock::now() < deadline;
             ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }
    void StepFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
        }
    }

    static size_t Count(const std::vector<Note>& notes, const std::string& name) {
        size_t count = 0;
        for (const auto& note : notes) {
            count += note.name == name ? 1 : 0;
        }
        return count;
    }
    static bool Finished(const std::vector<Note>& notes, size_t downloads = 1) {
        // A failure counts as an end too, so a failed download shows in the checks that follow,
        // not as a timeout.
        return Count(notes, NotiConst::UPDATE_DOWNLOAD) +
                   Count(notes, NotiConst::UPDATE_DOWNLOADERR) >=
               downloads;
    }

    tessel_test::HttpServer m_server;
    // Atomic because handlers count on server threads. A path without a route, such as /missing,
    // is not counted.
    std::atomic<int> m_requests{0};
    // Members are built before the constructor body runs, so the capture exists when the engine
    // starts.
    engine::LogCapture m_log;
};

TEST_F(ThreadManagerTest, ADownloadReportsProgressThenItsFileInPlace) {
    auto& manager = MakeManager();
    auto* bus = manager.GetGameObject().AddComponent<BusRecorder>();
    bus->Subscribe();
    std::vector<Note> notes;
    std::string file = m_data.File("hotfix.edo_big.zip");
    // Before the worker's first frame: the item waits in the queue.
    manager.AddEvent(Download(m_server.Url("/big?v=20240101120000"), file), Journal(notes));
    EXPECT_EQ(manager.CurrentDownloadFile(), "");

    ASSERT_TRUE(StepUntil([&] { return Finished(notes); }));
    StepFrames(10);  // nothing follows the completion
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(Count(notes, NotiConst::UPDATE_DOWNLOAD), 1u);
    EXPECT_EQ(Count(notes, NotiConst::UPDATE_DOWNLOADERR), 0u);
    const Note& last = notes.back();
    EXPECT_EQ(last.name, NotiConst::UPDATE_DOWNLOAD);
    EXPECT_EQ(last.Text(), file);
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        ASSERT_EQ(notes[i].name, NotiConst::UPDATE_DOWNPROGRESS);
        auto values = std::any_cast<std::vector<float>>(notes[i].param);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_GE(values[0], 0.0f);
        if (i > 0) {
            EXPECT_GE(values[1], notes[i - 1].Megabytes());
        }
    }
    // The whole file was counted before the completion arrived.
    EXPECT_EQ(notes[notes.size() - 2].Megabytes(), 1.5f);
    for (const auto& note : notes) {
        EXPECT_TRUE(note.onMainThread) << note.name;
    }
    EXPECT_EQ(m_data.Read("hotfix.edo_big.zip"), Body(24));
    EXPECT_FALSE(m_data.Exists("hotfix.edo_big.zip.part"));
    // The name stays after the download has ended; it is not cleared.
    EXPECT_EQ(manager.CurrentDownloadFile(), file);

    // The same notifications went on the bus, after the receiver saw each.
    ASSERT_EQ(bus->seen.size(), notes.size());
    EXPECT_EQ(bus->seen.back(), "UpdateDownload:" + file);
    EXPECT_EQ(bus->seen.front().rfind("UpdateDownProgress:[", 0), 0u);
}

TEST_F(ThreadManagerTest, EveryTransferEndsInExactlyOneNotification) {
    struct Case {
        const char* path;
        bool succeeds;
        std::string body;
    };
    const Case cases[] = {
        {"/chunked", true, Body(4)},  // no length: its successful end counts
        {"/small", true, Body(12)},
        {"/missing", false, ""},
        {"/error", false, ""},
    };
    auto& manager = MakeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<Note> notes;
        std::string file = m_data.File(std::string("archive") + (c.path + 1));
        // The token is in the query so that the loop at the end can check that no log entry
        // repeats it.
        std::string url = m_server.Url(c.path) + "?v=1&token=secret";
        // Parameters may come as C strings.
        manager.AddEvent({NotiConst::UPDATE_DOWNLOAD, {url.c_str(), file.c_str()}}, Journal(notes));
        ASSERT_TRUE(StepUntil([&] { return Finished(notes); }));
        StepFrames(5);
        const char* expected =
            c.succeeds ? NotiConst::UPDATE_DOWNLOAD : NotiConst::UPDATE_DOWNLOADERR;
        EXPECT_EQ(
            Count(notes, NotiConst::UPDATE_DOWNLOAD) + Count(notes, NotiConst::UPDATE_DOWNLOADERR),
            1u);
        EXPECT_EQ(notes.back().name, expected);
        EXPECT_EQ(notes.back().Text(), file);
        if (c.succeeds) {
            EXPECT_EQ(m_data.Read(std::string("archive") + (c.path + 1)), c.body);
        } else {
            EXPECT_FALSE(m_data.Exists(std::string("archive") + (c.path + 1)));
            // The address without its query, and the server's status line.
            EXPECT_TRUE(m_log.Contains(
                LogType::Error, "download of " + m_server.Url(c.path) + " failed: HTTP/1.1 "));
        }
    }
    for (const auto& entry : m_log.Entries()) {
        EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
    }
}

TEST_F(ThreadManagerTest, QueuedDownloadsRunInOrderForTheLastReceiver) {
    auto& manager = MakeManager();
    std::vector<Note> first, last;
    std::string big = m_data.File("big.zip"), small = m_data.File("small.zip");
    // The manager has one receiver at a time: the second AddEvent replaces it even for the item
    // already queued, so first stays empty and last sees both downloads.
    manager.AddEvent(Download(m_server.Url("/big"), big), Journal(first));
    manager.AddEvent(Download(m_server.Url("/small"), small), Journal(last));
    ASSERT_TRUE(StepUntil([&] { return Finished(last, 2); }));
    StepFrames(5);
    EXPECT_TRUE(first.empty());

    std::vector<std::string> completed;
    float received = 0;
    for (size_t i = 0; i < last.size(); ++i) {
        if (last[i].name == NotiConst::UPDATE_DOWNPROGRESS) {
            // Within one download the count only grows: no progress of the next one slips in.
            EXPECT_GE(last[i].Megabytes(), received) << "notification " << i;
            received = last[i].Megabytes();
        } else if (last[i].name == NotiConst::UPDATE_DOWNLOAD) {
            received = 0;
            completed.push_back(last[i].Text());
            // The progress just before a completion is that download's own, complete.
            ASSERT_GT(i, 0u);
            ASSERT_EQ(last[i - 1].name, NotiConst::UPDATE_DOWNPROGRESS);
            // Progress is rounded to one decimal: 12 pieces are 786432 bytes or 0.75 MiB and
            // arrive as 0.8, while 1.5 is unchanged.
            EXPECT_EQ(last[i - 1].Megabytes(), completed.size() == 1 ? 1.5f : 0.8f);
        }
    }
    EXPECT_EQ(completed, (std::vector<std::string>{big, small}));
    EXPECT_EQ(last.back().name, NotiConst::UPDATE_DOWNLOAD);
    EXPECT_EQ(m_data.Read("big.zip"), Body(24));
    EXPECT_EQ(m_data.Read("small.zip"), Body(12));
}

TEST_F(ThreadManagerTest, DestroyingTheManagerMidDownloadIsQuietAndFinal) {
    auto& manager = MakeManager();
    std::vector<Note> notes;
    manager.AddEvent(Download(m_server.Url("/stall"), m_data.File("stalled.zip")), Journal(notes));
    // The first progress note shows that data has arrived, so the destruction falls in the middle
    // of a transfer.
    ASSERT_TRUE(StepUntil([&] { return !notes.empty(); }));
    EXPECT_EQ(notes.front().name, NotiConst::UPDATE_DOWNPROGRESS);

    // Returns although the server still holds the transfer.
    engine::Object::DestroyImmediate(&manager);
    // Counted after the destruction, so earlier notes are allowed. Releasing the server ends the
    // held transfer, and the 50 frames give a late notification the chance to show.
    size_t seen = notes.size();
    m_server.Release();
    StepFrames(50);
    EXPECT_EQ(notes.size(), seen);
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
    EXPECT_EQ(m_log.Count(LogType::Exception), 0u);
}

TEST_F(ThreadManagerTest, ALaterManagerStartsWithAnEmptyQueue) {
    std::vector<Note> notes;
    {
        auto& early = MakeManager();
        // Queued before the worker ever ran, then the manager goes.
        early.AddEvent(Download(m_server.Url("/small"), m_data.File("early.zip")), Journal(notes));
        // Here the whole object goes, not just the component. Both managers write to the same
        // notes, so a notification for early.zip would be seen below.
        engine::Object::DestroyImmediate(&early.GetGameObject());
    }
    auto& later = MakeManager();
    std::string file = m_data.File("later.zip");
    later.AddEvent(Download(m_server.Url("/small"), file), Journal(notes));
    // The client runs downloads in order: a stale item would have ended first.
    ASSERT_TRUE(StepUntil([&] { return Finished(notes); }));
    StepFrames(5);
    EXPECT_EQ(m_requests, 1);
    EXPECT_EQ(Count(notes, NotiConst::UPDATE_DOWNLOAD), 1u);
    EXPECT_EQ(notes.back().Text(), file);
    EXPECT_FALSE(m_data.Exists("early.zip"));
}

TEST_F(ThreadManagerTest, OtherItemsAndBadParametersKeepTheWorkerGoing) {
    auto& manager = MakeManager();
    std::vector<Note> notes;
    // Four items that start no transfer: an unfamiliar name, a download without its file, a url
    // that is an int, and an extract item with three parameters. Each later one is handled only if
    // the worker survives those before it.
    manager.AddEvent({"UpdateSomething", {std::string("x")}}, Journal(notes));
    manager.AddEvent({NotiConst::UPDATE_DOWNLOAD, {std::string("only a url")}}, Journal(notes));
    manager.AddEvent({NotiConst::UPDATE_DOWNLOAD, {42, std::string("file")}}, Journal(notes));
    manager.AddEvent({NotiConst::UPDATE_EXTRACT, {1, 2, 3}}, Journal(notes));
    ASSERT_TRUE(StepUntil([&] { return !notes.empty(); }));
    StepFrames(20);
    // The single note carries the download's name but no value, although nothing was fetched. A
    // receiver therefore cannot take the name alone as proof of a file.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, NotiConst::UPDATE_DOWNLOAD);
    EXPECT_FALSE(notes[0].param.has_value());
    EXPECT_TRUE(m_log.Contains(LogType::Warning, "Thread evParams: >>3"));
    EXPECT_TRUE(m_log.Contains(LogType::Error, "a download item needs [url, file], got 1 params"));
    EXPECT_TRUE(m_log.Contains(LogType::Error, "the url of a download item is not a text"));
    EXPECT_EQ(m_requests, 0);
}

class ThreadManagerStallTest : public ThreadManagerTest {
  protected:
    // Passed through the constructor because the base class starts the engine there; a setting
    // written in SetUp would come too late. This line has spaces around the equals sign and the
    // one for the bad setting has none, so both forms are read.
    ThreadManagerStallTest() : ThreadManagerTest("download_stall_seconds = 0.3\n") {}
};

TEST_F(ThreadManagerStallTest, ASilentServerFailsTheDownloadAfterTheSetting) {
    auto& manager = MakeManager();
    std::vector<Note> notes;
    std::string file = m_data.File("stalled.zip");
    manager.AddEvent(Download(m_server.Url("/stall"), file), Journal(notes));
    // The short setting matters: the default of 30 seconds is longer than the 20 that StepUntil
    // waits. One piece has been sent, so the failure comes from the silence after it.
    ASSERT_TRUE(StepUntil([&] { return Finished(notes); }));
    EXPECT_EQ(notes.back().name, NotiConst::UPDATE_DOWNLOADERR);
    EXPECT_EQ(notes.back().Text(), file);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "stalled"));
    m_server.Release();
}

class ThreadManagerBadSettingTest : public ThreadManagerTest {
  protected:
    // A stall time must be positive, so -2 is reported as an error and 30 is used; the test also
    // checks that the download still succeeds.
    ThreadManagerBadSettingTest() : ThreadManagerTest("download_stall_seconds=-2\n") {}
};

TEST_F(ThreadManagerBadSettingTest, ABadStallSettingIsReportedAndTheDefaultApplies) {
    auto& manager = MakeManager();
    std::vector<Note> notes;
    manager.AddEvent(Download(m_server.Url("/small"), m_data.File("small.zip")), Journal(notes));
    ASSERT_TRUE(StepUntil([&] { return Finished(notes); }));
    EXPECT_EQ(notes.back().name, NotiConst::UPDATE_DOWNLOAD);
    EXPECT_TRUE(m_log.Contains(LogType::Error,
                               "download_stall_seconds is not a positive number; using 30"));
}

}  // namespace
