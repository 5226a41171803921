/*
 * Turns the argument list into one Options value and rejects malformed input with an ArgumentError
 * that quotes or names what was wrong. ParseOptions walks the words from left to right, gives each
 * option its value and passes the structured ones to the helpers for sizes, gestures and message
 * screenshots. Number parsing is strict throughout: text left over after a number is an error. A
 * frame-numbered screenshot is built from two options, so it is stored incomplete first and
 * checked for completeness after the walk.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"

namespace Tessel::app {
namespace {

// Accepts the text only if the number uses all of it: "12" passes, while "12a", an empty text and
// a value too large for T fail with the same message. from_chars skips no leading spaces and takes
// no plus sign, so those fail too.
template <class T>
T ParseNumber(const std::string& option, const std::string& text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw engine::ArgumentError("option " + option + " needs a number, not '" + text + "'");
    }
    return value;
}

// "WIDTHxHEIGHT" in pixels, each side from 1 to the largest texture side.
void ParseScreenSize(const std::string& text, engine::ApplicationSettings& application) {
    // For "1080x1920" the cross is at index 4, so the width is read from the first four characters
    // and the height from the rest.
    size_t cross = text.find('x');
    int width = 0;
    int height = 0;
    bool parsed = cross != std::string::npos;
    if (parsed) {
        const char* end = text.data() + text.size();
        auto w = std::from_chars(text.data(), text.data() + cross, width);
        auto h = std::from_chars(text.data() + cross + 1, end, height);
        // Both numbers must end exactly at their boundary, which rejects "10a0x1920" and
        // "1080x1920px". A missing side, as in "x1920", gives an empty range and so a parse error.
        parsed = w.ec == std::errc() && w.ptr == text.data() + cross && h.ec == std::errc() &&
                 h.ptr == end;
    }
    if (!parsed) {
        throw engine::ArgumentError(
            "option --screen needs WIDTHxHEIGHT in pixels, such as 1080x1920, not '" + text + "'");
    }
    constexpr int kLargest = engine::Texture2D::kMaxSize;
    // The range is checked before either field is assigned, so a rejected size leaves the settings
    // untouched.
    if (width < 1 || height < 1 || width > kLargest || height > kLargest) {
        throw engine::ArgumentError("option --screen needs sides of 1 to " +
                                    std::to_string(kLargest) + " pixels, not '" + text + "'");
    }
    application.screenWidth = width;
    application.screenHeight = height;
}

// "--tap X,Y@N" or "--drag X1,Y1,X2,Y2@N-M".
PointerGesture ParseGesture(const std::string& option, const std::string& text) {
    // The same parser serves both options; this flag decides how many coordinates and frame
    // numbers it demands.
    const bool drag = option == "--drag";
    const std::string form = drag ? "X1,Y1,X2,Y2@N-M" : "X,Y@N";
    auto bad = [&](const std::string& why) {
        return engine::ArgumentError("option " + option + " needs " + form + " (" + why +
                                     "), not '" + text + "'");
    };
    // Everything before the @ is coordinates and everything after it is frames. In
    // "10,20,300,400@5-35" the @ is at index 13.
    size_t at = text.find('@');
    if (at == std::string::npos) {
        throw bad("no @ before the frame");
    }
    std::vector<float> numbers;
    const char* cursor = text.data();
    const char* pointsEnd = text.data() + at;
    // Each pass reads one float and then steps over the comma behind it, so the cursor always
    // advances or the text is rejected. For "10,20" the passes store 10 and 20, and the second one
    // ends at the @.
    while (cursor < pointsEnd) {
        float value = 0;
        auto [end, error] = std::from_chars(cursor, pointsEnd, value);
        // from_chars also understands "inf" and "nan", which are no usable positions, so they are
        // refused here.
        if (error != std::errc() || !std::isfinite(value)) {
            throw bad("positions are numbers");
        }
        numbers.push_back(value);
        cursor = end;
        // The increment inside the test consumes the separator, leaving the cursor at the start of
        // the next number.
        if (cursor < pointsEnd && *cursor++ != ',') {
            throw bad("positions are separated by commas");
        }
    }
    if (numbers.size() != (drag ? 4u : 2u)) {
        throw bad(drag ? "two points" : "one point");
    }
    std::string frames = text.substr(at + 1);
    // A tap does not look for a dash, so "5-6" goes whole to ParseNumber below and is refused
    // there.
    size_t dash = drag ? frames.find('-') : std::string::npos;
    if (drag && dash == std::string::npos) {
        throw bad("a press and a release frame");
    }
    PointerGesture gesture;
    gesture.fromX = numbers[0];
    gesture.fromY = numbers[1];
    // A tap has only two numbers, so its end point reuses indexes 0 and 1 and equals its start.
    gesture.toX = numbers[drag ? 2 : 0];
    gesture.toY = numbers[drag ? 3 : 1];
    // With no dash position, as for a tap, substr returns the whole text. For the drag frames
    // "5-35" the dash is at 1, giving a press at 5 and a release at 35.
    gesture.pressFrame = ParseNumber<long>(option, frames.substr(0, dash));
    gesture.releaseFrame =
        drag ? ParseNumber<long>(option, frames.substr(dash + 1)) : gesture.pressFrame;
    if (gesture.pressFrame < 1) {
        throw bad("frames count from 1");
    }
    // A drag needs at least one frame between press and release; a tap has equal frames by
    // construction and is exempt.
    if (drag && gesture.releaseFrame <= gesture.pressFrame) {
        throw bad("the release comes after the press");
    }
    return gesture;
}

// The screenshot of `--screenshot-on WHEN FILE`.
Screenshot ParseScreenshotOn(const std::string& when, const std::string& path) {
    // Tested before the name check, which would refuse this word because of its hyphen.
    if (when == "loading-closed") {
        return {.path = path, .trigger = ShotTrigger::LoadingClosed};
    }
    constexpr std::string_view kPartFilled = ":part-filled";
    Screenshot shot{.path = path, .trigger = ShotTrigger::Message, .message = when};
    if (when.ends_with(kPartFilled)) {
        shot.trigger = ShotTrigger::PartFilled;
        // Cuts the suffix off so that only the bus name is compared later: "UpdateBar:part-filled"
        // has 21 characters, the suffix 12, and "UpdateBar" remains.
        shot.message.resize(when.size() - kPartFilled.size());
    }
    // all_of is true for an empty range, so a bare ":part-filled" has to be caught by the separate
    // test for an empty name.
    const bool named =
        !shot.message.empty() && std::all_of(shot.message.begin(), shot.message.end(), [](char c) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold for bytes outside ASCII.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
    if (!named) {
        throw engine::ArgumentError(
            "option --screenshot-on needs a message name, NAME:part-filled or loading-closed "
            "before the file, not '" +
            when + "'");
    }
    return shot;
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

// Printed on standard output for --help and behind the error message for a bad command line. It
// ends with its own newline because neither caller adds one.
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
           "  --screen WxH         the screen size in pixels, e.g. 1080x1920; default 1280x720\n"
           "  --dialog ANSWER      run: confirm or cancel presses that button of each "
           "loading-screen\n"
           "                       dialog a frame after it appears; wait (default) leaves it "
           "to you\n"
           "  --screenshot FILE    run: write the frame of the next --at-frame as a PNG "
           "(repeatable)\n"
           "  --at-frame N         the frame (1 is the first) of the --screenshot before it\n"
           "  --screenshot-on WHEN FILE\n"
           "                       run: write the first frame drawn after WHEN as a PNG "
           "(repeatable):\n"
           "                       NAME, the bus message NAME (UpdateBar, UpdateNoWiFi, ...);\n"
           "                       NAME:part-filled, a progress message NAME (UpdateBar,\n"
           "                       UpdateBarDownload) that leaves the bar part-filled;\n"
           "                       loading-closed, the scripts closed the loading screen\n"
           "  --tap X,Y@N          run: press and release at screen pixel (X, Y), from the "
           "lower-left\n"
           "                       corner, before frame N (repeatable)\n"
           "  --drag X1,Y1,X2,Y2@N-M\n"
           "                       run: press at (X1, Y1) before frame N, move a step each "
           "frame and\n"
           "                       release at (X2, Y2) before frame M (repeatable)\n"
           "  --window             run: show every frame in a desktop window, the mouse as "
           "the pointer\n"
           "                       (closing it quits); default headless\n"
           "  --help               this text\n";
}

// The index i always points at the next unread word, and each branch must advance it past every
// word it uses. A repeated single-valued option overwrites the earlier one, whereas screenshots
// and gestures add up in the order given.
Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    size_t i = 0;
    // The command word counts only in first place. Without it the default "run" stays and the
    // first word is read as an option.
    if (i < arguments.size() && (arguments[i] == "run" || arguments[i] == "exec")) {
        options.command = arguments[i++];
        if (options.command == "exec") {
            // Both words must be present here. With the file missing, the next branch refuses the
            // leading dashes instead of taking the option for a script name.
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
        // Options without a value are handled before the check for a following word, so they may
        // stand last. Help does not stop the walk, so a bad option after it still throws.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--window") {
            options.window = true;
            continue;
        }
        if (option == "--screenshot-on") {
            // This option takes two words, at i + 1 and i + 2, so the later one must still be
            // inside the list.
            if (i + 2 >= arguments.size()) {
                throw engine::ArgumentError("option --screenshot-on needs WHEN and FILE");
            }
            options.screenshots.push_back(ParseScreenshotOn(arguments[i + 1], arguments[i + 2]));
            i += 2;
            continue;
        }
        // From here on an option takes exactly one value, so the last word cannot be one. The
        // message depends on whether the word looks like an option.
        if (i + 1 >= arguments.size()) {
            throw engine::ArgumentError(option.starts_with("--")
                                            ? "option " + option + " needs a value"
                                            : "unknown argument '" + option + "'");
        }
        // The value is taken as it stands, even if it begins with dashes.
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
            // The trigger defaults to Frame and the frame to 0, which marks the entry as still
            // waiting for its --at-frame.
            options.screenshots.push_back({.path = value});
        } else if (option == "--at-frame") {
            // The frame number belongs to the latest screenshot only. It is refused if there is
            // none, if the latest one waits for a message or the closing, or if its frame is
            // already set.
            if (options.screenshots.empty() ||
                options.screenshots.back().trigger != ShotTrigger::Frame ||
                options.screenshots.back().frame != 0) {
                throw engine::ArgumentError("option --at-frame needs a --screenshot before it");
            }
            long frame = ParseNumber<long>(option, value);
            // Zero has to be refused because it means "not set yet" in the stored entry.
            if (frame < 1) {
                throw engine::ArgumentError("option --at-frame counts frames from 1, not " + value);
            }
            options.screenshots.back().frame = frame;
        } else if (option == "--device-id") {
            options.application.deviceUniqueIdentifier = value;
        } else if (option == "--screen") {
            ParseScreenSize(value, options.application);
        } else if (option == "--tap" || option == "--drag") {
            options.gestures.push_back(ParseGesture(option, value));
        } else {
            throw engine::ArgumentError("unknown option '" + option + "'");
        }
    }
    // Finds entries that were never completed: in "--screenshot a.png --screenshot b.png
    // --at-frame 3" the number goes to b.png, and a.png is reported.
    for (const Screenshot& screenshot : options.screenshots) {
        if (screenshot.trigger == ShotTrigger::Frame && screenshot.frame == 0) {
            throw engine::ArgumentError("option --screenshot " + screenshot.path +
                                        " needs an --at-frame after it");
        }
    }
    return options;
}

}  // namespace Tessel::app
