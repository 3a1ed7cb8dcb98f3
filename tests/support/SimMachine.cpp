#include "tests/support/SimMachine.h"

#include <stdlib.h>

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

}  // namespace testsupport
