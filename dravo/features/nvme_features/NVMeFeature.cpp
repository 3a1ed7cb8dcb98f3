#include "dravo/features/nvme_features/NVMeFeature.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/FeatureSupport.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::features::nvme_features {

namespace {

namespace products = product_identifiers::products;

constexpr std::uint8_t kVendorAdminGet = 0xEE;
constexpr std::uint8_t kVendorAdminSet = 0xED;
constexpr std::uint32_t kVendorAdminBytes = 4096;

const std::map<std::uint8_t, std::string>& featureNames()
{
    static const std::map<std::uint8_t, std::string> names = {
        {0x01, "Arbitration"},
        {0x02, "Power Management"},
        {0x03, "LBA Range Type"},
        {0x04, "Temperature Threshold"},
        {0x05, "Error Recovery"},
        {0x06, "Volatile Write Cache"},
        {0x07, "Number of Queues"},
        {0x08, "Interrupt Coalescing"},
        {0x09, "Interrupt Vector Config"},
        {0x0A, "Write Atomicity"},
        {0x0B, "Event Configuration"},
        {0xC1, "Max LBA"},
        {0xC2, "Native Max LBA"},
        {0xC6, "Power Governor"},
        {0xC8, "SM Bus Address"},
        {0xCB, "Dynamic MMIO"},
        {0xD9, "Disable Thermal Throttle"},
        {0xE2, "Latency Tracking"},
    };
    return names;
}

// The maker's debug command pair stands in for Get/Set Features of these ids on one product
// behind the inbox driver, which passes vendor admin opcodes through but not vendor features.
bool usesVendorAdmin(const core::Device& device, std::uint8_t featureId, std::uint8_t vendorId)
{
    return featureId == vendorId && device.getAttributeBoolean(core::attributes::IsCommandPathNVMeMSFT()) &&
           core::strings::contains(device.getAttributeString(core::attributes::Product()), products::MordaneRefresh,
                                   true);
}

}  // namespace

NVMeFeature::NVMeFeature(std::shared_ptr<core::Device> device, std::uint8_t featureId, std::uint32_t dword11)
    : Feature(std::move(device))
{
    attributes.setUInt8(attributes::FeatureId(), featureId);
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setUInt32(attributes::DWORD11(), dword11);
    attributes.setUInt16(attributes::NumDWORDs(), 0);
    attributes.setUInt16(attributes::TransferBytes(), 0);
}

NVMeFeature::NVMeFeature(NamespaceScoped, std::shared_ptr<core::Device> device, std::uint8_t featureId,
                         std::uint32_t dword11)
    : NVMeFeature(std::move(device), featureId, dword11)
{
    attributes.setUInt32(core::attributes::NamespaceId(),
                         this->device->getAttributeUInt32(core::attributes::NamespaceId()));
}

NVMeFeature::~NVMeFeature() = default;

std::string NVMeFeature::getFeatureName()
{
    const auto& names = featureNames();
    auto found = names.find(attributes.getUInt8(attributes::FeatureId()));
    return found == names.end() ? "NVMe Features" : found->second;
}

core::Status NVMeFeature::record(const core::Status& result)
{
    reportStatus(result);
    return result;
}

core::Status NVMeFeature::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (!device->supportsCommandSet(core::commandset::NVME)) {
        result = core::statuses::commandSetNotSupported();
    }
    record(result);
    logStatus(result, false);
    return result;
}

std::unique_ptr<commands::nvme::Command> NVMeFeature::buildGetFeatures(core::Status& refusal) const
{
    refusal = core::statuses::success();
    const std::uint8_t featureId = attributes.getUInt8(attributes::FeatureId());
    const std::uint32_t nsid = attributes.getUInt32(core::attributes::NamespaceId());
    const std::uint32_t dword11 = attributes.getUInt32(attributes::DWORD11());
    std::unique_ptr<commands::nvme::Command> command;
    if (usesVendorAdmin(*device, featureId, kVendorAdminGet)) {
        auto admin = std::make_unique<commands::nvme::AdminCommand>();
        admin->submissionEntry.cdw0 = featureId;
        admin->dataIn = true;
        admin->transferBytes = kVendorAdminBytes;
        command = std::move(admin);
    } else {
        command = std::make_unique<commands::nvme::GetFeatures>();
        command->submissionEntry.cdw10 =
            featureId | (static_cast<std::uint32_t>(attributes.getUInt8(attributes::Select()) & 0x7) << 8);
        command->submissionEntry.cdw14 = attributes.getUInt8(attributes::UUIDIndex()) & 0x7F;
        command->transferBytes = attributes.getUInt32(attributes::TransferBytes());
    }
    command->submissionEntry.nsid = nsid;
    command->submissionEntry.cdw11 = dword11;
    return command;
}

