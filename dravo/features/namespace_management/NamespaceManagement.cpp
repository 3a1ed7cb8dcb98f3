#include "dravo/features/namespace_management/NamespaceManagement.h"

#include <cstdint>
#include <cstring>
#include <sstream>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::features::namespace_management {

// Named, not anonymous: the library builds as unity sources.
namespace management_detail {

namespace coreattrs = core::attributes;
namespace nsattrs = namespace_management::attributes;

constexpr std::uint32_t DATA_BYTES = 4096;
// Creating or deleting a namespace formats or trims its whole capacity first; drives take
// minutes for that, far past the path's usual timeout.
constexpr std::int32_t MANAGEMENT_TIMEOUT_SECONDS = 1800;

constexpr std::uint32_t SELECT_CREATE = 0, SELECT_DELETE = 1, SELECT_ATTACH = 0, SELECT_DETACH = 1;

struct CompletionRow {
    std::uint8_t sct;
    std::uint8_t sc;
    int code;
    const char* message;
};

// The command-specific answers of Namespace Management and Namespace Attachment that the
// max-address job's user should read in words.
constexpr CompletionRow COMPLETIONS[] = {
    {0, 0x0B, 80, "Invalid namespace ID given."},
    {1, 0x0A, 81, "The LBA Format specified is not supported."},
    {1, 0x15, 82, "More free space is required to create the namespace."},
    {1, 0x16, 83, "The number of namespaces supported has been exceeded."},
    {1, 0x1B, 84, "Thin provisioning is not supported by the controller."},
    {1, 0x18, 85, "The specified controller is already attached to the given namespace."},
    {1, 0x19, 86,
     "Could not attach the given controller. The specified namespace is private and is already attached to one "
     "controller."},
    {1, 0x1A, 87, "The specified controller is not attached to the given namespace."},
    {1, 0x1C, 88, "The controller list provided is invalid."},
    {1, 0x20, 261, "The command is prohibited while the namespace is write protected."},
    {1, 0x24, 262, "The specified ANA Group Identifier (ANAGRPID) is not supported."},
    {1, 0x25, 263, "The controller is not attached to the namespace as a result of an ANA condition."},
};

const core::Status& noControllerIdGiven()
{
    static const core::Status status(10, 77, "No controller ID given.");
    return status;
}
const core::Status& noNamespaceSizeGiven()
{
    static const core::Status status(10, 78, "No namespace size given.");
    return status;
}
const core::Status& invalidMultiPathCapabilities()
{
    static const core::Status status(10, 216, "Invalid Namespace multi-path IO capabilities.");
    return status;
}
const core::Status& capacityAboveSize()
{
    static const core::Status status(10, 237, "Cannot create a namespace with a capacity larger than it's size.");
    return status;
}

void putLe(core::Payload& data, std::uint32_t offset, std::uint64_t value, std::uint32_t width)
{
    for (std::uint32_t i = 0; i < width; ++i) {
        data.data()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string hexBytes(const core::Payload& data)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(data.size()) * 2);
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        text += core::strings::toHex(data.data()[i], 2);
    }
    return text;
}

std::string hexNoZeros(unsigned value)
{
    std::ostringstream text;
    text << std::uppercase << std::hex << value;
    return text.str();
}

}  // namespace management_detail

using namespace management_detail;

NamespaceManagement::NamespaceManagement(std::shared_ptr<core::Device> device,
                                         const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes, core::System::create())
{
    if (!this->attributes.contains(coreattrs::NVMeControllerID())) {
        const std::uint16_t controller =
            this->device ? this->device->getAttributes().getUInt16(coreattrs::NVMeControllerID()) : 0;
        this->attributes.setUInt16(coreattrs::NVMeControllerID(), controller);
    }
}

NamespaceManagement::~NamespaceManagement() = default;

core::Status NamespaceManagement::canRun()
{
    DRAVO_FUNCTION_TRACE();
    const core::AttributeCollection& drive = device->getAttributes();
    core::Status status;
    if (drive.getBoolean(coreattrs::RAID())) {
        status = statuses::raidVolumeNotAllowed();
    } else if (drive.getBoolean(coreattrs::RAIDMember())) {
        status = statuses::raidMemberNotAllowed();
    } else if (!drive.getBoolean(coreattrs::Quarnell())) {
        status = statuses::notQuarnellSsd();
    } else if (drive.getBoolean(coreattrs::IsCommandPathNVMeMSFT()) &&
               system->getOSType() != core::System::OS_WINDOWS_PE) {
        // The inbox driver passes namespace commands through only in Windows PE.
        status = statuses::driverNotSupported();
    } else if (!drive.getString(coreattrs::ErrorString()).empty()) {
        status = statuses::disabledLogicalState();
    } else if (!drive.getBoolean(coreattrs::NamespaceManagementSupported())) {
        status = statuses::featureNotSupportedByDrive();
    } else if (attributes.getUInt8(nsattrs::MultiPathIoCapabilities()) != 0 &&
               core::strings::contains(drive.getString(coreattrs::Product()), product_identifiers::products::MordaneRefresh, true)) {
        status = invalidMultiPathCapabilities();
    }
    return status;
}

