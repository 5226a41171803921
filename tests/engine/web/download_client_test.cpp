/*
 * Runs downloads against local servers and checks what ends up on disk and what the callbacks
 * report. A Recorder makes requests whose callbacks store progress, results and thread ids under a
 * mutex; the test thread starts a request and then waits for the n-th completion, counted over the
 * whole test. Data is written to a file with the suffix .part and appears under the target's name
 * once the download has succeeded. The Downloads fixture serves good, failing and stalling
 * answers, and Resume adds nginx to continue cut transfers from their part files.
 */
#include "engine/web/download_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::DownloadClient;
using engine::DownloadRequest;
using engine::DownloadResult;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The routes write one piece per call, so a whole body is 5 * 4000 = 20000 bytes.
constexpr size_t kPiece = 4000;
constexpr size_t kPieces = 5;

// A body whose pieces differ, so that a misplaced piece shows.
std::string Body() {
    std::string body;
    // Piece 0 is filled with 'a', piece 1 with 'b' and so on up to 'e'.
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
        // The callbacks hold a bare pointer to the recorder, so it has to outlive the client that
        // runs them.
        request.onProgress = [this](std::int64_t received, std::int64_t expected) {
            std::lock_guard lock(m_mutex);
            m_progress.emplace_back(received, expected);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
        request.onComplete = [this](const DownloadResult& result) {
            std::lock_guard lock(m_mutex);
            m_results.push_back(result);
            // The thread id is kept for progress and completion alike, so one list covers both
            // kinds of callback.
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
        return request;
    }

    // Waits (boundedly) for the completion of the download; nullopt if none came.
    std::optional<DownloadResult> Wait(size_t count = 1) {
        // The count runs over the recorder's whole life and starts at 1: a test that has already
        // seen two downloads end passes 3 for the next. A completion that came before the call is
        // found at once, because the predicate looks at the stored results and not at the
        // notification.
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, 10s, [&] { return m_results.size() >= count; })) {
            return std::nullopt;
        }
        return m_results[count - 1];
    }
    // True as soon as the recorder has seen progress from some download, so it tells something new
    // only before the first progress report. It gives up with false after 10 s.
    bool WaitForProgress() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return !m_progress.empty(); });
    }
    // Returns a copy, so the caller can walk through it without the lock while callbacks go on
    // adding entries.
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
    // Guards the three vectors below, which callbacks fill while the test thread reads them.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_progress;
    std::vector<DownloadResult> m_results;
    std::vector<std::thread::id> m_threads;
};

class Downloads : public ::testing::Test {
  protected:
    Downloads() {
        // The routes are registered before the server starts at the end of this constructor, so no
        // request can arrive ahead of its handler.
        auto& routes = server.Routes();
        // Every piece is written on its own, so that progress comes in several steps.
        routes.Get("/length", [](const httplib::Request&, httplib::Response& response) {
            // With a known length httplib calls the provider again, with the offset moved on,
            // until the length is reached. Here that makes five calls, at offsets 0, 4000, 8000,
            // 12000 and 16000.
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
                    // Without a length the provider itself has to say where the body ends: the
                    // sixth call comes with offset 20000, writes nothing and calls done().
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
                    // The second call comes with offset 4000 and returns false, which makes
                    // httplib give up the response with 16000 announced bytes unsent.
                    return offset == 0 && sink.write(body.data(), kPiece);
                });
        });
        // Has a body of its own, so a client that stored whatever it received would leave a file
        // with the error text.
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
                    // The first call delivers a piece, so the client already has a part file with
                    // data when the silence begins. The second call blocks in Stall, and the false
                    // after it ends the response without the rest of the body.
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
        // A failed ASSERT leaves this helper but not the test that called it; it keeps the read
        // below from running on a missing file.
        ASSERT_TRUE(folder.Exists(name));
        EXPECT_EQ(folder.Read(name), content);
        EXPECT_FALSE(folder.Exists(name + ".part"));
    }
    void ExpectNoFile(const std::string& name) {
        EXPECT_FALSE(folder.Exists(name));
        EXPECT_FALSE(folder.Exists(name + ".part"));
    }

    // Members are destroyed in reverse order, so the client goes first and its worker has ended
    // before the recorder, the folder and the server that it uses disappear.
    tessel_test::HttpServer server;
    tessel_test::TempDir folder;
    Recorder recorder;
    // Held by pointer so that a test can destroy the client early or hand it over to a callback.
    std::unique_ptr<DownloadClient> client = std::make_unique<DownloadClient>();
};

