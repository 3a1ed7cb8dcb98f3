#include "tests/support/MachineFile.h"

namespace testsupport {

void MachineFile::load(const nlohmann::json& document)
{
    writeFile(file_, document.dump(2));
    reload();
}

void MachineFile::reload()
{
    // The old machine goes first: only one is installed at a time.
    installed_.reset();
    installed_ = std::make_unique<InstalledMachine>(sim::Machine::fromFile(file_));
}

}  // namespace testsupport
