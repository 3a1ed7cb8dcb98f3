// Simulated machines for tests: build one from a document, install it for the test's duration.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"

namespace testsupport {

// Installs a machine for the process while it lives, and the previous state (none) after.
class InstalledMachine {
public:
    explicit InstalledMachine(const nlohmann::json& document);
    explicit InstalledMachine(std::shared_ptr<sim::Machine> machine);
    ~InstalledMachine();
    InstalledMachine(const InstalledMachine&) = delete;
    InstalledMachine& operator=(const InstalledMachine&) = delete;

    sim::Machine& operator*() const { return *machine_; }
    sim::Machine* operator->() const { return machine_.get(); }
    std::shared_ptr<sim::Machine> get() const { return machine_; }

private:
    std::shared_ptr<sim::Machine> machine_;
};

// One SATA controller ("sata0") with one plain disk of `sectors` 512-byte sectors.
nlohmann::json oneDiskMachine(unsigned long long sectors = 2048);

// A scratch directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
// Everything under a directory, by path: each entry's mode and owner, a link's target (never
// followed) and a regular file's contents; to tell that nothing there was touched.
std::map<std::string, std::string> treeOf(const std::string& directory);

}  // namespace testsupport
