// The features suite's SCT rig as the controls need it, the NVMe commands the maker's NVMe
// driver carried, and a property reader for the rendered objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/xml/XmlElement.h"
#include "platform/sim/Sim.h"
#include "tests/features/AtaRig.h"

namespace perftest {

// The SCT drive of the features suite (D001h mode 1, D003h 4500, D004h 3200, D804h off,
// latency tables C005h and C006h) identified as `product`; `extra` merged into its profile.
struct Gen3Rig : featuretest::AtaRig {
    explicit Gen3Rig(const std::string& product = "Marnock 10", const nlohmann::json& extra = nlohmann::json::object());
};

// One admin command that reached a drive through "OrvikNvm": opcode, CDW10, CDW11.
struct AdminCall {
    unsigned opcode;
    std::uint32_t dword10;
    std::uint32_t dword11;
    unsigned featureId() const { return dword10 & 0xFF; }
    unsigned logId() const { return dword10 & 0xFF; }
    unsigned logSpecificField() const { return (dword10 >> 8) & 0x7F; }
};
inline constexpr unsigned GET_LOG_PAGE = 0x02, SET_FEATURES = 0x09, GET_FEATURES = 0x0A;
// Those of `opcode`, in order.
std::vector<AdminCall> adminCalls(const sim::Machine& machine, unsigned opcode);

// The value of the property `name` of `object`; "" when it has none.
std::string propertyValue(const dravo::core::xml::XmlObject& object, const std::string& name);

}  // namespace perftest
