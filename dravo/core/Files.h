#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "dravo/core/Payload.h"

namespace dravo::core::files {

enum class ReadOutcome { Read, Unreadable, TooLarge };

struct FileContents {
    ReadOutcome outcome = ReadOutcome::Unreadable;
    Payload data;  // the whole file when Read, else empty
};

// A regular file of at most `limit` bytes, whole. Its size is taken from the file system before
// anything is read, and never more than limit + 1 bytes are read, whatever the file claims or
// however it grows meanwhile. Anything but a regular file (directory, FIFO, device) is refused
// without a byte read or a wait for a writer.
FileContents readFile(const std::string& path, std::uint32_t limit);
bool fileExists(std::string path);
// A path that names the same file from any working directory and current drive: a drive
// letter with its separator ("C:\\"), or a UNC or device-namespace path ("\\\\server\\share",
// "\\\\?\\C:\\"); elsewhere also a path rooted at "/".
bool isAbsolutePath(const std::string& path);
// Whether Windows reads the name as a device rather than a file: its reserved names (NUL, CON,
// COM1, also as C:\dir\nul), the device namespace (\\.\ and, but for a drive or UNC path,
// \\?\ with either slash) and the NT namespace (\??\), behind which the file system's status
// sees nothing. Always false elsewhere, where that status does tell a device.
bool namesWindowsDevice(const std::string& name);
// The file system's name for a path the program holds as text. On Windows that text (the
// command line, what the ...A calls give and take) is in the ANSI code page, while the standard
// library would read its bytes one by one as the first 256 characters of Unicode: a name with
// any letter whose code page byte differs (€ on Western systems, every non-ASCII letter on
// Cyrillic or Central European ones) would name another file. Elsewhere the bytes as they are.
std::filesystem::path nativePath(const std::string& path);
// Creates or truncates the file and writes the payload's bytes; false for a payload without data.
bool writeFile(std::string path, const Payload& payload);

}  // namespace dravo::core::files
