#include "platform/sim/drives/Faults.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/JsonFields.h"

namespace sim::drives {

FaultSpec FaultSpec::fromJson(const nlohmann::json& j) {
    FaultSpec f;
    if (!j.is_object() || !j.contains("opcode")) throw std::invalid_argument("fault: needs an \"opcode\"");
    f.opcode = static_cast<uint16_t>(jsonUnsigned(j, "opcode", 0));
    if (j.contains("subcode")) f.subcode = static_cast<uint16_t>(jsonUnsigned(j, "subcode", 0));
    f.after = static_cast<uint32_t>(jsonUnsigned(j, "after", 0));
    if (j.contains("afterOpcode")) f.afterOpcode = static_cast<uint16_t>(jsonUnsigned(j, "afterOpcode", 0));
    f.times = j.contains("times") ? static_cast<int64_t>(jsonUnsigned(j, "times", 0)) : -1;
    std::string action = j.value("action", std::string("status"));
    if (action == "status") f.action = FaultAction::Status;
    else if (action == "timeout") f.action = FaultAction::Timeout;
    else if (action == "disappear") f.action = FaultAction::Disappear;
    else if (action == "short") f.action = FaultAction::Short;
    else if (action == "lost") f.action = FaultAction::Lost;
    else throw std::invalid_argument("fault: unknown action \"" + action + "\"");
    f.bytes = static_cast<uint32_t>(jsonUnsigned(j, "bytes", 0));
    f.ataStatus = static_cast<uint8_t>(jsonUnsigned(j, "ataStatus", f.ataStatus));
    f.ataError = static_cast<uint8_t>(jsonUnsigned(j, "ataError", f.ataError));
    f.sct = static_cast<uint8_t>(jsonUnsigned(j, "sct", f.sct));
    f.sc = static_cast<uint8_t>(jsonUnsigned(j, "sc", f.sc));
    f.senseKey = static_cast<uint8_t>(jsonUnsigned(j, "senseKey", f.senseKey));
    f.asc = static_cast<uint8_t>(jsonUnsigned(j, "asc", f.asc));
    f.ascq = static_cast<uint8_t>(jsonUnsigned(j, "ascq", f.ascq));
    return f;
}

std::optional<FaultSpec> FaultInjector::check(uint16_t opcode, uint16_t subcode) {
    std::optional<FaultSpec> hit;
    for (auto& e : faults_) {
        if (!e.armed) {
            e.armed = opcode == *e.spec.afterOpcode;
            continue;
        }
        if (e.spec.opcode != opcode || (e.spec.subcode && *e.spec.subcode != subcode)) continue;
        uint32_t index = e.seen++;
        if (index < e.spec.after) continue;
        if (e.spec.times >= 0 && e.fired >= e.spec.times) continue;
        ++e.fired;
        if (!hit) hit = e.spec;
    }
    return hit;
}

}  // namespace sim::drives
