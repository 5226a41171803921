#include "engine/web/web_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"

namespace {

using engine::WebRequest;
using namespace std::chrono_literals;

// Bytes a text function could get wrong: a NUL, high bytes, a line break.
const std::string kBinary = std::string("head\0\x01\xff\xfe\r\ntail", 14);

class WebRequests : public tessel_test::EngineTest {
  protected:
    explicit WebRequests(bool startNow = true) : EngineTest(startNow) {
        auto& routes = server.Routes();
        routes.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello web", "text/plain");
        });
        routes.Get("/binary", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBinary, "application/octet-stream");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such page", "text/plain");
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            server.Stall();
            response.set_content("late", "text/plain");
        });
        // Half of the body, then a pause until released.
        routes.Get("/half", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(2000, "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) {
                                                  server.Stall();
                                              }
                                              sink.write(std::string(1000, 'x').data(), 1000);
                                              return true;
                                          });
        });
        server.Start();
    }

    // Runs frames until the request is done; the transfer itself runs in real time, hence the
    // short pause between frames. Bounded in frames and so in time.
    bool StepUntilDone(const WebRequest& request, int frames = 5000) {
        for (int i = 0; i < frames && !request.IsDone(); ++i) {
            Step();
            if (!request.IsDone()) {
                std::this_thread::sleep_for(1ms);
            }
        }
        return request.IsDone();
    }

    tessel_test::HttpServer server;
};

TEST_F(WebRequests, CompletesInAFrameWithTextBytesAndStatus) {
    auto hello = WebRequest::Get(server.Url("/hello"));
    auto binary = WebRequest::Get(server.Url("/binary"));
    EXPECT_FALSE(hello->IsDone());  // only a frame completes a request

    ASSERT_TRUE(StepUntilDone(*hello));
    ASSERT_TRUE(StepUntilDone(*binary));
    EXPECT_EQ(hello->Error(), "");
    EXPECT_EQ(hello->ResponseCode(), 200);
    EXPECT_EQ(hello->Text(), "hello web");
    EXPECT_EQ(hello->Progress(), 1.0f);
    EXPECT_EQ(binary->Error(), "");
    EXPECT_EQ(binary->Text(), kBinary);
    ASSERT_EQ(binary->Bytes().size(), kBinary.size());
    EXPECT_EQ(binary->Bytes()[5], 0x01);
    EXPECT_EQ(binary->Bytes()[6], 0xff);
    EXPECT_EQ(binary->DownloadedBytes(), kBinary.size());
}

TEST_F(WebRequests, ReportsFailuresWithTheirText) {
    std::string missingFile = m_data.File("nothing-here.txt");
    struct Case {
        std::string url;
        long status;
        std::string error;  // a part of the error text
    };
    const Case cases[] = {
        {server.Url("/missing"), 404, "HTTP/1.1 404 Not Found"},
        {"http://127.0.0.1:" + std::to_string(tessel_test::ClosedLoopbackPort()) + "/", 0,
         "Couldn't connect to server"},
        {"file://" + missingFile, 0, "Couldn't open file " + missingFile},
        {"jar:file://" + m_package.Path() + "!/assets/nothing-here.txt", 0,
         "Couldn't open file " + m_package.File("StreamingAssets/nothing-here.txt")},
        {"jar:file://" + m_package.Path() + "!/assets/../Resources/config.txt", 0,
         "climbs out of the assets folder"},
        {"jar:file://" + m_package.Path() + "!/assets/a/../../x", 0, "climbs out"},
        {"jar:file://" + m_package.Path() + "/assets/x", 0, "Malformed package URL"},
        {"ftp://127.0.0.1/x", 0, "not supported"},
    };
    m_package.Write("Resources/config.txt", "outside the assets");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = WebRequest::Get(c.url);
        ASSERT_TRUE(StepUntilDone(*request));
        EXPECT_NE(request->Error().find(c.error), std::string::npos) << request->Error();
        EXPECT_EQ(request->ResponseCode(), c.status);
        if (c.status == 404) {
            EXPECT_EQ(request->Text(), "no such page");
        } else {
            EXPECT_EQ(request->Text(), "");
        }
    }
}

