#pragma once

#include <filesystem>
#include <string>

namespace dravo::testsupport {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file inside the directory, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Reads a whole file as text; empty when it does not open.
std::string readText(const std::string& path);
// Writes text to a file, replacing it.
void writeText(const std::string& path, const std::string& text);

}  // namespace dravo::testsupport
