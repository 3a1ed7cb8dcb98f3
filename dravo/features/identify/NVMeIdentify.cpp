#include "dravo/features/identify/NVMeIdentify.h"

#include <cstring>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"

namespace dravo::features::identify::nvme {

namespace {

namespace coreattrs = core::attributes;

constexpr std::uint8_t CNS_NAMESPACE = 0x00;
constexpr std::uint8_t CNS_CONTROLLER = 0x01;
constexpr std::uint8_t CNS_ACTIVE_NAMESPACE_LIST = 0x02;
constexpr std::uint8_t CNS_DESCRIPTOR_LIST = 0x03;
constexpr std::uint8_t CNS_ALLOCATED_NAMESPACE_LIST = 0x10;
constexpr std::uint8_t CNS_ALLOCATED_NAMESPACE = 0x11;
constexpr std::uint8_t CNS_NAMESPACE_CONTROLLER_LIST = 0x12;
constexpr std::uint8_t CNS_CONTROLLER_LIST = 0x13;
constexpr std::uint8_t CNS_PRIMARY_CONTROLLER_CAPABILITIES = 0x14;
constexpr std::uint8_t CNS_SECONDARY_CONTROLLER_LIST = 0x15;
constexpr std::uint8_t CNS_UUID_LIST = 0x17;
constexpr std::uint32_t ALL_NAMESPACES = 0xFFFFFFFFu;
constexpr std::uint32_t IDENTIFY_SIZE = 4096;
constexpr std::uint32_t NAMESPACE_LIST_ENTRIES = 1024;
constexpr std::uint32_t TNVMCAP_OFFSET = 280;

bool deviceFlag(const core::Device* device, const core::Attribute& descriptor)
{
    return device != nullptr && device->getAttributeBoolean(descriptor);
}

std::uint64_t littleEndian64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

Identify::Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : IdentifyInterface(std::move(device), attributes)
{
    if (!this->attributes.contains(attributes::ControllerNamespaceStructure())) {
        this->attributes.setUInt8(attributes::ControllerNamespaceStructure(), CNS_NAMESPACE);
    }
    if (!this->attributes.contains(attributes::NamespaceId())) {
        std::uint32_t nsid = this->device ? this->device->getAttributeUInt32(coreattrs::NamespaceId()) : 0;
        if (nsid == 0) {
            nsid = ALL_NAMESPACES;
        }
        const std::uint8_t cns = this->attributes.getUInt8(attributes::ControllerNamespaceStructure());
        // The namespace lists return the ids above the one given: 0 lists them all.
        if (cns == CNS_ACTIVE_NAMESPACE_LIST || cns == CNS_ALLOCATED_NAMESPACE_LIST) {
            nsid = 0;
        }
        this->attributes.setUInt32(attributes::NamespaceId(), nsid);
    }
}

Identify::Identify(std::shared_ptr<core::Device> device) : IdentifyInterface(std::move(device)) {}

Identify::~Identify() = default;

core::Status Identify::canRun()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status refused = core::statuses::commandSetNotSupported();
    if (!device || !device->supportsCommandSet(core::commandset::NVME)) {
        return refused;
    }
    switch (attributes.getUInt8(attributes::ControllerNamespaceStructure())) {
        case CNS_ACTIVE_NAMESPACE_LIST:
            return deviceFlag(device.get(), coreattrs::NVMe1Point2OrGreater()) ? core::statuses::success() : refused;
        case CNS_DESCRIPTOR_LIST:
        case CNS_PRIMARY_CONTROLLER_CAPABILITIES:
        case CNS_SECONDARY_CONTROLLER_LIST:
            return deviceFlag(device.get(), coreattrs::NVMe1Point3OrGreater()) ? core::statuses::success() : refused;
        case CNS_ALLOCATED_NAMESPACE_LIST:
        case CNS_NAMESPACE_CONTROLLER_LIST:
        case CNS_CONTROLLER_LIST:
            return deviceFlag(device.get(), coreattrs::NamespaceManagementSupported()) ? core::statuses::success()
                                                                                       : refused;
        default:
            return core::statuses::success();
    }
}

core::Status Identify::identify()
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = canRun();
    if (status != core::statuses::success()) {
        return status;
    }
    commands::nvme::Identify command;

    // With namespace management a namespace may be allocated but not attached; CNS 11h reads
    // it either way, where 00h would answer zeros. The inbox driver only carries 00h and 01h.
    const std::uint32_t nsid = attributes.getUInt32(attributes::NamespaceId());
    if (attributes.getUInt8(attributes::ControllerNamespaceStructure()) == CNS_NAMESPACE &&
        device->getAttributeBoolean(coreattrs::NamespaceManagementSupported()) && nsid != ALL_NAMESPACES &&
        !device->getAttributeBoolean(coreattrs::IsCommandPathNVMeMSFT())) {
        attributes.setUInt8(attributes::ControllerNamespaceStructure(), CNS_ALLOCATED_NAMESPACE);
    }
    const std::uint8_t cns = attributes.getUInt8(attributes::ControllerNamespaceStructure());
    DRAVO_LOG(info) << "CNS = " << static_cast<unsigned>(cns);
    DRAVO_LOG(info) << "NSID = " << nsid;