TEST_F(WebRequests, TimesOutAgainstAStalledServerWhileFramesGoOn) {
    auto request = WebRequest::Get(server.Url("/stall"), 0.2);
    long firstFrame = engine::Time::FrameCount();
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_NE(request->Error().find("timed out"), std::string::npos) << request->Error();
    EXPECT_GT(engine::Time::FrameCount() - firstFrame, 1);  // frames went on meanwhile
    EXPECT_THROW(WebRequest::Get(server.Url("/hello"), -1), engine::ArgumentError);
}

TEST_F(WebRequests, ReportsProgressOfAKnownLength) {
    auto request = WebRequest::Get(server.Url("/half"));
    EXPECT_EQ(request->Progress(), 0.0f);
    for (int i = 0; i < 5000 && request->DownloadedBytes() < 1000; ++i) {
        Step();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(request->DownloadedBytes(), 1000u);
    EXPECT_FALSE(request->IsDone());
    EXPECT_FLOAT_EQ(request->Progress(), 0.5f);
    server.Release();
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), std::string(2000, 'x'));
}

TEST_F(WebRequests, ReadsFilesAndThePackageForm) {
    m_package.Write("StreamingAssets/sub/data.bin", kBinary);
    auto package = WebRequest::Get("jar:file://" + m_package.Path() + "!/assets/sub/data.bin");
    auto file = WebRequest::Get("file://" + m_package.File("StreamingAssets/sub/data.bin"));
    ASSERT_TRUE(StepUntilDone(*package));
    ASSERT_TRUE(StepUntilDone(*file));
    for (const auto* request : {package.get(), file.get()}) {
        SCOPED_TRACE(request->Url());
        EXPECT_EQ(request->Error(), "");
        EXPECT_EQ(request->Text(), kBinary);
        EXPECT_EQ(request->Progress(), 1.0f);
    }
}

TEST_F(WebRequests, AbortAndDestructionEndTransfersAtOnce) {
    auto aborted = WebRequest::Get(server.Url("/stall"));
    auto dropped = WebRequest::Get(server.Url("/stall"));
    auto hello = WebRequest::Get(server.Url("/hello"));
    Step();
    aborted->Abort();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->Error(), "Request aborted");
    dropped.reset();
    ASSERT_TRUE(StepUntilDone(*hello));  // the others go on
    EXPECT_EQ(hello->Text(), "hello web");
    aborted->Abort();
    EXPECT_EQ(aborted->Error(), "Request aborted");
}

TEST_F(WebRequests, AStoppingEngineAbortsWhatIsInFlight) {
    auto request = WebRequest::Get(server.Url("/stall"));
    Step();
    StopEngine();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "Request aborted");

    StartEngine();  // a new engine gets the pump again
    auto hello = WebRequest::Get(server.Url("/hello"));
    ASSERT_TRUE(StepUntilDone(*hello));
    EXPECT_EQ(hello->Text(), "hello web");
}

struct Host : engine::Behaviour {};

TEST_F(WebRequests, RoutinesAwaitRequests) {
    auto* host = engine::GameObject::Create("host")->AddComponent<Host>();
    std::string received;
    auto fetch = [](std::string url, std::string& received) -> engine::Routine {
        auto request = WebRequest::Get(url);
        co_await request;
        received = request->Error().empty() ? request->Text() : request->Error();
    };
    auto routine = host->StartCoroutine(fetch(server.Url("/hello"), received));
    for (int i = 0; i < 5000 && !routine.IsDone(); ++i) {
        Step();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(received, "hello web");
}

// On Android the streaming-assets path is the package form, and reading it works as a desktop.
class AndroidWebRequests : public WebRequests {
  protected:
    AndroidWebRequests() : WebRequests(false) {
        m_options.application.platform = engine::RuntimePlatform::Android;
        StartEngine();
    }
};

TEST_F(AndroidWebRequests, ReadsTheStreamingAssetsPath) {
    m_package.Write("StreamingAssets/files.txt", "a.assetpack|0123\n");
    ASSERT_TRUE(engine::Application::StreamingAssetsPath().starts_with("jar:file://"));
    auto request = WebRequest::Get(engine::Application::StreamingAssetsPath() + "/files.txt");
    ASSERT_TRUE(StepUntilDone(*request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), "a.assetpack|0123\n");
}

}  // namespace
