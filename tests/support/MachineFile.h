// A simulated machine installed from a file of its own, so that the simulator writes drive state
// back to it and a reload sees what the next run of the program would.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/SimMachine.h"

namespace testsupport {

class MachineFile {
public:
    MachineFile() = default;
    // Writes the document to the file and installs the machine it describes.
    void load(const nlohmann::json& document);
    // Installs the machine the file holds now.
    void reload();

    sim::Machine& operator*() const { return **installed_; }
    const std::string& path() const { return file_; }

private:
    TempDir dir_;
    std::string file_ = dir_.file("machine.json");
    std::unique_ptr<InstalledMachine> installed_;
};

}  // namespace testsupport