TEST_F(Downloads, CompletesWithAndWithoutALength) {
    const std::string body = Body();
    // The second value is the expected size that the progress callback must report: 20000 when the
    // server announces a length, -1 when it does not.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"/length", static_cast<std::int64_t>(body.size())},
        {"/chunked", -1},
        {"/until-close", -1},
    };
    size_t count = 0;
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        std::string name = "archive" + std::to_string(++count) + ".zip";
        // The recorder keeps the progress of the earlier cases, so the entries before this index
        // are cut off below.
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
        // Pieces may arrive joined together, so the number of reports is not fixed at five; two
        // are enough to show that progress comes during the transfer and not just at its end.
        ASSERT_GE(progress.size(), 2u);
        for (size_t i = 0; i < progress.size(); ++i) {
            EXPECT_EQ(progress[i].second, expected);
            if (i > 0) {
                // Strictly greater: a report that brings no new bytes would fail here.
                EXPECT_GT(progress[i].first, progress[i - 1].first);
            }
        }
        EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(body.size()));
    }
    // Neither progress nor completion may run on the thread that called Start.
    for (auto id : recorder.Threads()) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // The recorder wakes the test from inside the last completion callback, which may not have
    // returned yet, so the client has to count as idle before it makes that call.
    EXPECT_TRUE(client->IsIdle());
}

TEST_F(Downloads, FailuresLeaveNoFile) {
    struct Case {
        std::string url;
        std::string error;  // a part of the error text
        // Stays 0 in the cases that fail without the help of a time limit.
        double timeoutSeconds = 0;
    };
    // The cases fail at different stages: in the middle of the body, at the status line, while
    // connecting, when opening a local source and by running out of time. Only a fixed part of
    // each error text is compared, as the rest may hold varying details such as byte counts.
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
        // Holds for the failures that had already written a piece, /truncated and /stall, as well
        // as for those that never received data.
        ExpectNoFile(name);
    }
}

TEST_F(Downloads, ReportsAFolderThatCannotBeWritten) {
    client->Start(recorder.Request(server.Url("/length"), folder.File("absent/archive.zip")));
    auto result = recorder.Wait();
    ASSERT_TRUE(result);
    // The path in the message ends in .part because that is the file opened for writing, not the
    // target.
    EXPECT_NE(result->error.find("Cannot write " + folder.File("absent/archive.zip.part")),
              std::string::npos)
        << result->error;
    // The client must not create the missing folder on its own.
    EXPECT_FALSE(folder.Exists("absent"));
}

