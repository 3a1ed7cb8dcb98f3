#include "tests/support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace dravo::testsupport {

TempDir::TempDir() {
    // As mkdtemp does, which Windows lacks: random names until one is new, for the owner only.
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vantrel-test-%08x%04x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random() & 0xFFFF));
        std::error_code error;
        if (fs::create_directory(base / name, error)) {
            fs::permissions(base / name, fs::perms::owner_all, fs::perm_options::replace, error);
            path_ = base / name;
            return;
        }
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace dravo::testsupport
