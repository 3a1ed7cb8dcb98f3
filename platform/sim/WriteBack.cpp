// Atomic replacement of a file: a run that is killed half-way leaves either the old file or
// the new one, never a mix, because the rename is the only step that changes what the name
// points at.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/sim/Sim.h"

namespace sim {
namespace {

std::mutex hookLock;
std::function<void(const std::string&)>& hookSlot() {
    static auto* hook = new std::function<void(const std::string&)>;
    return *hook;
}

[[noreturn]] void failWith(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void setWriteBackHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(hookLock);
    hookSlot() = std::move(hook);
}

namespace {

// Temporary files of this machine file left by a writer that was killed before its rename.
// A file whose process still runs is another writer's, and stays.
void removeStaleTemporaries(const std::string& path) {
    const std::string dir = directoryOf(path);
    const std::string prefix = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) + ".tmp.";
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(listing);
}

// The file a name stands for: a symbolic link's target, whose contents the caller means to
// replace; renaming onto the link itself would leave the target as it was and the link gone.
std::string fileNamedBy(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return path;
    std::string resolved = target;
    std::free(target);
    return resolved;
}

}  // namespace

void writeFileAtomically(const std::string& named, const std::string& contents) {
    const std::string path = fileNamedBy(named);
    removeStaleTemporaries(path);
    std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) failWith("create", temp, errno);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            failWith("write", temp, error);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        failWith("flush", temp, error);
    }
    ::close(fd);
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> guard(hookLock);
            hook = hookSlot();
        }
        // A hook that throws stands for a write that failed here: nothing may be left behind.
        try {
            if (hook) hook(temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        failWith("replace", path, error);
    }
    // The rename itself must reach the disk for the new state to survive a power loss.
    int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace sim
