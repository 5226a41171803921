// tessel-devserver: the development game server (docs/game-protocol.md) and, when asked for, its
// web side (docs/hot-update.md).
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/build_settings.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/release_file.h"
#include "tools/devserver/web_server.h"

namespace {

// Printed to standard output for --help and to standard error after a usage mistake. Parse does
// not read its options from this text, so a new option or a changed default has to be entered in
// both places.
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
  --verbose         log every frame and datagram (and every web request)
  --help            this text

The web side (version check, update archives, event reports; docs/hot-update.md) runs on
127.0.0.1 as well when any of these is given:

  --web-port N      the version check and the archives (default 30006; 0 picks a free one)
  --report-port N   the event reports (default 30008, where clients send them; 0 picks)
  --release FILE    the release file the version check answers from, read at each request
  --archives DIR    the folder whose plain files are served as /res/NAME
  switches that make it misbehave on purpose (NAME is a file below DIR, or * for all):
  --version-delay MS           answer the version check MS milliseconds late
  --version-status CODE        answer the version check with status CODE
  --archive-status NAME=CODE   answer NAME with status CODE
  --archive-cut NAME=BYTES     close the connection after BYTES bytes of NAME
  --archive-stall NAME=BYTES   send BYTES bytes of NAME, then nothing more
  --archive-chunked NAME       send NAME without Content-Length
  --archive-corrupt NAME       send NAME with one byte flipped
The ports listened on are printed, one line each, once the servers are up.
)";

// Thrown while the command line is parsed and caught around Parse in main, which exits with 2. It
// does not derive from std::exception, so the handler for run-time failures, which exits with 1,
// would not catch it.
struct UsageError {
    std::string text;
};

struct Options {
    std::string settings;
    // Left empty without --rules; the server then keeps its default-constructed rules.
    std::optional<std::string> rules;
    uint16_t port = 30111;
    bool verbose = false;
    bool help = false;
    // Set by each option that concerns the web side. --verbose leaves it alone, so that option by
    // itself starts no web server.
    bool web = false;
    devserver::WebServerOptions webOptions;
};

// from_chars skips no blanks and takes no plus sign, nor a minus for an unsigned type, so " 80",
// "+80" and "-1" are all refused.
uint16_t ParsePort(const std::string& option, const std::string& text) {
    unsigned port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Comparing end with the end of the text refuses trailing characters: "80x" parses as 80 but
    // stops at the x. The range test must come before the cast to 16 bits, which would turn 65536
    // into 0, the value that asks for a free port.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port > 65535) {
        throw UsageError{option + " needs a port number (0 to 65535), not '" + text + "'"};
    }
    return static_cast<uint16_t>(port);
}

// The limit max is itself allowed. A number too large for 64 bits makes from_chars report an
// error, so overflow is refused even when max is UINT64_MAX.
uint64_t ParseCount(const std::string& option, std::string_view text, uint64_t max) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
        throw UsageError{option + " needs a whole number up to " + std::to_string(max) + ", not '" +
                         std::string(text) + "'"};
    }
    return value;
}

int ParseStatus(const std::string& option, std::string_view text) {
    unsigned status = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || status < 100 ||
        status > 599) {
        throw UsageError{option + " needs an HTTP status (100 to 599), not '" + std::string(text) +
                         "'"};
    }
    return static_cast<int>(status);
}