TEST_F(Downloads, AFailureKeepsTheOlderFileAndASuccessReplacesIt) {
    // Both names are taken before the first download: the target by a complete file and the part
    // by an unrelated leftover that must not find its way into a result.
    folder.Write("archive.zip", "older complete file");
    folder.Write("archive.zip.part", "left over from an earlier run");
    client->Start(recorder.Request(server.Url("/truncated"), folder.File("archive.zip")));
    // Queued without waiting for the first, although both have the same target and so the same
    // part file. Wait(2) below returns once both have failed.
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
    // Progress proves that the stalled transfer is running and has written data, so Cancel meets
    // one download in the middle of its body and one still waiting behind it.
    ASSERT_TRUE(recorder.WaitForProgress());  // the first is mid-body
    EXPECT_FALSE(client->IsIdle());
    client->Cancel();
    // The cancelled downloads each get a completion of their own, including the one that never
    // started.
    auto stalled = recorder.Wait(1);
    auto queued = recorder.Wait(2);
    ASSERT_TRUE(stalled && queued);
    EXPECT_EQ(stalled->error, "Download cancelled");
    EXPECT_EQ(queued->error, "Download cancelled");
    ExpectNoFile("stalled.zip");
    ExpectNoFile("queued.zip");

    // Cancel ends what was there when it was called; the client stays usable for new downloads.
    client->Start(recorder.Request(server.Url("/length"), folder.File("after.zip")));
    auto after = recorder.Wait(3);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->Succeeded()) << after->error;
    ExpectFile("after.zip", Body());
}

TEST_F(Downloads, DestructionCancelsAndJoins) {
    client->Start(recorder.Request(server.Url("/stall"), folder.File("stalled.zip")));
    ASSERT_TRUE(recorder.WaitForProgress());
    // The count is read below without waiting, so the destructor has to deliver the completion
    // before it returns. A callback arriving later could reach a recorder that is already gone.
    client.reset();
    ASSERT_EQ(recorder.Completions(), 1u);  // completed before the join returned
    EXPECT_EQ(recorder.Wait()->error, "Download cancelled");
    ExpectNoFile("stalled.zip");
}

// An owner that lets go of the client from one of its callbacks (the worker thread), having
// started one more download there.
TEST_F(Downloads, ACallbackMayDestroyItsClient) {
    const bool inProgress[] = {false, true};
    // Runs on through both rounds, since they share one recorder: the first round waits for
    // completions 1 and 2, the second for 3 and 4.
    size_t completions = 0;
    for (bool fromProgress : inProgress) {
        SCOPED_TRACE(fromProgress ? "from the progress callback" : "from the completion");
        std::string name = fromProgress ? "progress" : "complete";
        // From here the callback owns the client and deletes it, so no smart pointer may keep hold
        // of it.
        DownloadClient* raw = fromProgress ? client.release() : new DownloadClient;
        auto queued = recorder.Request(server.Url("/length"), folder.File(name + "-queued.zip"));
        auto request = recorder.Request(server.Url("/length"), folder.File(name + ".zip"));
        // Not before Start has returned: the test's own use of the client must be over.
        auto started = std::make_shared<std::promise<void>>();
        // std::function needs a callable that can be copied, hence the shared future. The lambda
        // is mutable because the queued request is moved out of it when it runs.
        std::function<void()> destroy = [raw, queued = std::move(queued),
                                         begun = started->get_future().share()]() mutable {
            ASSERT_EQ(begun.wait_for(10s), std::future_status::ready);
            raw->Start(std::move(queued));
            // Runs on the client's own worker thread. A thread cannot join itself, so destruction
            // has to take another way here than in DestructionCancelsAndJoins.
            delete raw;
        };
        if (fromProgress) {
            request.onProgress = [destroy](std::int64_t, std::int64_t) mutable {
                // Progress may be reported again after the client is gone. The exchange empties
                // the function before running it, so a later report finds nothing to call and the
                // client is not deleted twice.
                if (destroy) {
                    std::exchange(destroy, nullptr)();
                }
            };
        } else {
            request.onComplete =
                [destroy, record = request.onComplete](const DownloadResult& result) mutable {
                    destroy();
                    record(result);
                };
        }
        raw->Start(std::move(request));
        // Lets the callback go on, now that Start has returned and this thread no longer touches
        // the client.
        started->set_value();

        auto first = recorder.Wait(++completions);
        auto second = recorder.Wait(++completions);
        ASSERT_TRUE(first && second);
        // Destroyed from progress, the running download is cut off in the middle and counts as
        // cancelled. Destroyed from the completion, it had already succeeded, so its file stays.
        if (fromProgress) {
            EXPECT_EQ(first->error, "Download cancelled");
            ExpectNoFile(name + ".zip");
        } else {
            EXPECT_TRUE(first->Succeeded()) << first->error;
            ExpectFile(name + ".zip", Body());
        }
        // The worker outlived its client and still completed what was queued.
        EXPECT_EQ(second->error, "Download cancelled");
        ExpectNoFile(name + "-queued.zip");
    }
}

