/*
 * Builds the simulated machine, the opened port connection and the NVMe path that tests share, and
 * reads back what the driver received. Constructing a Rig installs its machine first, then makes
 * the connection and the path on it, and finally opens the port, so a test can send at once.
 * sent() and only() take the requests from that machine, while bytes() and text() turn test data
 * into payloads and payload fields into strings.
 */
#include "tests/paths_nvme/NvmeRig.h"

#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"

namespace nvmetest {

nlohmann::json nvmeMachine(const nlohmann::json& controllerSettings)
{
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV1", "firmware": "BRZKS1",
                           "firmwareFamily": "Saldrick",
                           "nvme": {"vid": 62128, "lpa": 1, "frmw": {"slots": 2},
                                    "vendorCommands": {"0xC2": {"data": "A5A5", "dw0": 7}}}}}]
    })");
    if (!controllerSettings.empty()) {
        doc["controllers"][0]["settings"] = controllerSettings;
    }
    return doc;
}

Rig::Rig(const nlohmann::json& document)
    : machine(document),
      port(std::make_shared<dravo::connections::path::Connection>(PORT_PATH)),
      path(port)
{
    port->open();
    attributes.add(dravo::core::Attribute(dravo::core::attributes::DevicePath(), std::string(DISK_PATH)));
}

std::vector<sim::nvme_inbox::Request> Rig::sent(DWORD code) const
{
    return sim::nvme_inbox::requests(*machine, code);
}

sim::nvme_inbox::Request Rig::only(DWORD code) const
{
    auto found = sent(code);
    EXPECT_EQ(found.size(), 1u) << "requests of code " << std::hex << code;
    // An empty request replaces a missing one, because front() on an empty vector is undefined;
    // the test goes on after the failure recorded above.
    return found.empty() ? sim::nvme_inbox::Request{} : found.front();
}

dravo::core::Payload bytes(const std::vector<unsigned char>& data)
{
    return dravo::core::Payload(data.data(), static_cast<std::uint32_t>(data.size()));
}

std::string text(const dravo::core::Payload& data, size_t offset, size_t length)
{
    if (data.size() < offset + length) {
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data.data() + offset), length);
    // With blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace nvmetest