// NAME=VALUE of the archive switches.
std::pair<std::string, std::string> NameAndValue(const std::string& option,
                                                 const std::string& text) {
    // Splits at the last equals sign, so a name may contain one: "a=b.zip=404" gives "a=b.zip" and
    // "404".
    size_t equals = text.rfind('=');
    // An empty name is refused here. An empty value, as in "a.zip=", passes and is refused by
    // ParseStatus or ParseCount, which both reject empty text.
    if (equals == 0 || equals == std::string::npos) {
        throw UsageError{option + " needs NAME=VALUE, not '" + text + "'"};
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// Goes through the arguments once, left to right, and throws UsageError at the first mistake, even
// if --help is also present. When a single-valued option is repeated, the last one wins. The
// caller leaves out the program name.
Options Parse(const std::vector<std::string_view>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Takes the next argument as the option's value and advances i, so the loop does not read
        // it again as an option. Each call consumes one argument, so a branch must call it just
        // once. The value is not inspected: after --settings, even "--verbose" is taken as the
        // file name.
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
            options.port = ParsePort("--port", value());
        } else if (arg == "--web-port") {
            options.webOptions.webPort = ParsePort("--web-port", value());
            options.web = true;
        } else if (arg == "--report-port") {
            options.webOptions.reportPort = ParsePort("--report-port", value());
            options.web = true;
        } else if (arg == "--release") {
            options.webOptions.releaseFile = value();
            options.web = true;
        } else if (arg == "--archives") {
            options.webOptions.archiveFolder = value();
            options.web = true;
        } else if (arg == "--version-delay") {
            // The upper limit is 24 * 3600 * 1000 = 86,400,000 milliseconds, one day, which still
            // fits an int.
            options.webOptions.switches.versionDelay =
                std::chrono::milliseconds(ParseCount("--version-delay", value(), 24 * 3600 * 1000));
            options.web = true;
        } else if (arg == "--version-status") {
            options.webOptions.switches.versionStatus = ParseStatus("--version-status", value());
            options.web = true;
        } else if (arg == "--archive-status" || arg == "--archive-cut" ||
                   arg == "--archive-stall") {
            std::string option(arg);
            auto [name, text] = NameAndValue(option, value());
            // Bound by reference so the assignments below change the stored entry and not a copy.
            // The name "*" gets no special treatment here; it is stored like any other.
            devserver::ArchiveFaults& faults = options.webOptions.switches.archives[name];
            if (arg == "--archive-status") {
                faults.status = ParseStatus(option, text);
            } else if (arg == "--archive-cut") {
                faults.cutAfter = ParseCount(option, text, UINT64_MAX);
            } else {
                faults.stallAfter = ParseCount(option, text, UINT64_MAX);
            }
            options.web = true;
        } else if (arg == "--archive-chunked") {
            options.webOptions.switches.archives[value()].chunked = true;
            options.web = true;
        } else if (arg == "--archive-corrupt") {
            options.webOptions.switches.archives[value()].corrupt = true;
            options.web = true;
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    // Checked after the loop because options may come in any order. --help lifts the requirement,
    // and an empty value counts as missing.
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
    // sigwait needs these signals blocked: otherwise their default action would end the process
    // without the orderly stop below. One that arrives during start-up stays pending, and sigwait
    // then returns at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devserver::GameServerOptions server;
        // Settings and rules are loaded before the server is constructed, so an error in either
        // file ends the program before a port is bound.
        server.keys =
            devserver::KeySchedule::FromSettings(Tessel::BuildSettings::LoadFile(options.settings));
        if (options.rules) {
            server.rules = devserver::ResponderRules::LoadFile(*options.rules);
        }
        server.port = options.port;
        server.verbose = options.verbose;
        // Called from the server's thread while main waits. It captures nothing, so it depends on
        // no local variable's lifetime.
        server.log = [](const std::string& line) { std::cerr << line << std::endl; };
        // The constructor binds the ports and starts serving, so every option has to be set before
        // this line.
        devserver::GameServer game(std::move(server));
        // Prints the port actually bound, since options.port may be 0. std::endl flushes, so a
        // script reading through a pipe sees the line immediately.
        std::cout << "tessel-devserver: game server on 127.0.0.1:" << game.Port() << " (tcp, udp)"
                  << std::endl;
        // Declared after game, so it is destroyed first, also when an exception leaves this block.
        std::optional<devserver::WebServer> web;
        if (options.web) {
            devserver::WebServerOptions& webOptions = options.webOptions;
            // With an error code, is_directory returns false for a path it cannot examine instead
            // of throwing, so such a path gets the same message as a plain file.
            std::error_code error;
            if (!webOptions.archiveFolder.empty() &&
                !std::filesystem::is_directory(webOptions.archiveFolder, error)) {
                throw std::runtime_error("the archive folder " + webOptions.archiveFolder +
                                         " is not a folder");
            }
            if (!webOptions.releaseFile.empty()) {
                // Only a warning: the file is read at each request and may be written later.
                try {
                    // The result is dropped; loading serves only to report problems early.
                    // Exceptions other than ReleaseError still end the program with 1.
                    devserver::Release::LoadFile(webOptions.releaseFile);
                } catch (const devserver::ReleaseError& problem) {
                    std::cerr << "tessel-devserver: warning: " << problem.what() << std::endl;
                }
            }
            webOptions.verbose = options.verbose;
            webOptions.log = [](const std::string& line) { std::cerr << line << std::endl; };
            web.emplace(webOptions);
            std::cout << "tessel-devserver: web server on 127.0.0.1:" << web->WebPort()
                      << " (version check, archives)" << std::endl;
            std::cout << "tessel-devserver: report server on 127.0.0.1:" << web->ReportPort()
                      << " (event reports)" << std::endl;
        }
        int signal = 0;
        // Main sleeps here until SIGINT or SIGTERM arrives. Which of the two it was makes no
        // difference: both lead to the same stop and exit code 0.
        sigwait(&stopSignals, &signal);
        // Stops in the reverse of the starting order; web is empty when no web option was given.
        if (web) {
            web->Stop();
        }
        game.Stop();
    } catch (const std::exception& error) {
        std::cerr << "tessel-devserver: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