TEST_F(Downloads, AThrowingProgressHandlerFailsTheDownload) {
    auto request = recorder.Request(server.Url("/length"), folder.File("archive.zip"));
    // An exception that left the worker's thread function would end the whole program. It has to
    // be caught there and turned into an error text with the exception's own message at the end;
    // the completion still goes to the recorder.
    request.onProgress = [](std::int64_t, std::int64_t) { throw std::runtime_error("bad bar"); };
    client->Start(std::move(request));
    auto result = recorder.Wait();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "Progress handler failed: bad bar");
    ExpectNoFile("archive.zip");
}

TEST_F(Downloads, AStallFailsTheTransfer) {
    tessel_test::SilentLoopbackPort silent;
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(silent.Port()) + "/x",  // not even a header
        server.Url("/stall"),                                        // a piece, then nothing
    };
    size_t count = 0;
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        std::string name = "stalled" + std::to_string(++count) + ".zip";
        auto request = recorder.Request(url, folder.File(name));
        // This limits the time without data, unlike timeoutSeconds, which the /stall case in
        // FailuresLeaveNoFile uses. The second case shows that the limit also applies after a
        // first piece has arrived.
        request.stallSeconds = 1;
        auto start = std::chrono::steady_clock::now();
        client->Start(std::move(request));
        auto result = recorder.Wait(count);
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, "Transfer stalled: no data for 1 s");
        // The lower bound catches a transfer given up too early, the upper one a stall noticed too
        // late. Both include the time to connect, as the clock starts before Start.
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 2500ms);  // the stall time and a little
        ExpectNoFile(name);
    }
}

// Resuming against nginx's own Range, If-Range and validators.
class Resume : public Downloads {
  protected:
    // 1048576 bytes, large enough that a transfer cancelled at its first progress report stops
    // well short of the end.
    static constexpr std::int64_t kSize = 1 << 20;

    void SetUp() override {
        // Skipping in SetUp also skips the test body, so the tests may dereference nginx without
        // checking it.
        if (!tessel_test::NginxServer::Available()) {
            GTEST_SKIP() << tessel_test::NginxServer::kProgram
                         << " is missing: install the Debian package nginx-light "
                            "(scripts/debian-packages.txt has it)";
        }
        // Files under /no-etag/ are served without an ETag, which leaves Last-Modified as the
        // validator for resuming.
        nginx.emplace("location /no-etag/ { etag off; }");
    }

