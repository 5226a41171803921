#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"

namespace Tessel::app {

// What a run does with a loading-screen dialog: press its confirm or cancel button a frame after
// it appears, or leave it to the user.
enum class DialogAnswer { Wait, Confirm, Cancel };

// Parses "wait", "confirm" or "cancel"; throws engine::ArgumentError otherwise.
DialogAnswer ParseDialogAnswer(const std::string& text);

// `--screenshot FILE --at-frame N`: the frame buffer of frame N (the first frame is 1) as a PNG.
struct Screenshot {
    std::string path;
    long frame = 0;
};

// The command line of `tessel`: `tessel [run] [options]` boots the shell; `tessel exec FILE.lua
// [options]` runs a script in the same process shape.
struct Options {
    std::string command = "run";
    std::string script;       // for exec
    std::string annotations;  // exec --emit-annotations: where the stubs go
    engine::ApplicationSettings application;
    std::optional<long> frames;
    std::optional<double> seconds;
    DialogAnswer dialog = DialogAnswer::Wait;
    std::vector<Screenshot> screenshots;
    bool help = false;
};

// Throws engine::ArgumentError naming the bad option.
Options ParseOptions(const std::vector<std::string>& arguments);
std::string Usage();

}  // namespace Tessel::app
