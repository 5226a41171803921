#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Tessel::pack {

// The command line of tessel-pack without the program name: runs the subcommand, writes its
// summary to `out` and a problem as one line to `err`. Returns the exit status: 0 done, 1 the
// input or output was refused, 2 the command line was.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Tessel::pack