    // Bytes that differ from offset to offset and from version to version.
    static std::string Version(std::uint32_t seed, std::int64_t size = kSize) {
        std::string bytes(static_cast<size_t>(size), '\0');
        // The steps below would keep a state of zero at zero for good, and adding 1 prevents that
        // for seed 0. The product wraps at 32 bits: seed 1 starts from 2654435762, seed 2 from
        // 1013904227.
        std::uint32_t state = seed * 2654435761u + 1;
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state);
        }
        return bytes;
    }

    // Puts `content` on the server with a modification time `age` ago (negative: ahead).
    void Publish(const std::string& name, const std::string& content, std::chrono::seconds age) {
        std::string path = nginx->Root().Write(name, content);
        // Last-Modified comes from this time, and nginx derives its ETag from the time and the
        // length. An age of -1h puts the file an hour into the future.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }

    DownloadRequest Resumable(const std::string& url, const std::string& name) {
        auto request = recorder.Request(url, folder.File(name));
        request.resume = true;
        return request;
    }

    // Starts `request` and cancels it at its first piece, as a lost connection would cut it;
    // returns the size of the part file it leaves (0: none).
    std::int64_t Cut(DownloadRequest request) {
        // Taken now because the request is moved into Start below.
        std::string part = request.path + ".part";
        request.onProgress = [this, record = request.onProgress](std::int64_t received,
                                                                 std::int64_t expected) {
            record(received, expected);
            // Called on the worker thread from inside the callback, after the report has been
            // recorded.
            client->Cancel();
        };
        client->Start(std::move(request));
        // Numbers the downloads of a test for Wait. Cut and Download share the counter, so a
        // download started past them would make later waits return the wrong result.
        auto result = recorder.Wait(++m_downloads);
        EXPECT_TRUE(result && result->error == "Download cancelled");
        // Read after the completion, when the client has already kept or removed the part. A
        // resumable request can leave some bytes; one without resume leaves 0.
        return fs::exists(part) ? static_cast<std::int64_t>(fs::file_size(part)) : 0;
    }

    std::optional<DownloadResult> Download(DownloadRequest request) {
        client->Start(std::move(request));
        return recorder.Wait(++m_downloads);
    }

    void ExpectNoSidecar(const std::string& name) {
        EXPECT_FALSE(folder.Exists(name + ".part.resume"));
    }

    std::optional<tessel_test::NginxServer> nginx;

  private:
    size_t m_downloads = 0;
};

