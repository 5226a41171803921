#include "engine/web/http_client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/errors.h"
#include "tests/support/http_server.h"

namespace {

using engine::HttpClient;
using engine::HttpRequestOptions;

class HttpClients : public ::testing::Test {
  protected:
    HttpClients() {
        auto& routes = server.Routes();
        routes.Post("/form", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            seenContentType = request.get_header_value("Content-Type");
            seenBody = request.body;
            seenCustom = request.get_header_value("X-Custom");
            response.status = 201;
            response.set_header("X-Reply", "yes");
            response.set_content("created", "text/plain");
        });
        routes.Put("/put", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            seenContentType = request.get_header_value("Content-Type");
            seenBody = request.body;
            response.set_content("put", "text/plain");
        });
        routes.Get("/status/(\\d+)",
                   [](const httplib::Request& request, httplib::Response& response) {
                       response.status = std::stoi(request.matches[1]);
                       response.set_content("status page", "text/plain");
                   });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            server.Stall();
            response.set_content("late", "text/plain");
        });
        server.Start();
    }

    tessel_test::HttpServer server;
    std::mutex mutex;
    std::string seenContentType, seenBody, seenCustom;
};

TEST_F(HttpClients, PostsBodyAndHeadersAndReturnsTheStatusAsIs) {
    HttpRequestOptions options;
    options.url = server.Url("/form");
    options.method = "POST";
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Custom", "1 2"}};
    options.body = "a=1&b=%E4%BD%A0";
    auto response = HttpClient::Send(options);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.statusLine, "HTTP/1.1 201 Created");
    EXPECT_EQ(response.body, "created");
    EXPECT_EQ(response.Header("x-reply"), "yes");
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seenBody, "a=1&b=%E4%BD%A0");
    EXPECT_EQ(seenCustom, "1 2");
}

TEST_F(HttpClients, SendsNoContentTypeOfItsOwn) {
    HttpRequestOptions options;
    options.url = server.Url("/put");
    options.method = "PUT";
    options.body = "raw";
    EXPECT_EQ(HttpClient::Send(options).body, "put");
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenContentType, "");
    EXPECT_EQ(seenBody, "raw");
}

TEST_F(HttpClients, ErrorStatusesAreResponsesNotErrors) {
    for (int status : {200, 302, 404, 500}) {
        SCOPED_TRACE(status);
        auto response = HttpClient::Send({.url = server.Url("/status/" + std::to_string(status))});
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "status page");
    }
}

TEST_F(HttpClients, TransportFailuresRaiseWithoutQueryOrCredentials) {
    int closed = tessel_test::ClosedLoopbackPort();
    try {
        HttpClient::Send(
            {.url = "http://user:secret@127.0.0.1:" + std::to_string(closed) + "/x?token=abc",
             .method = "POST",
             .body = "a=1"});
        FAIL() << "no error raised";
    } catch (const engine::IoError& error) {
        std::string text = error.what();
        EXPECT_NE(text.find("POST http://127.0.0.1:" + std::to_string(closed) + "/x"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Couldn't connect"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("token"), std::string::npos) << text;
    }
    try {
        HttpClient::Send({.url = server.Url("/stall"), .timeoutSeconds = 0.2});
        FAIL() << "no error raised";
    } catch (const engine::IoError& error) {
        EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
    }
}

TEST_F(HttpClients, RejectsWhatCannotBeSent) {
    const HttpRequestOptions cases[] = {
        {.url = server.Url("/form"), .method = ""},
        {.url = server.Url("/form"), .method = "PO ST"},
        {.url = server.Url("/form"), .method = "POST\r\nX: y"},
        {.url = server.Url("/form"), .method = "POST", .headers = {{"X-A", "1\r\nX-B: 2"}}},
        {.url = server.Url("/form"), .method = "POST", .headers = {{"Bad Name", "1"}}},
        {.url = server.Url("/form"), .method = "GET", .body = "a=1"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options.method);
        EXPECT_THROW(HttpClient::Send(options), engine::ArgumentError);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenBody, "");  // nothing reached the server
}

// The method token goes out exactly as given; the test server library would refuse "Post",
// so a bare loopback socket takes this request.
TEST(HttpClientMethod, SendsTheMethodTokenExactly) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    std::string received;
    std::thread peer([&] {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        char buffer[4096];
        // The request is small: read until its body ("a=1") has arrived, or the peer stops.
        while (!received.ends_with("a=1")) {
            ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            received.append(buffer, static_cast<size_t>(count));
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(connection);
    });
    std::optional<engine::HttpResponse> response;
    std::string failure;
    try {
        response = HttpClient::Send(
            {.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/report",
             .method = "Post",
             .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
             .body = "a=1",
             .timeoutSeconds = 5});
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ::shutdown(listener, SHUT_RDWR);  // wakes the peer if nothing connected
    peer.join();
    ::close(listener);
    ASSERT_TRUE(response) << failure;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "ok");
    EXPECT_TRUE(received.starts_with("Post /report HTTP/1.1\r\n")) << received;
    EXPECT_NE(received.find("\r\nContent-Length: 3\r\n"), std::string::npos) << received;
}

}  // namespace
