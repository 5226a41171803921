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

// What a screenshot waits for.
enum class ShotTrigger {
    Frame,          // --screenshot FILE --at-frame N: frame N, the first frame being 1
    Message,        // --screenshot-on NAME FILE: the bus message NAME
    PartFilled,     // --screenshot-on NAME:part-filled FILE: a progress message NAME (a done and
                    // total pair) that leaves its bar part-filled, 0 < done < total
    LoadingClosed,  // --screenshot-on loading-closed FILE: the loading screen was closed or hidden
};

// The frame buffer as a PNG: frame N, or the first frame drawn after the awaited moment.
struct Screenshot {
    std::string path;
    ShotTrigger trigger = ShotTrigger::Frame;
    long frame = 0;         // Frame
    std::string message{};  // Message, PartFilled
};

// A pointer gesture fed to the run at given frames: `--tap X,Y@N` presses and releases at (X, Y)
// before frame N; `--drag X1,Y1,X2,Y2@N-M` presses at the first point before frame N, moves in a
// straight line a step each frame and releases at the second point before frame M. Positions are
// screen pixels from the lower-left corner; frames count from 1.
struct PointerGesture {
    float fromX = 0, fromY = 0;
    float toX = 0, toY = 0;
    long pressFrame = 0;
    long releaseFrame = 0;  // the press frame for a tap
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
    std::vector<PointerGesture> gestures;  // run: scripted taps and drags
    bool window = false;                   // run: show the frames in a desktop window
    bool help = false;
};

// Throws engine::ArgumentError naming the bad option.
Options ParseOptions(const std::vector<std::string>& arguments);
std::string Usage();

}  // namespace Tessel::app