TEST_F(Resume, ContinuesACutTransfer) {
    const std::string content = Version(1);
    Publish("archive.zip", content, 1h);
    const std::string url = nginx->Url("/archive.zip");
    std::int64_t part = Cut(Resumable(url, "archive.zip"));
    // A part that is empty or already complete would leave nothing to continue, and the checks
    // below would prove nothing.
    ASSERT_GT(part, 0);
    ASSERT_LT(part, kSize);
    // The sidecar has to stay beside the part after a cut, and it must be gone once the download
    // is complete.
    EXPECT_TRUE(folder.Exists("archive.zip.part.resume"));
    size_t progressBefore = recorder.Progress().size();

    auto result = Download(Resumable(url, "archive.zip"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    // 206 means that the server sent only the rest. With a part of 16000 bytes, resumedFrom would
    // be 16000, while bytes would still be the whole 1048576.
    EXPECT_EQ(result->responseCode, 206);
    EXPECT_EQ(result->resumedFrom, part);
    EXPECT_EQ(result->bytes, kSize);
    // Comparing the whole content also checks the seam: a gap or an overlap where the new bytes
    // join the part would shift what follows.
    ExpectFile("archive.zip", content);
    ExpectNoSidecar("archive.zip");

    auto progress = recorder.Progress();
    progress.erase(progress.begin(), progress.begin() + progressBefore);
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.front().first, part);  // the part counts
    EXPECT_EQ(progress.back().first, kSize);
    for (const auto& [received, expected] : progress) {
        // The expected size is that of the whole file, not of the remainder, so a progress bar
        // does not jump back when a transfer resumes.
        EXPECT_EQ(expected, kSize);
    }
}

TEST_F(Resume, StartsFromZeroWhenTheFileChanged) {
    Publish("archive.zip", Version(1), 1h);
    const std::string url = nginx->Url("/archive.zip");
    std::int64_t part = Cut(Resumable(url, "archive.zip"));
    ASSERT_GT(part, 0);
    ASSERT_TRUE(folder.Exists("archive.zip.part.resume"));
    // The same length, other bytes, a later time: a new ETag.
    const std::string changed = Version(2);
    // With an unchanged length, the size cannot reveal that the file is another one. Joining the
    // old part to the new bytes would give a file of the right length with mixed content.
    Publish("archive.zip", changed, 30min);
    size_t progressBefore = recorder.Progress().size();

    auto result = Download(Resumable(url, "archive.zip"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    // The validator no longer matches, so If-Range makes nginx ignore the range and send the whole
    // file with a 200. The client must then drop the old part instead of appending to it.
    EXPECT_EQ(result->responseCode, 200);
    EXPECT_EQ(result->resumedFrom, 0);
    ExpectFile("archive.zip", changed);
    ExpectNoSidecar("archive.zip");
    auto progress = recorder.Progress();
    ASSERT_GT(progress.size(), progressBefore);
    EXPECT_LE(progress[progressBefore].first, part);  // counted from zero
}

TEST_F(Resume, StartsFromZeroOnceAfterA416) {
    const std::string content = Version(3);
    Publish("archive.zip", content, 1h);
    const std::string url = nginx->Url("/archive.zip");
    // A real cut comes first so that a sidecar with a matching validator exists; the part alone is
    // then overwritten.
    ASSERT_GT(Cut(Resumable(url, "archive.zip")), 0);
    // Longer than the file, so the range asked for lies beyond its end.
    std::ofstream(folder.File("archive.zip.part"), std::ios::binary | std::ios::trunc)
        << content << "and more";

    // The part is now 1048576 + 8 = 1048584 bytes long, so the request asks for bytes from 1048584
    // on and nginx refuses it with 416.
    auto result = Download(Resumable(url, "archive.zip"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    // The refusal is not reported as a failure: the client asks again without the part, and the
    // one completion carries the code of that second answer.
    EXPECT_EQ(result->responseCode, 200);
    EXPECT_EQ(result->resumedFrom, 0);
    ExpectFile("archive.zip", content);
    ExpectNoSidecar("archive.zip");
    // The 416 was logged before nginx took the second request.
    EXPECT_NE(nginx->AccessLog().find("416 bytes=" + std::to_string(kSize + 8) + "-|\""),
              std::string::npos)
        << nginx->AccessLog();
}

TEST_F(Resume, UsesLastModifiedOnlyWhenItIsStrong) {
    const std::string content = Version(4);
    Publish("no-etag/old.zip", content, 1h);
    Publish("no-etag/new.zip", content, -1h);  // dated ahead of the answer: weak
    // The file is dated an hour before the answer, so it cannot have changed unnoticed within the
    // same second, and its Last-Modified is good enough to resume with.
    std::int64_t part = Cut(Resumable(nginx->Url("/no-etag/old.zip"), "old.zip"));
    ASSERT_GT(part, 0);
    auto result = Download(Resumable(nginx->Url("/no-etag/old.zip"), "old.zip"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    EXPECT_EQ(result->resumedFrom, part);
    ExpectFile("old.zip", content);

    // With no strong validator there is nothing to check a later continuation against, so even a
    // resumable request keeps neither part nor sidecar.
    EXPECT_EQ(Cut(Resumable(nginx->Url("/no-etag/new.zip"), "new.zip")), 0);
    ExpectNoFile("new.zip");
    ExpectNoSidecar("new.zip");
}

TEST_F(Resume, WithoutResumeNoPartIsKeptOrContinued) {
    const std::string content = Version(5);
    Publish("archive.zip", content, 1h);
    const std::string url = nginx->Url("/archive.zip");
    // Leaves a part and a sidecar that a resumable request could continue.
    ASSERT_GT(Cut(Resumable(url, "archive.zip")), 0);

    // The same URL and target, but without resume: the part left above must be discarded, and its
    // sidecar must go with it.
    auto result = Download(recorder.Request(url, folder.File("archive.zip")));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Succeeded()) << result->error;
    EXPECT_EQ(result->resumedFrom, 0);
    ExpectFile("archive.zip", content);
    ExpectNoSidecar("archive.zip");

    // The other direction: a cut request without resume must not leave a part for a later one to
    // find.
    EXPECT_EQ(Cut(recorder.Request(url, folder.File("other.zip"))), 0);
    ExpectNoFile("other.zip");
    ExpectNoSidecar("other.zip");
}

}  // namespace
