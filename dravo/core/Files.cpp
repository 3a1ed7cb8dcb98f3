#include "dravo/core/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

std::filesystem::path nativePath(const std::string& path) {
#ifdef _WIN32
    if (path.empty()) {
        return {};
    }
    // Bytes the code page cannot read are refused rather than replaced: the replacement would
    // name some other file.
    const int size = static_cast<int>(path.size());
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length) != length) {
        return {};
    }
    return std::filesystem::path(std::move(wide));
#else
    return std::filesystem::path(path);
#endif
}

namespace {

// Appends what the file holds to `bytes` until its end or until `most` bytes are there, reading
// into room that grows with what came; false when a read fails.
#ifdef _WIN32
using Source = std::ifstream&;
long long readSome(Source file, uint8_t* into, std::size_t count) {
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return file.bad() ? -1 : static_cast<long long>(file.gcount());
}
#else
using Source = int;
long long readSome(Source descriptor, uint8_t* into, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(descriptor, into, count);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}
#endif

bool readUpTo(Source source, std::vector<uint8_t>& bytes, std::size_t expected, std::size_t most) {
    std::size_t got = 0;
    bytes.resize(std::min(expected, most));
    while (got < most) {
        if (got == bytes.size()) {
            bytes.resize(std::min(most, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const long long n = readSome(source, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

}  // namespace

FileContents readFile(const std::string& path, std::uint32_t limit) {
    FileContents contents;
    // A device or a pipe is judged by its name and status, never opened: opening one may wait
    // for a writer or touch the device, and reading one may never end.
    std::error_code error;
    const std::filesystem::path name = nativePath(path);
    if (namesWindowsDevice(path) || name.empty() || !std::filesystem::is_regular_file(name, error)) {
        return contents;
    }
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) {
        return contents;
    }
    if (size > limit) {
        contents.outcome = ReadOutcome::TooLarge;
        return contents;
    }
    // Room for one byte beyond the size the file system told, where the end shows; a file that
    // grows meanwhile is read on, but never past one byte beyond the limit.
    const std::size_t expected = static_cast<std::size_t>(size) + 1;
    const std::size_t most = std::size_t{limit} + 1;
    std::vector<uint8_t> bytes;
#ifdef _WIN32
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open() || !readUpTo(file, bytes, expected, most)) {
        return contents;
    }
#else
    // Without blocking, so that a FIFO put in the file's place after the check cannot hold the
    // run; the descriptor's own status must still be a regular file.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return contents;
    }
    struct stat status {};
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const bool read = regular && readUpTo(descriptor, bytes, expected, most);
    ::close(descriptor);
    if (!read) {
        return contents;
    }
#endif
    if (bytes.size() > limit) {
        contents.outcome = ReadOutcome::TooLarge;
        return contents;
    }
    Payload data(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (data.size() != bytes.size()) {
        return contents;
    }
    contents.outcome = ReadOutcome::Read;
    contents.data = data;
    return contents;
}

bool fileExists(std::string path) {
    std::ifstream file(nativePath(path));
    return file.is_open();
}

bool writeFile(std::string path, const Payload& payload) {
    std::ofstream file(nativePath(path), std::ios::binary | std::ios::trunc);
    if (!file.is_open() || payload.data() == nullptr) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(payload.data()), payload.size());
    return !file.fail();
}

}  // namespace dravo::core::files
