#include "app/options.h"

#include <charconv>

#include "engine/core/errors.h"

namespace Tessel::app {
namespace {

template <class T>
T ParseNumber(const std::string& option, const std::string& text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw engine::ArgumentError("option " + option + " needs a number, not '" + text + "'");
    }
    return value;
}

}  // namespace

DialogAnswer ParseDialogAnswer(const std::string& text) {
    if (text == "wait") {
        return DialogAnswer::Wait;
    }
    if (text == "confirm") {
        return DialogAnswer::Confirm;
    }
    if (text == "cancel") {
        return DialogAnswer::Cancel;
    }
    throw engine::ArgumentError("option --dialog needs confirm, cancel or wait, not '" + text +
                                "'");
}

std::string Usage() {
    return "usage: tessel [run] [options]\n"
           "       tessel exec FILE.lua [options]\n"
           "       tessel exec --emit-annotations FILE   (annotation stubs of every class scripts "
           "see)\n"
           "\n"
           "options:\n"
           "  --package DIR        the application package folder (Resources/, StreamingAssets/); "
           "default .\n"
           "  --data DIR           the persistent data folder; default ~/.local/share/tessel\n"
           "  --platform NAME      linux, windows, android or ios; default linux\n"
           "  --reachability NET   none, mobile or lan; default lan\n"
           "  --frame-rate N       target frames per second (the shell sets its own at start)\n"
           "  --frames N           stop after N frames\n"
           "  --seconds S          stop after S seconds\n"
           "  --device-id ID       the device identifier to report\n"
           "  --dialog ANSWER      run: confirm or cancel presses that button of each "
           "loading-screen\n"
           "                       dialog a frame after it appears; wait (default) leaves it "
           "to you\n"
           "  --screenshot FILE    run: write the frame of the next --at-frame as a PNG "
           "(repeatable)\n"
           "  --at-frame N         the frame (1 is the first) of the --screenshot before it\n"
           "  --help               this text\n";
}

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    size_t i = 0;
    if (i < arguments.size() && (arguments[i] == "run" || arguments[i] == "exec")) {
        options.command = arguments[i++];
        if (options.command == "exec") {
            if (i + 1 < arguments.size() && arguments[i] == "--emit-annotations") {
                options.annotations = arguments[i + 1];
                i += 2;
            } else if (i >= arguments.size() || arguments[i].starts_with("--")) {
                throw engine::ArgumentError("exec needs a Lua file");
            } else {
                options.script = arguments[i++];
            }
        }
    }
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw engine::ArgumentError(option.starts_with("--")
                                            ? "option " + option + " needs a value"
                                            : "unknown argument '" + option + "'");
        }
        const std::string& value = arguments[++i];
        if (option == "--package") {
            options.application.packagePath = value;
        } else if (option == "--data") {
            options.application.persistentDataPath = value;
        } else if (option == "--platform") {
            options.application.platform = engine::ParsePlatform(value);
        } else if (option == "--reachability") {
            options.application.reachability = engine::ParseReachability(value);
        } else if (option == "--frame-rate") {
            options.application.targetFrameRate = ParseNumber<int>(option, value);
        } else if (option == "--frames") {
            options.frames = ParseNumber<long>(option, value);
        } else if (option == "--seconds") {
            options.seconds = ParseNumber<double>(option, value);
        } else if (option == "--dialog") {
            options.dialog = ParseDialogAnswer(value);
        } else if (option == "--screenshot") {
            options.screenshots.push_back({value, 0});
        } else if (option == "--at-frame") {
            if (options.screenshots.empty() || options.screenshots.back().frame != 0) {
                throw engine::ArgumentError("option --at-frame needs a --screenshot before it");
            }
            long frame = ParseNumber<long>(option, value);
            if (frame < 1) {
                throw engine::ArgumentError("option --at-frame counts frames from 1, not " + value);
            }
            options.screenshots.back().frame = frame;
        } else if (option == "--device-id") {
            options.application.deviceUniqueIdentifier = value;
        } else {
            throw engine::ArgumentError("unknown option '" + option + "'");
        }
    }
    for (const Screenshot& screenshot : options.screenshots) {
        if (screenshot.frame == 0) {
            throw engine::ArgumentError("option --screenshot " + screenshot.path +
                                        " needs an --at-frame after it");
        }
    }
    return options;
}

}  // namespace Tessel::app
