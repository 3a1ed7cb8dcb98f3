#include "tests/support/SimMachine.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

InstalledMachine::InstalledMachine(const nlohmann::json& document)
    : InstalledMachine(sim::Machine::fromJson(document, "test machine")) {}

InstalledMachine::InstalledMachine(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {
    sim::install(machine_);
}

InstalledMachine::~InstalledMachine() { sim::install(nullptr); }

nlohmann::json oneDiskMachine(unsigned long long sectors) {
    return {
        {"controllers",
         {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"}}}},
        {"disks", {{{"controller", "sata0"}, {"stack", "block"}, {"sectors", sectors}}}},
    };
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::map<std::string, std::string> treeOf(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISLNK(st.st_mode)) what += std::filesystem::read_symlink(entry.path()).string();
        else if (S_ISREG(st.st_mode)) what += readFile(entry.path().string());
        tree[entry.path().string()] = what;
    }
    return tree;
}

}  // namespace testsupport
