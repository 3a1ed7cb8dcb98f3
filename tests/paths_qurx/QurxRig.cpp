#include "tests/paths_qurx/QurxRig.h"

#include <cstring>

#include "dravo/core/attributes/CoreAttributes.h"

namespace qurxtest {

nlohmann::json qurxMachine(const nlohmann::json& settings, Address address)
{
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "raid0", "pci": {"vendor": "2B1B", "device": "9A0F"}, "service": "qurxsvc",
                       "mode": "raid", "personality": "qurx",
                       "driver": {"version": "17.11.0.1000", "provider": "Orvik Corporation",
                                  "manufacturer": "Orvik Corporation"}}],
      "disks": [{"controller": "raid0", "stack": "qurx", "hidden": true, "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "ORVIK QN860 NVMe 2TB", "serial": "QN860R000001",
                           "firmware": "QN30", "firmwareFamily": "QN860",
                           "nvme": {"aerl": 3, "frmw": {"slots": 2}}}}]
    })");
    doc["disks"][0]["address"] = {{"path", address.path}, {"target", address.target}, {"lun", address.lun}};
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
    attributes.setUInt8(attrs::PathID(), static_cast<std::uint8_t>(address.path));
    attributes.setUInt8(attrs::TargetID(), static_cast<std::uint8_t>(address.target));
    attributes.setUInt8(attrs::Lun(), static_cast<std::uint8_t>(address.lun));
}

dravo::core::Payload bytes(std::size_t count, unsigned char fill)
{
    dravo::core::Payload data(static_cast<std::uint32_t>(count));
    std::memset(data.data(), fill, count);
    return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t offset)
{
    if (data.size() < offset + 4) return 0xDEADBEEFu;
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

}  // namespace qurxtest
