#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessel_test {

// A small tmpfs of its own, for tests of a full disk. Mounting needs the right to (root with
// CAP_SYS_ADMIN, as in a privileged container); without it Mounted() is false and Reason() says
// why, so the test can skip.
//
// The process moves into a mount namespace of its own before main (below), so a mount that a
// crashed test could not remove dies with the process and is never seen outside it. Each test
// still unmounts on destruction, lazily when files on it are still open.
// Regular files below `root` by path relative to it, sorted, without a disk's filler file.
inline std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(item.path(), root).string();
        if (item.is_regular_file() && name != ".filler") {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class TmpfsMount {
  public:
    // Mounts `bytes` (rounded up to whole pages) at `folder`, which must exist; the folder's
    // own content is hidden while mounted.
    TmpfsMount(std::string folder, size_t bytes) : m_path(std::move(folder)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tessel-test", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            m_reason = "cannot mount a tmpfs at " + m_path + ": " + std::strerror(errno) +
                       " (needs root with the right to mount)";
            return;
        }
        m_mounted = true;
    }

    ~TmpfsMount() { Unmount(); }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Path() const { return m_path; }

    // Detaches the file system even when files on it are still open (an engine that holds its
    // log file); it is freed when the last of them closes.
    void Unmount() {
        if (m_mounted && ::umount2(m_path.c_str(), MNT_DETACH) == 0) {
            m_mounted = false;
        }
    }

    // Gives the file system `bytes` (rounded up to whole pages), keeping what is on it.
    bool Resize(size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes);
        return ::mount("tessel-test", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                       options.c_str()) == 0;
    }

    // Writes a filler file until no whole page is left (a file can still grow inside its own
    // last page). Returns the bytes written.
    size_t Fill() {
        const int fd =
            ::open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            return 0;
        }
        const std::vector<char> chunk(size_t{64} * 1024, 'f');
        size_t total = 0;
        for (size_t size = chunk.size(); size > 0;) {
            const ssize_t written = ::write(fd, chunk.data(), size);
            if (written > 0) {
                total += static_cast<size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                size /= 2;
            }
        }
        ::close(fd);
        return total;
    }

    void Free() {
        std::error_code ignored;
        std::filesystem::remove(FillerPath(), ignored);
    }

    std::string FillerPath() const { return m_path + "/.filler"; }

    // Whether `path` is the mount point of a file system in this process's view.
    static bool IsMountPoint(const std::string& path) {
        std::error_code error;
        const std::string wanted = std::filesystem::weakly_canonical(path, error).string();
        std::ifstream table("/proc/self/mountinfo");
        for (std::string line; std::getline(table, line);) {
            // "id parent major:minor root mount-point ..."
            size_t at = 0;
            for (int field = 0; field < 4 && at != std::string::npos; ++field) {
                at = line.find(' ', at);
                at = at == std::string::npos ? at : at + 1;
            }
            if (at == std::string::npos) {
                continue;
            }
            if (line.substr(at, line.find(' ', at) - at) == wanted) {
                return true;
            }
        }
        return false;
    }

    // A mount namespace of the process's own whose mounts reach no other namespace. Must run
    // while the process has a single thread: a thread that unshares moves alone.
    static bool EnterPrivateMountNamespace() {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

  private:
    std::string m_path;
    std::string m_reason;
    bool m_mounted = false;
};

// Before main, while no thread has started. Fails quietly where mounting is not allowed; the
// tests then skip.
inline const bool g_privateMountNamespace = TmpfsMount::EnterPrivateMountNamespace();

}  // namespace tessel_test
