/*
 * Builds the simulated machine that the miniport tests share: one NVMe controller with one disk,
 * described in JSON and varied by driver personality, settings and port address. The rig starts
 * the machine from that document, opens a connection to its port and puts the same address into
 * the attributes that tests pass to the command path. After a send, tests read back the request
 * the driver received, and small helpers make payloads and extract text from them. The address in
 * the document and the one given to the rig must agree, as nothing here compares them.
 */
#include "tests/paths_miniport/MiniportRig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dravo/core/attributes/CoreAttributes.h"

namespace miniporttest {

nlohmann::json miniportMachine(const std::string& personality, const nlohmann::json& settings, Address address)
{
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "2B1A", "device": "A860"}, "service": "vexanvme",
                       "mode": "nvme", "driver": {"version": "1.9.0.1003", "provider": "Orvik Corporation",
                                                  "manufacturer": "Orvik Corporation"}}],
      "disks": [{"controller": "nvme0", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "ORVIK QN860 NVMe 2TB", "serial": "QN860C000003",
                           "firmware": "QN30", "firmwareFamily": "QN860",
                           "nvme": {"aerl": 3, "frmw": {"slots": 2}}}}]
    })");
    doc["controllers"][0]["personality"] = personality;
    // The disk's stack has to name the same driver as its controller, so both come from one
    // argument.
    doc["disks"][0]["stack"] = personality;
    doc["disks"][0]["address"] = {{"path", address.path}, {"target", address.target}, {"lun", address.lun}};
    // Without settings the key is left out altogether, so the simulated driver keeps its defaults.
    if (!settings.empty()) {
        doc["controllers"][0]["settings"] = settings;
    }
    return doc;
}

Rig::Rig(const nlohmann::json& document, Address address)
    : machine(document), port(std::make_shared<dravo::connections::path::Connection>(PORT_PATH))
{
    port->open();
    namespace attrs = dravo::core::attributes;
    attributes.setUInt32(attrs::PathID(), static_cast<std::uint32_t>(address.path));
    attributes.setUInt32(attrs::TargetID(), static_cast<std::uint32_t>(address.target));
    attributes.setUInt32(attrs::Lun(), static_cast<std::uint32_t>(address.lun));
}

sim::nvme_miniport::Request Rig::only() const
{
    auto found = sent();
    // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is only
    // recorded here. With nothing sent, an empty request is returned and front() is not called on
    // an empty list.
    EXPECT_EQ(found.size(), 1u) << "miniport requests";
    return found.empty() ? sim::nvme_miniport::Request{} : found.front();
}

dravo::core::Payload bytes(size_t count, unsigned char fill)
{
    dravo::core::Payload data(static_cast<std::uint32_t>(count));
    std::memset(data.data(), fill, count);
    return data;
}

// Reads a fixed-width field and strips the spaces that pad its end. A range beyond the payload
// gives an empty string.
std::string text(const dravo::core::Payload& data, size_t offset, size_t length)
{
    if (data.size() < offset + length) {
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data.data() + offset), length);
    // For a field of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the
    // result is empty. "QN30    " ends at index 3 and keeps 4 characters.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace miniporttest
