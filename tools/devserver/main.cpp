// tessel-devserver: the development game server (see docs/game-protocol.md).
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/build_settings.h"
#include "tools/devserver/game_server.h"

namespace {

constexpr const char* kUsage = R"(usage: tessel-devserver --settings FILE [options]

The development game server: speaks the game protocol on 127.0.0.1, TCP and UDP on one port
number, and runs until interrupted.

  --settings FILE   the build settings file (key=value lines) with key_derivation_a,
                    key_derivation_b and key_derivation_m, as the client has them
  --port N          the port number for TCP and UDP (default 30111; 0 picks a free one)
  --rules FILE      what to answer (default: echo every request), one rule a line:
                      default echo|silent
                      reply CODE PAYLOAD...     a frame answering requests with CODE
                      silent CODE               no answer to CODE
                      push DELAY_MS PAYLOAD...  a frame sent DELAY_MS after the handshake
                    PAYLOAD tokens: hex bytes (07), int:N, short:N, long:N, "text"
  --verbose         log every frame and datagram
  --help            this text
)";

struct UsageError {
    std::string text;
};

struct Options {
    std::string settings;
    std::optional<std::string> rules;
    uint16_t port = 30111;
    bool verbose = false;
    bool help = false;
};

Options Parse(const std::vector<std::string_view>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw UsageError{std::string(arg) + " needs a value"};
            }
            return std::string(args[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--settings") {
            options.settings = value();
        } else if (arg == "--rules") {
            options.rules = value();
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--port") {
            std::string text = value();
            unsigned port = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                port > 65535) {
                throw UsageError{"--port needs a port number (0 to 65535), not '" + text + "'"};
            }
            options.port = static_cast<uint16_t>(port);
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    if (!options.help && options.settings.empty()) {
        throw UsageError{"--settings FILE is required"};
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = Parse(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "tessel-devserver: " << error.text << "\n\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }

    // Stop on SIGINT or SIGTERM, taken synchronously below; blocked first so the server's
    // thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devserver::GameServerOptions server;
        server.keys =
            devserver::KeySchedule::FromSettings(Tessel::BuildSettings::LoadFile(options.settings));
        if (options.rules) {
            server.rules = devserver::ResponderRules::LoadFile(*options.rules);
        }
        server.port = options.port;
        server.verbose = options.verbose;
        server.log = [](const std::string& line) { std::cerr << line << std::endl; };
        devserver::GameServer game(std::move(server));
        std::cout << "tessel-devserver: game server on 127.0.0.1:" << game.Port() << " (tcp, udp)"
                  << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        game.Stop();
    } catch (const std::exception& error) {
        std::cerr << "tessel-devserver: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
