// What drives and drivers answer, fed to the toolkit's decoders: the first byte picks a rig (a
// command path with the identifiers on top), the rest scripts every answer of its driver (see
// fuzz/support/ScriptedDriver.h). The identifiers' reading of IDENTIFY, Identify Controller and
// Namespace, VPD pages, READ CAPACITY and the storage descriptors, and the paths' unwrapping of
// pass-through answers, status-return descriptors and driver return codes must stay within
// what the driver returned, whatever it returned.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/drive_answers/Rigs.h"
#include "fuzz/support/ScriptedDriver.h"
#include "platform/sim/Sim.h"

namespace {

std::shared_ptr<fuzzsupport::ScriptedDriver> installedDriver() {
    fuzzsupport::quietLogs();
    auto machine = sim::Machine::fromJson({{"controllers", nlohmann::json::array()}, {"disks", nlohmann::json::array()}});
    auto driver = std::make_shared<fuzzsupport::ScriptedDriver>();
    fuzzsupport::bind(*machine, {fuzzdrive::DISK_PATH, fuzzdrive::PORT_PATH}, driver);
    sim::install(machine);
    return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto driver = installedDriver();
    fuzzsupport::FuzzInput input(data, size);
    const auto rig = static_cast<fuzzdrive::Rig>(input.byte() % static_cast<uint8_t>(fuzzdrive::Rig::Count));
    driver->script(input);
    fuzzdrive::run(rig);
    return 0;
}
