#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"

namespace Tessel::app {

// The command line of `tessel`: `tessel [run] [options]` boots the shell; `tessel exec FILE.lua
// [options]` runs a script in the same process shape.
struct Options {
    std::string command = "run";
    std::string script;       // for exec
    std::string annotations;  // exec --emit-annotations: where the stubs go
    engine::ApplicationSettings application;
    std::optional<long> frames;
    std::optional<double> seconds;
    bool help = false;
};

// Throws engine::ArgumentError naming the bad option.
Options ParseOptions(const std::vector<std::string>& arguments);
std::string Usage();

}  // namespace Tessel::app
