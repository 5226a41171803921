#pragma once

#include "app/options.h"

namespace Tessel::app {

// `tessel exec`: boots the application frame with every manager registered, keeps the start-up
// driver from starting, runs the Lua file as the entry point and drives frames on the real clock
// until the script quits or a limit passes. A script error, at the start or later in a frame,
// prints its traceback on standard error and ends with exit status 1.
int RunScript(const Options& options);

// `tessel exec --emit-annotations FILE`: writes the editor annotation stubs of every class
// registered for scripts, generated from the registration itself.
int EmitAnnotations(const Options& options);

}  // namespace Tessel::app
