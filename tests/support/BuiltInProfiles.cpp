#include "tests/support/BuiltInProfiles.h"

#include <stdexcept>

#include "platform/sim/Sim.h"

namespace testsupport {

nlohmann::json builtInDriveProfile(const std::string& builtInSerial, const std::string& serial)
{
    const nlohmann::json document = nlohmann::json::parse(sim::Machine::builtInDocument());
    for (const auto& disk : document["disks"]) {
        if (disk["drive"].value("serial", "") != builtInSerial) continue;
        nlohmann::json profile = disk["drive"];
        profile["serial"] = serial;
        return profile;
    }
    throw std::invalid_argument("no built-in drive of serial " + builtInSerial);
}

}  // namespace testsupport
