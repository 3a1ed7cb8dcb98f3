// Atomic replacement of the simulator's files (host_files::replaceFile does the writing): a run
// that is killed half-way leaves either the old file or the new one, never a mix.
//
// A symbolic link is followed only where the user named it.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/host/ReplaceFile.h"
#include "platform/sim/Sim.h"
#include "platform/sim/internal/MachineImpl.h"

namespace sim {
namespace {

std::mutex hookLock;
std::function<void(const std::string&)>& hookSlot() {
    static auto* hook = new std::function<void(const std::string&)>;
    return *hook;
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

void setWriteBackHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(hookLock);
    hookSlot() = std::move(hook);
}

void replaceFile(const std::string& named, const std::string& contents, bool followLink) {
    const std::string path = followLink ? fileNamedBy(named) : named;
    // What the user named is replaced only when it is a file: a device node or a pipe under
    // the name would otherwise become a regular file. The simulator's own files are replaced
    // whatever stands under their names, a link included, which is never followed.
    struct stat st {};
    if (followLink && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error("cannot write " + named + ": not a regular file, and only a regular file is replaced");
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = hookSlot();
    }
    host_files::replaceFile(path, contents, named, hook);
}

void writeFileAtomically(const std::string& named, const std::string& contents) { replaceFile(named, contents, true); }

}  // namespace sim
