#include "dravo/features/nvme_get_log/NVMeGetLog.h"

#include <filesystem>
#include <limits>
#include <map>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/ProtocolResult.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::nvme_get_log {

namespace {

namespace coreattrs = core::attributes;

constexpr std::uint8_t FIRST_VENDOR_LOG_ID = 0xC0;
constexpr std::uint32_t ALL_NAMESPACES = 0xFFFFFFFFu;
constexpr std::uint8_t NO_UUID_INDEX = 255;

// Built for Windows, the reserved names, either slash and the NT namespace name devices as well.
bool isDeviceNamespace(const std::string& path)
{
    return core::strings::startsWith(path, "\\\\.\\") || core::strings::startsWith(path, "\\\\?\\") ||
           path == "/dev" || core::strings::startsWith(path, "/dev/") ||
           core::files::namesWindowsDevice(path);
}

}  // namespace

NVMeGetLog::NVMeGetLog(const std::shared_ptr<core::Device>& device, std::uint8_t logId, std::uint32_t numDwords,
                       const std::string& pageName, const core::AttributeCollection& attributes)
    : Feature(device), uuidSelector(device)
{
    for (const auto& entry : attributes) {
        this->attributes.add(entry.second);
    }
    if (!pageName.empty()) {
        this->attributes.setString(nvme_get_log::attributes::LogName(), pageName);
    }
    if (numDwords != 0) {
        this->attributes.setUInt32(nvme_get_log::attributes::NumDWORDs(), numDwords);
    }
    this->attributes.setUInt8(nvme_get_log::attributes::LogId(), logId);
    std::uint32_t nsid = ALL_NAMESPACES;
    if (this->attributes.getBoolean(nvme_get_log::attributes::NamespaceSpecific())) {
        nsid = device ? device->getAttributeUInt32(coreattrs::NamespaceId()) : 0;
    }
    this->attributes.setUInt32(coreattrs::NamespaceId(), nsid);
    if (logId < FIRST_VENDOR_LOG_ID) {
        uuidSelector.uuids.push_back(zeroUUID);
    }
}

NVMeGetLog::~NVMeGetLog() = default;

core::Status NVMeGetLog::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status status;
    const bool uuidSupported = device && device->getAttributeBoolean(coreattrs::UUIDSupported());
    const bool fromFile = attributes.contains(nvme_get_log::attributes::file());
    if (uuidSupported && !attributes.contains(nvme_get_log::attributes::UUIDIndex()) && !fromFile) {
        const std::map<UUID, std::uint8_t> indexes = uuidSelector.readUUIDIndexes();
        std::uint8_t index = NO_UUID_INDEX;
        for (const UUID& uuid : uuidSelector.uuids) {
            if (auto found = indexes.find(uuid); found != indexes.end()) {
                index = found->second;
                break;
            }
        }
        attributes.setUInt8(nvme_get_log::attributes::UUIDIndex(), index);
    }

    if (!device || !device->getAttributeBoolean(coreattrs::Quarnell())) {
        status = statuses::notQuarnellSsd();
    } else if (!device->supportsCommandSet(core::commandset::NVME)) {
        status = core::statuses::commandSetNotSupported();
    } else if (!uuidSupported && attributes.contains(nvme_get_log::attributes::UUIDIndex())) {
        status = statuses::invalidLogId();
    } else if (uuidSupported && !fromFile &&
               !uuidSelector.isUUIDIndexValid(attributes.get(nvme_get_log::attributes::UUIDIndex()))) {
        status = statuses::invalidLogId();
    }
    reportStatus(status);
    return status;
}

core::Status NVMeGetLog::sendCommand()
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = canRun();
    if (status != core::statuses::success()) {
        reportStatus(status);
        return status;
    }
    const std::uint32_t numDwords = attributes.getUInt32(nvme_get_log::attributes::NumDWORDs());
    const std::uint64_t length = (static_cast<std::uint64_t>(numDwords) + 1) * 4;
    // The drivers' transfer lengths are 32 bits: a longer read would go out cut short.
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        DRAVO_LOG(error) << "A log page of " << length << " bytes cannot be transferred.";
        status = core::statuses::invalidArguments();
        reportStatus(status);
        return status;
    }
    const std::uint64_t offset = attributes.getUInt64(nvme_get_log::attributes::LogPageOffset());
    commands::nvme::GetLogPage command;
    command.setNamespaceId(attributes.getUInt32(coreattrs::NamespaceId()));
    commands::nvme::SubmissionQueueEntry& entry = command.submissionEntry;
    entry.cdw10 = attributes.getUInt8(nvme_get_log::attributes::LogId()) |
                  (static_cast<std::uint32_t>(attributes.getUInt8(nvme_get_log::attributes::LogSpecificField()) & 0x7F)
                   << 8) |
                  (attributes.getBoolean(nvme_get_log::attributes::RetainAsynchronousEvent()) ? 1u << 15 : 0u) |
                  ((numDwords & 0xFFFFu) << 16);
    entry.cdw11 = (numDwords >> 16) |
                  (static_cast<std::uint32_t>(attributes.getUInt16(nvme_get_log::attributes::LogSpecificId())) << 16);
    entry.cdw12 = static_cast<std::uint32_t>(offset);
    entry.cdw13 = static_cast<std::uint32_t>(offset >> 32);
    entry.cdw14 = attributes.getUInt8(nvme_get_log::attributes::UUIDIndex()) & 0x7Fu;
    command.transferBytes = length;

    core::CommandResult result = device->sendCommand(command, core::Payload());
    status = result.getStatus();
    if (status == core::statuses::success()) {
        const core::Payload& answer = result.getOutputPayload();
        if (answer.size() < length) {
            // The zeros behind a short transfer would read as page content.
            DRAVO_LOG(error) << "The log page returned " << answer.size() << " bytes instead of " << length;
            status = core::statuses::shortIoData();
        } else {
            payload = answer;
            DRAVO_LOG(info) << "Returned Payload of size: " << payload.size();
        }
    } else if (status == core::statuses::nvmeCommandProblem() && result.protocolResult) {
        status = result.protocolResult->getStatus();
    }
    reportStatus(status);
    return status;
}

core::Payload& NVMeGetLog::getPayload() { return payload; }

std::unique_ptr<core::xml::XmlObject> NVMeGetLog::toXmlObject()
{
    auto object = core::xml::createObject();
    if (payload.size() != 0) {
        object->attribute("name") = "NVMeGetLog";
        object->attribute("key") = "NVMeGetLog";
        object->properties.push_back(core::xml::convert::payloadToXml(payload));
    }
    return object;
}

core::Status NVMeGetLog::writeToFile(const std::string& path)
{
    DRAVO_FUNCTION_TRACE();
    std::error_code error;
    const auto kind = std::filesystem::status(core::files::nativePath(path), error).type();
    // A log written to a device or a pipe would land on whatever is behind it.
    const bool refused = isDeviceNamespace(path) ||
                         (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::none &&
                          kind != std::filesystem::file_type::regular);
    if (refused) {
        DRAVO_LOG(error) << "Refusing to write a log page to " << path << ": not a plain file.";
        return statuses::failedToWriteFile();
    }
    if (!core::files::writeFile(path, payload)) {
        return statuses::failedToWriteFile();
    }
    return core::statuses::success();
}

}  // namespace dravo::features::nvme_get_log
