// A machine with one of the maker's NVMe drives behind its own driver (every CNS reaches the
// controller through the miniport pass-through) and one behind the inbox NVMe driver, scanned
// as the updater scans, and Identify run through the identify facade.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "tests/support/SimMachine.h"

namespace identifymachine {

inline constexpr char MINIPORT_SERIAL[] = "QN970M000011";
inline constexpr char INBOX_SERIAL[] = "QN970I000012";

// The drive behind the maker's driver: `nvme` is merged over a profile with two namespaces (one
// attached), three controllers, virtualization and a UUID list.
nlohmann::json miniportDrive(const nlohmann::json& nvme = nlohmann::json::object());
nlohmann::json inboxDrive(const nlohmann::json& nvme = nlohmann::json::object());
nlohmann::json machineControllers();
nlohmann::json machine(const nlohmann::json& miniport = miniportDrive(), const nlohmann::json& inbox = inboxDrive());

struct Rendered {
    dravo::core::Status status;
    std::unique_ptr<dravo::core::xml::XmlObject> tree;
};

class ScannedMachine {
public:
    explicit ScannedMachine(const nlohmann::json& document = machine());
    std::shared_ptr<dravo::core::Device> device(const std::string& serial) const;

private:
    testsupport::InstalledMachine installed_;
    dravo::core::DeviceManager manager_;
};

// Identify through the facade with the given CNS and, when set, namespace identifier.
Rendered identify(const std::shared_ptr<dravo::core::Device>& device, std::uint8_t cns,
                  std::optional<std::uint32_t> nsid = std::nullopt);
// The data structure the facade read with the given CNS and namespace identifier, expecting the
// read to succeed; empty when no implementation answered.
dravo::core::Payload identifyData(const std::shared_ptr<dravo::core::Device>& device, std::uint8_t cns,
                                  std::uint32_t nsid);

}  // namespace identifymachine
