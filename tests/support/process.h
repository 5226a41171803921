#pragma once

#include <string>
#include <vector>

namespace tessel_test {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal number when the process was killed by a signal
    std::string out;    // everything written to standard output
    std::string err;    // everything written to standard error
};

// Runs a program found on PATH with the argument vector `argv` (argv[0] is the program; no
// shell is involved), standard input empty, in `workingDirectory` (empty: this process's), and
// waits for it. Throws std::runtime_error when the program cannot be started.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::string& workingDirectory = "");

}  // namespace tessel_test
