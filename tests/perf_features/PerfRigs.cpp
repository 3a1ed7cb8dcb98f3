#include "tests/perf_features/PerfRigs.h"

#include "dravo/core/attributes/CoreAttributes.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/features/SctRig.h"

namespace perftest {

Gen3Rig::Gen3Rig(const std::string& product, const nlohmann::json& extra)
    : AtaRig(featuretest::ataMachine(featuretest::sctDrive(extra)))
{
    device->setAttributeBoolean(dravo::core::attributes::QuarnellGen3SATA(), true);
    device->setAttributeString(dravo::core::attributes::Product(), product);
}

std::vector<AdminCall> adminCalls(const sim::Machine& machine, unsigned opcode)
{
    auto dword = [](const std::vector<std::uint8_t>& c, std::size_t at) {
        return static_cast<std::uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 | static_cast<std::uint32_t>(c[at + 3]) << 24);
    };
    std::vector<AdminCall> calls;
    for (const auto& r : sim::qurx::requests(machine)) {
        if (r.signature != "OrvikNvm" || r.command.size() != 64 || r.command[0] != opcode) continue;
        calls.push_back({r.command[0], dword(r.command, 40), dword(r.command, 44)});
    }
    return calls;
}

std::string propertyValue(const dravo::core::xml::XmlObject& object, const std::string& name)
{
    for (const auto& p : object.properties) {
        if (p->getAttribute(dravo::core::xml::NAME) == name) return p->getAttribute(dravo::core::xml::VALUE);
    }
    return "";
}

}  // namespace perftest