std::unique_ptr<commands::nvme::Command> NVMeFeature::buildSetFeatures(core::Status& refusal,
                                                                      core::Payload& data) const
{
    refusal = core::statuses::success();
    const std::uint8_t featureId = attributes.getUInt8(attributes::FeatureId());
    std::unique_ptr<commands::nvme::Command> command;
    std::uint64_t announced = 0;
    if (usesVendorAdmin(*device, featureId, kVendorAdminSet)) {
        auto admin = std::make_unique<commands::nvme::AdminCommand>();
        admin->submissionEntry.cdw0 = featureId;
        admin->dataOut = true;
        announced = kVendorAdminBytes;
        command = std::move(admin);
    } else {
        command = std::make_unique<commands::nvme::SetFeatures>();
        command->submissionEntry.cdw10 =
            featureId | (attributes.getBoolean(attributes::Save()) ? 0x80000000u : 0u);
        command->submissionEntry.cdw14 = attributes.getUInt8(attributes::UUIDIndex()) & 0x7F;
        announced = attributes.getUInt32(attributes::TransferBytes());
        // Cutting the length to 16 bits would send a different amount of data than was given.
        if (announced > MAX_SET_FEATURES_BYTES) {
            DRAVO_LOG(error) << "Feature data of " << announced << " bytes does not fit a Set Features request.";
            refusal = core::statuses::invalidArguments();
            return nullptr;
        }
    }
    command->submissionEntry.nsid = attributes.getUInt32(core::attributes::NamespaceId());
    command->submissionEntry.cdw11 = attributes.getUInt32(attributes::DWORD11());
    command->submissionEntry.cdw12 = attributes.getUInt32(attributes::DWORD12());
    command->submissionEntry.cdw13 = attributes.getUInt32(attributes::DWORD13());
    command->transferBytes = announced;
    // Exactly the announced length goes out: a shorter buffer is zero-filled rather than letting
    // the path read past it or send less than the command says.
    data = core::Payload();
    if (announced > 0) {
        data = core::Payload(static_cast<std::uint32_t>(announced));
        if (dataBuffer.size() > 0) {
            std::memcpy(data.data(), dataBuffer.data(), std::min<std::uint64_t>(announced, dataBuffer.size()));
        }
    }
    return command;
}

core::Status NVMeFeature::send(bool get)
{
    core::Status result = canRun();
    if (result != core::statuses::success()) return record(result);
    core::Payload data;
    std::unique_ptr<commands::nvme::Command> command = get ? buildGetFeatures(result) : buildSetFeatures(result, data);
    if (!command) return record(result);

    core::CommandResult answer = get ? device->sendCommand(*command) : device->sendCommand(*command, data);
    result = answer.getStatus();
    const auto* protocol = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(answer.protocolResult.get());
    if (result == core::statuses::success()) {
        if (get) {
            dataBuffer = answer.getOutputPayload();
            if (protocol != nullptr) {
                completion = protocol->completion;
            } else {
                result = core::Status(48, "No protocol result data was returned from the driver.");
            }
        }
    } else if (result == core::statuses::nvmeCommandProblem() && answer.protocolResult) {
        result = answer.protocolResult->getStatus();
    }
    return record(result);
}

core::Status NVMeFeature::sendGetFeature()
{
    DRAVO_FUNCTION_TRACE();
    return send(true);
}

core::Status NVMeFeature::sendSetFeature()
{
    DRAVO_FUNCTION_TRACE();
    return send(false);
}

std::uint32_t NVMeFeature::completionDword0() const
{
    std::uint32_t dword0 = 0;
    if (completion.size() >= 4) std::memcpy(&dword0, completion.data(), sizeof dword0);
    return dword0;
}

void NVMeFeature::addDword0(core::AttributeCollection& properties) const
{
    properties.setString(attributes::DWORD0(), "0x" + core::strings::toHex(completionDword0(), 0));
}

// Shared by the seven decoders: nothing without a completion, then the optional raw dword and
// the class's fields.
core::Status NVMeFeature::decodeDword0(core::AttributeCollection& properties, std::span<const support::DwordField> fields,
                                       bool withDword0) const
{
    if (completion.size() == 0) return statuses::failedToRetrieveData();
    if (withDword0) addDword0(properties);
    support::addDwordFields(properties, completionDword0(), fields);
    return core::statuses::success();
}

core::Status NVMeFeature::getProperties(core::AttributeCollection& properties)
{
    core::Status result;
    if (completion.size() >= 4) {
        addDword0(properties);
    } else {
        result = statuses::failedToRetrieveData();
    }
    if (attributes.getUInt32(attributes::TransferBytes()) != 0) {
        properties.setString(attributes::DataBuffer(), "0x" + core::strings::bytesToHex(dataBuffer));
    }
    return result;
}

core::Status NVMeFeature::toXmlObject(std::unique_ptr<core::xml::XmlObject>& out)
{
    core::AttributeCollection properties;
    core::Status result = getProperties(properties);
    if (result == core::statuses::success()) {
        auto object = core::xml::convert::attributesToXml(properties);
        object->attribute("name") = getFeatureName();
        out = std::move(object);
    }
    return result;
}

core::Status NVMeFeature::setProperty(const core::Attribute&)
{
    return statuses::featureNotSupported();
}

void NVMeFeature::setDataBuffer(const core::Payload& data)
{
    attributes.setUInt32(attributes::TransferBytes(), data.size());
    dataBuffer = data;
}

}  // namespace dravo::features::nvme_features
