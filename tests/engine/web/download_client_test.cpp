#include "engine/web/download_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::DownloadClient;
using engine::DownloadRequest;
using engine::DownloadResult;
using namespace std::chrono_literals;

constexpr size_t kPiece = 4000;
constexpr size_t kPieces = 5;

// A body whose pieces differ, so that a misplaced piece shows.
std::string Body() {
    std::string body;
    for (size_t i = 0; i < kPieces; ++i) {
        body += std::string(kPiece, static_cast<char>('a' + i));
    }
    return body;
}

// What the callbacks of one download saw, on whichever thread they ran.
class Recorder {
  public:
    DownloadRequest Request(std::string url, std::string path) {
        DownloadRequest request;
        request.url = std::move(url);
        request.path = std::move(path);
        request.onProgress = [this](std::int64_t received, std::int64_t expected) {
            std::lock_guard lock(m_mutex);
            m_progress.emplace_back(received, expected);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
        request.onComplete = [this](const DownloadResult& result) {
            std::lock_guard lock(m_mutex);
            m_results.push_back(result);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
        return request;
    }

    // Waits (boundedly) for the completion of the download; nullopt if none came.
    std::optional<DownloadResult> Wait(size_t count = 1) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, 10s, [&] { return m_results.size() >= count; })) {
            return std::nullopt;
        }
        return m_results[count - 1];
    }
    bool WaitForProgress() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return !m_progress.empty(); });
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress() {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    size_t Completions() {
        std::lock_guard lock(m_mutex);
        return m_results.size();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_progress;
    std::vector<DownloadResult> m_results;
    std::vector<std::thread::id> m_threads;
};

class Downloads : public ::testing::Test {
  protected:
    Downloads() {
        auto& routes = server.Routes();
        // Every piece is written on its own, so that progress comes in several steps.
        routes.Get("/length", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                kPiece * kPieces, "application/octet-stream",
                [body = Body()](size_t offset, size_t, httplib::DataSink& sink) {
                    return sink.write(body.data() + offset, kPiece);
                });
        });
        routes.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream",
                [body = Body()](size_t offset, httplib::DataSink& sink) {
                    if (offset == body.size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body.data() + offset, kPiece);
                });
        });
        // No length and no chunks: the end of the connection ends the body.
        routes.Get("/until-close", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider("application/octet-stream",
                                          [body = Body()](size_t offset, httplib::DataSink& sink) {
                                              if (offset == body.size()) {
                                                  sink.done();
                                                  return true;
                                              }
                                              return sink.write(body.data() + offset, kPiece);
                                          });
        });
        // Announces the whole body, sends a piece, then drops the connection.
        routes.Get("/truncated", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                kPiece * kPieces, "application/octet-stream",
                [body = Body()](size_t offset, size_t, httplib::DataSink& sink) {
                    return offset == 0 && sink.write(body.data(), kPiece);
                });
        });
        routes.Get("/error", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("server trouble", "text/plain");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
        });
        // A piece, then silence until released.
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                kPiece * kPieces, "application/octet-stream",
                [this, body = Body()](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset > 0) {
                        server.Stall();
                        return false;
                    }
                    return sink.write(body.data(), kPiece);
                });
        });
        server.Start();
    }

    // The target holds exactly `content` and no part file is left beside it.
    void ExpectFile(const std::string& name, const std::string& content) {
        ASSERT_TRUE(folder.Exists(name));
        EXPECT_EQ(folder.Read(name), content);
        EXPECT_FALSE(folder.Exists(name + ".part"));
    }
    void ExpectNoFile(const std::string& name) {
        EXPECT_FALSE(folder.Exists(name));
        EXPECT_FALSE(folder.Exists(name + ".part"));
    }

    tessel_test::HttpServer server;
    tessel_test::TempDir folder;
    Recorder recorder;
    std::unique_ptr<DownloadClient> client = std::make_unique<DownloadClient>();
};

TEST_F(Downloads, CompletesWithAndWithoutALength) {
    const std::string body = Body();
    const std::pair<std::string, std::int64_t> cases[] = {
        {"/length", static_cast<std::int64_t>(body.size())},
        {"/chunked", -1},
        {"/until-close", -1},
    };
    size_t count = 0;
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        std::string name = "archive" + std::to_string(++count) + ".zip";
        size_t progressBefore = recorder.Progress().size();
        client->Start(recorder.Request(server.Url(path), folder.File(name)));
        auto result = recorder.Wait(count);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, "");
        EXPECT_TRUE(result->Succeeded());
        EXPECT_EQ(result->responseCode, 200);
        EXPECT_EQ(result->bytes, static_cast<std::int64_t>(body.size()));
        ExpectFile(name, body);

        auto progress = recorder.Progress();
        progress.erase(progress.begin(), progress.begin() + progressBefore);
        ASSERT_GE(progress.size(), 2u);
        for (size_t i = 0; i < progress.size(); ++i) {
            EXPECT_EQ(progress[i].second, expected);
            if (i > 0) {
                EXPECT_GT(progress[i].first, progress[i - 1].first);
            }
        }
        EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(body.size()));
    }
    for (auto id : recorder.Threads()) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_TRUE(client->IsIdle());
}

