#include "dravo/core/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace dravo::core::files {

bool isAbsolutePath(const std::string& path) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (letter && path.size() >= 3 && path[1] == ':' && separator(path[2])) {
        return true;
    }
#ifdef _WIN32
    // "/x" and "\x" are rooted on whichever drive is current, and "C:x" is relative to that
    // drive's own working directory: only a UNC share (\\server\share) or the device namespace
    // (\\?\C:\..., \\.\...) names one place whatever the process's state.
    return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
#else
    return !path.empty() && (path[0] == '/' || (path.size() >= 2 && separator(path[0]) && separator(path[1])));
#endif
}

bool namesWindowsDevice([[maybe_unused]] const std::string& name) {
#ifdef _WIN32
    // The NT namespace is taken as it is written; the full path Windows makes of it would be a
    // directory "??" on the current drive.
    if (name.rfind("\\??\\", 0) == 0) {
        return true;
    }
    // The full path shows the reserved names. The ANSI call takes no name longer than MAX_PATH,
    // yet a pipe's name may be longer and the open may still reach it: such a name is judged as
    // written, with either slash.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    std::string path = length == 0 || length >= sizeof full ? name : std::string(full, length);
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.rfind("\\\\.\\", 0) == 0) {
        return true;
    }
    if (path.rfind("\\\\?\\", 0) == 0) {
        // \\?\C:\... and \\?\UNC\... are files named past the length limit; anything else there
        // is a device.
        const std::string rest = path.substr(4);
        const bool drive = rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
                           rest[2] == '\\';
        return !drive && rest.rfind("UNC\\", 0) != 0;
    }
#endif
    return false;
}

Payload readFile(std::string path) {
    // Only a regular file can hold an image: a directory opens for reading here and some file
    // systems report a huge end position for it, and a named pipe would block the run.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return Payload();
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        return Payload();
    }
    // A size that cannot be told (a directory, a pipe) or that passes a payload's 32 bits gives
    // nothing rather than a truncated image.
    std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max()) {
        return Payload();
    }
    file.seekg(0, std::ios::beg);
    Payload payload(static_cast<uint32_t>(size));
    if (payload.size() != static_cast<uint64_t>(size)) {
        return Payload();
    }
    file.read(reinterpret_cast<char*>(payload.data()), size);
    if (!file || file.gcount() != size) {
        return Payload();
    }
    return payload;
}

bool fileExists(std::string path) {
    std::ifstream file(path);
    return file.is_open();
}

bool writeFile(std::string path, const Payload& payload) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open() || payload.data() == nullptr) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(payload.data()), payload.size());
    return !file.fail();
}

}  // namespace dravo::core::files
