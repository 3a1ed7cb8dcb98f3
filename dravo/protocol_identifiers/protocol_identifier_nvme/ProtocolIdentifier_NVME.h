#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::core {
class Device;
}

namespace dravo::protocol_identifiers::nvme {

// The NSID that stands for "no usable namespace" on a device.
inline constexpr std::uint32_t NO_NAMESPACE = 0xFFFFFFFFu;

// Reads an NVMe drive's Identify Controller and the Identify Namespace of the namespace the
// device stands for into its attributes. Stateless: everything it learns lives in the device.
class ProtocolIdentifier : public core::ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    ~ProtocolIdentifier() override = default;

    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProtocolIdentifier> clone() const override;
    void copyFrom(const core::ProtocolIdentifier& other) override;
    virtual void copyFrom(const ProtocolIdentifier& other);

    // Works out the device's namespace (NamespaceId, EUI64, NGUID) and returns its Identify
    // Namespace data, or an empty payload when there is none to use.
    core::Payload setupNamespaceId(core::Device& device);
    // Identify Namespace of the device's NamespaceId; empty without one or for NO_NAMESPACE.
    core::Payload getIdentifyNamespaceForThisDeviceViaNVMeCommands(core::Device& device);
};

// The serial number and model number of an Identify Controller answer, as the identifier writes
// them into a device (printable, blanks trimmed); both empty for an answer shorter than the
// 4096 bytes of the structure.
struct ControllerNames {
    std::string serialNumber;
    std::string modelNumber;
};
ControllerNames controllerNames(const core::Payload& identifyController);

// The namespace identity that a SCSI-translating driver reports in VPD page 83h.
void addAttributesFromInquiry83H(core::Device& device);
// The last INQUIRY of VPD page 83h sent: a second, larger one when the page did not fit.
core::CommandResult getInquiry83HCommandResult(core::Device& device);
std::vector<std::uint32_t> getAllAttachedNamespaceIds(core::Device& device);
std::map<std::uint32_t, std::uint32_t> getAttachedNamespaceIdsByIndex(core::Device& device);
// Whether the namespace is the device's; data receives its Identify Namespace whenever that
// answer is valid (success, not empty, not all zero).
bool doesDeviceMatchThisNamespaceId(core::Device& device, std::uint32_t namespaceId, core::Payload& data);
// An "eui." name string's hexadecimal identifier, byte k of the value being the k-th byte
// the text lists.
core::uint128 euiNameStringToUInt128(const core::Payload& nameString);

}  // namespace dravo::protocol_identifiers::nvme