TEST_F(Downloads, FailuresLeaveNoFile) {
    struct Case {
        std::string url;
        std::string error;  // a part of the error text
        double timeoutSeconds = 0;
    };
    const Case cases[] = {
        {server.Url("/truncated"), "transfer closed with"},
        {server.Url("/error"), "HTTP/1.1 500 Internal Server Error"},
        {server.Url("/missing"), "HTTP/1.1 404 Not Found"},
        {"http://127.0.0.1:" + std::to_string(tessel_test::ClosedLoopbackPort()) + "/x",
         "Couldn't connect to server"},
        {"file://" + folder.File("no-such-source"), "Couldn't open file"},
        {server.Url("/stall"), "timed out", 0.2},  // after a piece was written
    };
    size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string name = "failed" + std::to_string(++count) + ".zip";
        auto request = recorder.Request(c.url, folder.File(name));
        request.timeoutSeconds = c.timeoutSeconds;
        client->Start(std::move(request));
        auto result = recorder.Wait(count);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->Succeeded());
        EXPECT_NE(result->error.find(c.error), std::string::npos) << result->error;
        ExpectNoFile(name);
    }
}

TEST_F(Downloads, ReportsAFolderThatCannotBeWritten) {
    client->Start(recorder.Request(server.Url("/length"), folder.File("absent/archive.zip")));
    auto result = recorder.Wait();
    ASSERT_TRUE(result);
    EXPECT_NE(result->error.find("Cannot write " + folder.File("absent/archive.zip.part")),
              std::string::npos)
        << result->error;
    EXPECT_FALSE(folder.Exists("absent"));
}

TEST_F(Downloads, AFailureKeepsTheOlderFileAndASuccessReplacesIt) {
    folder.Write("archive.zip", "older complete file");
    folder.Write("archive.zip.part", "left over from an earlier run");
    client->Start(recorder.Request(server.Url("/truncated"), folder.File("archive.zip")));
    client->Start(recorder.Request(server.Url("/error"), folder.File("archive.zip")));
    ASSERT_TRUE(recorder.Wait(2));
    ExpectFile("archive.zip", "older complete file");

    client->Start(recorder.Request(server.Url("/length"), folder.File("archive.zip")));
    auto result = recorder.Wait(3);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    ExpectFile("archive.zip", Body());
}

TEST_F(Downloads, CancelEndsTheRunningAndQueuedDownloads) {
    client->Start(recorder.Request(server.Url("/stall"), folder.File("stalled.zip")));
    client->Start(recorder.Request(server.Url("/length"), folder.File("queued.zip")));
    ASSERT_TRUE(recorder.WaitForProgress());  // the first is mid-body
    EXPECT_FALSE(client->IsIdle());
    client->Cancel();
    auto stalled = recorder.Wait(1);
    auto queued = recorder.Wait(2);
    ASSERT_TRUE(stalled && queued);
    EXPECT_EQ(stalled->error, "Download cancelled");
    EXPECT_EQ(queued->error, "Download cancelled");
    ExpectNoFile("stalled.zip");
    ExpectNoFile("queued.zip");

    client->Start(recorder.Request(server.Url("/length"), folder.File("after.zip")));
    auto after = recorder.Wait(3);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->Succeeded()) << after->error;
    ExpectFile("after.zip", Body());
}

TEST_F(Downloads, DestructionCancelsAndJoins) {
    client->Start(recorder.Request(server.Url("/stall"), folder.File("stalled.zip")));
    ASSERT_TRUE(recorder.WaitForProgress());
    client.reset();
    ASSERT_EQ(recorder.Completions(), 1u);  // completed before the join returned
    EXPECT_EQ(recorder.Wait()->error, "Download cancelled");
    ExpectNoFile("stalled.zip");
}

TEST_F(Downloads, AThrowingProgressHandlerFailsTheDownload) {
    auto request = recorder.Request(server.Url("/length"), folder.File("archive.zip"));
    request.onProgress = [](std::int64_t, std::int64_t) { throw std::runtime_error("bad bar"); };
    client->Start(std::move(request));
    auto result = recorder.Wait();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "Progress handler failed: bad bar");
    ExpectNoFile("archive.zip");
}

}  // namespace