core::Status NamespaceManagement::createNamespace() { return namespaceManagement(true); }
core::Status NamespaceManagement::deleteNamespace() { return namespaceManagement(false); }
core::Status NamespaceManagement::attachNamespace() { return namespaceAttachment(true); }
core::Status NamespaceManagement::detachNamespace() { return namespaceAttachment(false); }

core::Status NamespaceManagement::namespaceManagement(bool create)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status;
    if (create && !attributes.contains(nsattrs::Size())) {
        status = noNamespaceSizeGiven();
    }
    if (status == core::statuses::success()) {
        status = canRun();
    }
    std::uint32_t nsid = 0;
    if (status == core::statuses::success() && !create) {
        if (!attributes.contains(coreattrs::NamespaceId())) {
            status = statuses::noNamespaceIdGiven();
        } else {
            nsid = attributes.getUInt32(coreattrs::NamespaceId());
        }
    }
    const std::uint64_t size = attributes.getUInt64(nsattrs::Size());
    const bool capacityGiven = attributes.contains(max_address::attributes::Capacity());
    const std::uint64_t capacity = capacityGiven ? attributes.getUInt64(max_address::attributes::Capacity()) : size;
    if (status == core::statuses::success() && capacityGiven && capacity > size) {
        status = capacityAboveSize();
    }
    if (status == core::statuses::success()) {
        // Laid out as Identify Namespace: NSZE, NCAP, FLBAS, DPS, NMIC.
        core::Payload hostData(DATA_BYTES);
        putLe(hostData, 0, size, 8);
        putLe(hostData, 8, capacity, 8);
        hostData.data()[26] = attributes.getUInt8(nsattrs::LBAFormat());
        hostData.data()[29] = attributes.getUInt8(nsattrs::ProtectionInformation());
        hostData.data()[30] = attributes.getUInt8(nsattrs::MultiPathIoCapabilities());
        DRAVO_LOG(info) << "Namespace size: " << size;
        DRAVO_LOG(info) << "Namespace capacity: " << capacity;

        commands::nvme::NamespaceManagement command;
        command.setNamespaceId(nsid);
        command.submissionEntry.cdw10 = create ? SELECT_CREATE : SELECT_DELETE;
        const std::int32_t previousTimeout = device->getTimeout();
        device->setTimeout(MANAGEMENT_TIMEOUT_SECONDS);
        const core::CommandResult result = device->sendCommand(command, hostData);
        device->setTimeout(previousTimeout);
        status = parseNamespaceManagementCompletionEntry(result);

        // The controller names the namespace it created in DW0; the attach that follows on this
        // object must use that one, or the new namespace stays detached.
        const auto* completion = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
        if (create && status == core::statuses::success() && completion != nullptr &&
            completion->completion.size() >= 4) {
            std::uint32_t assigned = 0;
            std::memcpy(&assigned, completion->completion.data(), sizeof assigned);
            if (assigned != 0) {
                DRAVO_LOG(info) << "The controller created namespace " << assigned;
                attributes.setUInt32(coreattrs::NamespaceId(), assigned);
            }
        }
    }
    reportStatus(status);
    return status;
}

core::Status NamespaceManagement::namespaceAttachment(bool attach)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status;
    if (!attributes.contains(coreattrs::NamespaceId())) {
        status = statuses::noNamespaceIdGiven();
    } else if (!attributes.contains(coreattrs::NVMeControllerID())) {
        status = noControllerIdGiven();
    }
    if (status == core::statuses::success()) {
        status = canRun();
    }
    if (status == core::statuses::success()) {
        core::Payload controllers(DATA_BYTES);
        putLe(controllers, 0, 1, 2);
        putLe(controllers, 2, attributes.getUInt16(coreattrs::NVMeControllerID()), 2);
        DRAVO_LOG(debug) << "Controller List structure\n" << hexBytes(controllers);
        commands::nvme::NamespaceAttachment command;
        command.setNamespaceId(attributes.getUInt32(coreattrs::NamespaceId()));
        command.submissionEntry.cdw10 = attach ? SELECT_ATTACH : SELECT_DETACH;
        status = parseNamespaceManagementCompletionEntry(device->sendCommand(command, controllers));
    }
    reportStatus(status);
    DRAVO_LOG(info) << "Status: " << status.toString();
    return status;
}

core::Status NamespaceManagement::parseNamespaceManagementCompletionEntry(const core::CommandResult& result)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = result.getStatus();
    const auto* completion = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    if (completion == nullptr || completion->completion.data() == nullptr || completion->completion.size() < 16) {
        return status;
    }
    const std::uint16_t field =
        static_cast<std::uint16_t>(completion->completion.data()[14] | (completion->completion.data()[15] << 8));
    const auto sct = static_cast<std::uint8_t>((field >> 9) & 0x7);
    const auto sc = static_cast<std::uint8_t>((field >> 1) & 0xFF);
    DRAVO_LOG(debug) << "Status Code Type = 0x " << hexNoZeros(sct);
    DRAVO_LOG(debug) << "Status Code = 0x " << hexNoZeros(sc);
    for (const CompletionRow& row : COMPLETIONS) {
        if (row.sct == sct && row.sc == sc) {
            return core::Status(10, row.code, row.message);
        }
    }
    return status;
}

}  // namespace dravo::features::namespace_management
