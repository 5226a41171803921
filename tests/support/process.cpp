/*
 * Starts child processes with posix_spawnp and turns their wait status into one integer.
 * RunProcess blocks, draining both outputs through pipes until they end and then reaping the
 * child; BackgroundProcess returns at once and leaves the output in a file. In BackgroundProcess a
 * positive m_pid means a child that is not reaped yet. Running and Kill do the reaping, and both
 * then reset m_pid, so no later signal can reach a stranger that got the same pid.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessel_test {
namespace {

// O_CLOEXEC keeps both ends out of the child; the copies that dup2 makes on descriptors 1 and 2
// lose the flag and survive the exec.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    // Sets the end to -1, so closing it early and again in the destructor closes the descriptor
    // once.
    void Close(int end) {
        if (fds[end] >= 0) {
            close(fds[end]);
            fds[end] = -1;
        }
    }
};

// The pointers borrow from the strings in `argv`, which must stay unchanged until the spawn call
// returns. The closing null marks the end of the list.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        throw std::runtime_error("a process needs a program");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

// An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::string& workingDirectory) {
    std::vector<char*> args = ArgumentVector(argv);

    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    // While this process holds a write end, read never reports the end of the output, and the loop
    // below would not finish.
    out.Close(1);
    err.Close(1);

    ProcessResult result;
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    // Both pipes are drained together: reading one to its end first could leave the child blocked
    // on the other, full one.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips entries with a negative descriptor. The Pipe still owns the real one
                // and closes it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = ExitCode(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& outputFile) {
    std::vector<char*> args = ArgumentVector(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int spawned = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
}

BackgroundProcess::~BackgroundProcess() {
    Kill();
}

bool BackgroundProcess::Running() {
    if (m_pid > 0) {
        int status = 0;
        // With WNOHANG a child that still runs gives 0, which leaves m_pid as it is.
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            Reaped(status);
        } else if (done < 0 && errno != EINTR) {
            m_pid = -1;  // not our child any more: nothing left to wait for
        }
    }
    return m_pid > 0;
}

void BackgroundProcess::Signal(int signal) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Running comes before the deadline check, so even a zero limit returns the code of a process
    // that has already ended.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_exitCode;
}

// A child that ended but is not reaped ignores the signal, so waitpid still gives its own status.
int BackgroundProcess::Kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (done == m_pid) {
            Reaped(status);
        } else {
            m_pid = -1;
        }
    }
    return m_exitCode;
}

void BackgroundProcess::Reaped(int status) {
    m_exitCode = ExitCode(status);
    m_pid = -1;
}

}  // namespace tessel_test