    command.setNamespaceId(nsid);
    command.setCNS(cns);
    core::CommandResult result = device->sendCommand(command);
    identifyData = result.getOutputPayload();
    return result.getStatus();
}

std::unique_ptr<core::xml::XmlObject> Identify::toXmlObject()
{
    static const core::AttributeCollection NO_ATTRIBUTES;
    const core::AttributeCollection& deviceAttributes = device ? device->getAttributes() : NO_ATTRIBUTES;
    // The lists carry no title of their own; theirs is set here, also on an empty or short list.
    auto titled = [](std::unique_ptr<core::xml::XmlObject> list, const char* title) {
        list->attribute(core::xml::NAME) = title;
        list->attribute(core::xml::KEY) = title;
        return list;
    };
    switch (attributes.getUInt8(attributes::ControllerNamespaceStructure())) {
        case CNS_NAMESPACE:
        case CNS_ALLOCATED_NAMESPACE: return identifyNamespace::toXmlObject(identifyData, deviceAttributes);
        case CNS_CONTROLLER: return identifyController::toXmlObject(identifyData, deviceAttributes);
        case CNS_ACTIVE_NAMESPACE_LIST:
            return titled(namespaceList::toXmlObject(identifyData), "Attached Namespace IDs");
        case CNS_DESCRIPTOR_LIST: return namespaceIdentification::toXmlObject(identifyData);
        case CNS_ALLOCATED_NAMESPACE_LIST:
            return titled(namespaceList::toXmlObject(identifyData), "Allocated Namespace IDs");
        case CNS_NAMESPACE_CONTROLLER_LIST:
            return titled(controllerList::toXmlObject(identifyData), "Attached Controllers");
        case CNS_CONTROLLER_LIST: return titled(controllerList::toXmlObject(identifyData), "All Controllers");
        case CNS_PRIMARY_CONTROLLER_CAPABILITIES: return primaryControllerCapabilities::toXmlObject(identifyData);
        case CNS_SECONDARY_CONTROLLER_LIST: return secondaryControllerList::toXmlObject(identifyData);
        case CNS_UUID_LIST: return UUIDList::toXmlObject(identifyData);
        default: return core::xml::createObject();
    }
}

core::Status getActiveNamespacesList(const std::shared_ptr<core::Device>& device, std::vector<std::uint32_t>& list)
{
    DRAVO_FUNCTION_TRACE();
    Identify feature(device);
    DRAVO_LOG(info) << "Sending the identify command to get the namespace list.";
    // The allocated list, not the attached one (02h): a namespace detached from this controller
    // still takes capacity.
    feature.attributes.setUInt8(attributes::ControllerNamespaceStructure(), CNS_ALLOCATED_NAMESPACE_LIST);
    feature.attributes.setUInt32(attributes::NamespaceId(), 0);
    const core::Status status = feature.identify();
    DRAVO_LOG(debug) << "Identify status : " << status.message;
    if (status != core::statuses::success()) {
        return status;
    }
    std::vector<std::uint32_t> found;
    const core::Payload& data = feature.getIdentifyData();
    if (data.data() != nullptr && data.size() >= IDENTIFY_SIZE) {
        for (std::uint32_t i = 0; i < NAMESPACE_LIST_ENTRIES; ++i) {
            std::uint32_t id = 0;
            std::memcpy(&id, data.data() + 4 * i, sizeof id);
            if (id == 0) {
                break;
            }
            found.push_back(id);
        }
    }
    list = std::move(found);
    return status;
}

core::Status readNamespaceTotalNVMCapacity(const std::shared_ptr<core::Device>& device, core::uint128& capacity)
{
    DRAVO_FUNCTION_TRACE();
    Identify feature(device);
    DRAVO_LOG(info) << "Sending the identify command to get the total NVM capacity.";
    feature.attributes.setUInt8(attributes::ControllerNamespaceStructure(), CNS_CONTROLLER);
    feature.attributes.setUInt32(attributes::NamespaceId(), 0);
    const core::Status status = feature.identify();
    DRAVO_LOG(debug) << "Identify status : " << status.message;
    if (status != core::statuses::success()) {
        return status;
    }
    core::uint128 value = 0;
    const core::Payload& data = feature.getIdentifyData();
    if (data.data() != nullptr && data.size() >= IDENTIFY_SIZE &&
        device->getAttributeBoolean(coreattrs::NVMe1Point2OrGreater())) {
        value = (static_cast<core::uint128>(littleEndian64(data.data() + TNVMCAP_OFFSET + 8)) << 64) |
                littleEndian64(data.data() + TNVMCAP_OFFSET);
    }
    capacity = value;
    return status;
}

}  // namespace dravo::features::identify::nvme
