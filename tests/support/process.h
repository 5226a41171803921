#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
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

// A program running in the background while the test goes on: found and started as RunProcess
// does, standard input empty, standard output and error both written to `outputFile` (created or
// emptied). Exit statuses are given as ProcessResult::exitCode. A process still running when the
// object goes is killed with SIGKILL and reaped, so no test leaves one behind.
class BackgroundProcess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& outputFile);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Whether it is still running; a process that has ended is reaped here.
    bool Running();
    // Sends `signal` to a process still running.
    void Signal(int signal);
    // Waits up to `limit` for it to end: its exit status once it has, nothing while it runs.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // SIGKILL and reap; the exit status, which is that of its own ending if it ended first.
    int Kill();

  private:
    void Reaped(int status);

    pid_t m_pid = -1;
    int m_exitCode = -1;
};

}  // namespace tessel_test
