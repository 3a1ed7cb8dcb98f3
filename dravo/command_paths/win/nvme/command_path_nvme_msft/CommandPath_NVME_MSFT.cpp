/*
 * Translates NVMe commands into the storage control requests that the Windows inbox NVMe driver
 * accepts. sendCommand puts the command and payload into a result, chooses a sender by command
 * name, opcode or feature, and that sender fills a request buffer and hands it to
 * sendDeviceIoControl. The result is the shared carrier: senders read their input from it and
 * report failure through its status, which must be checked after each step that can set it.
 * Requests aimed at one namespace may first open a device specific connection, which
 * sendDeviceIoControl prefers and drops after a single use. Only the query and protocol command
 * routes build an NVMe completion entry; the others report just the outcome of the system call.
 */
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>
#include <optional>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/win/kernel.h"
#include "platform/win/storage_nvme.h"

namespace dravo::command_paths::nvme::msft {

namespace {

// The data of a query follows the 8-byte query head and the 40-byte protocol block; the driver
// answers with a descriptor of the same size over it.
constexpr std::uint32_t QUERY_DATA_OFFSET = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) +
                                            sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
// The answer's descriptor is laid over the query, so both heads must end at the same byte: 8 + 40
// = 48. A layout that differs stops the build instead of shifting the data.
static_assert(QUERY_DATA_OFFSET == sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) && QUERY_DATA_OFFSET == 48);
// Four spare bytes after the data: the driver's descriptor may round the area up to a dword.
constexpr std::uint32_t QUERY_SPARE = 4;
// A Get Features that names no length still returns a feature data structure of up to a page.
constexpr std::uint32_t DEFAULT_FEATURE_AREA = 4096;

// The protocol command's fixed part (80 bytes), then the 64-byte submission entry, then data.
constexpr std::uint32_t PROTOCOL_COMMAND_OFFSET = offsetof(STORAGE_PROTOCOL_COMMAND, Command);
constexpr std::uint32_t PROTOCOL_DATA_OFFSET = PROTOCOL_COMMAND_OFFSET + STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
// Both the submission entry and the data are placed by these offsets: 80 + 64 = 144.
static_assert(PROTOCOL_COMMAND_OFFSET == 80 && PROTOCOL_DATA_OFFSET == 144);

constexpr std::uint32_t SET_DATA_OFFSET =
    offsetof(STORAGE_PROPERTY_SET, AdditionalParameters) + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT);
// The 8-byte head of the property set and the 64-byte extended protocol block give 72.
static_assert(SET_DATA_OFFSET == 72);
// Must stay a power of two, because the rounding of the set area uses it as a bit mask.
constexpr std::uint32_t SET_DATA_GRANULE = 4096;

// The image follows the fixed part at 32; the structure's size of 40 keeps 8 spare bytes after it.
constexpr std::uint32_t DOWNLOAD_IMAGE_OFFSET = offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, ImageBuffer);
constexpr std::uint32_t DOWNLOAD_HEAD = sizeof(STORAGE_HW_FIRMWARE_DOWNLOAD);

constexpr std::uint8_t TEMPERATURE_THRESHOLD_FEATURE = 0x04;
constexpr std::uint8_t COMMIT_ACTION_ACTIVATE_EXISTING = 2;
// Whole degrees only; the driver's threshold field takes an integer.
constexpr std::uint32_t KELVIN_AT_ZERO_CELSIUS = 273;

// The unchecked cast relies on sendCommand, which has verified the class and stored the command
// before it calls a sender. The reference points into the result, so the result's command must not
// be replaced while it is in use.
const commands::nvme::Command& commandOf(const core::CommandResult& result)
{
    return static_cast<const commands::nvme::Command&>(*result.command);
}

std::uint8_t opcodeOf(const commands::nvme::Command& command)
{
    // Command dword 0 also carries flags and the command identifier above the opcode: 0x00010006
    // yields opcode 06h.
    return static_cast<std::uint8_t>(command.submissionEntry.cdw0 & 0xFF);
}

// A namespace identifier of 0 or FFFFFFFFh means the whole controller.
bool namesOneNamespace(const commands::nvme::Command& command)
{
    return command.submissionEntry.nsid != 0 && command.submissionEntry.nsid != 0xFFFFFFFFu;
}

// The text is used for logging only, so a new control code works without an entry here but is
// logged as unknown.
const char* controlCodeName(DWORD controlCode)
{
    switch (controlCode) {
        case IOCTL_STORAGE_QUERY_PROPERTY: return "IOCTL_STORAGE_QUERY_PROPERTY";
        case IOCTL_STORAGE_PROTOCOL_COMMAND: return "IOCTL_STORAGE_PROTOCOL_COMMAND";
        case IOCTL_STORAGE_FIRMWARE_DOWNLOAD: return "IOCTL_STORAGE_FIRMWARE_DOWNLOAD";
        case IOCTL_STORAGE_FIRMWARE_ACTIVATE: return "IOCTL_STORAGE_FIRMWARE_ACTIVATE";
        case IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD: return "IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD";
        case IOCTL_STORAGE_SET_PROPERTY: return "IOCTL_STORAGE_SET_PROPERTY";
        default: return "Unknown Control Code";
    }
}

// Unlike the control code names, this text also reaches the caller, as part of the status message
// for a failed protocol command.
const char* returnStatusName(DWORD returnStatus)
{
    switch (returnStatus) {
        case STORAGE_PROTOCOL_STATUS_PENDING: return "_STORAGE_PROTOCOL_STATUS_PENDING";
        case STORAGE_PROTOCOL_STATUS_SUCCESS: return "_STORAGE_PROTOCOL_STATUS_SUCCESS";
        case STORAGE_PROTOCOL_STATUS_ERROR: return "_STORAGE_PROTOCOL_STATUS_ERROR";
        case STORAGE_PROTOCOL_STATUS_INVALID_REQUEST: return "_STORAGE_PROTOCOL_STATUS_INVALID_REQUEST";
        case STORAGE_PROTOCOL_STATUS_NO_DEVICE: return "_STORAGE_PROTOCOL_STATUS_NO_DEVICE";
        case STORAGE_PROTOCOL_STATUS_BUSY: return "_STORAGE_PROTOCOL_STATUS_BUSY";
        case STORAGE_PROTOCOL_STATUS_DATA_OVERRUN: return "_STORAGE_PROTOCOL_STATUS_DATA_OVERRUN";
        case STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES: return "_STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES";
        case STORAGE_PROTOCOL_STATUS_THROTTLED_REQUEST: return "_STORAGE_PROTOCOL_STATUS_THROTTLED_REQUEST";
        case STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED: return "_STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED";
        default: return "Unknown value";
    }
}

// The zero-filled request of head + data bytes, or nothing (logged) when that does not fit the
// 32-bit sizes of a request or cannot be allocated.
std::optional<core::Payload> requestBuffer(std::uint32_t head, std::uint32_t data)
{
    // Comparing against the remaining room avoids adding first: 144 + 0xFFFFFF80 would wrap to 16
    // and pass as a tiny request.
    if (data > 0xFFFFFFFFu - head) {
        DRAVO_LOG(error) << "A request of " << head << " + " << data << " bytes does not fit 32 bits.";
        return std::nullopt;
    }
    core::Payload buffer(head + data);
    // A null pointer can be read as a failed allocation here because each caller passes a nonzero
    // head, so the requested size is never 0.
    if (buffer.data() == nullptr) {
        DRAVO_LOG(error) << "No buffer of " << head + data << " bytes for the request.";
        return std::nullopt;
    }
    return buffer;
}

// The transfer length, or the refusal of one that does not fit 32 bits.
std::optional<std::uint32_t> checkedLength(const commands::nvme::Command& command,
                                           const core::AttributeCollection& deviceAttributes,
                                           core::CommandResult& result)
{
    // On refusal the status is already set, so callers only have to return when they get no value.
    // A length of 0 is a valid answer and differs from no value.
    auto length = support::nvmeTransferLength(command, deviceAttributes);
    if (!length) {
        result.setStatus(core::statuses::invalidArguments());
    }
    return length;
}

// Bytes [offset, offset + min(returned - offset, limit)) of the answer; nothing when the driver
// reported no more than the head, so a short or oversized count never reads past the buffer.
core::Payload returnedData(const core::Payload& request, std::uint32_t returned, std::uint32_t offset,
                           std::uint32_t limit)
{
    // For a query with 512 data bytes the request has 48 + 4 + 512 = 564 bytes. If the driver
    // reports all 564, 516 remain after the offset and the limit cuts them to 512, so the spare
    // bytes never reach the caller. A report of 48 or less gives an empty payload.
    if (returned <= offset) {
        return core::Payload();
    }
    std::uint32_t count = returned - offset;
    if (count > limit) {
        count = limit;
    }
    // The subtraction needs a request at least as long as the offset, which holds because both
    // callers pass the offset of a head they have allocated in full.
    if (count > request.size() - offset) {
        count = request.size() - offset;
    }
    return core::Payload(request.data() + offset, count);
}

// Rebuilds a 16-byte completion entry from the two pieces the driver hands back: dword 0 at the
// front and the status field in the last two bytes, at 14. The bytes between them carry nothing
// from the driver.
protocol_results::nvme::ProtocolResult completionOf(DWORD dword0, std::uint16_t statusField)
{
    protocol_results::nvme::ProtocolResult protocolResult;
    protocolResult.completion = core::Payload(16);
    std::memcpy(protocolResult.completion.data(), &dword0, sizeof dword0);
    std::memcpy(protocolResult.completion.data() + 14, &statusField, sizeof statusField);
    return protocolResult;
}

void storeProtocolResult(core::CommandResult& result, const protocol_results::nvme::ProtocolResult& protocolResult)
{
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();
}

}  // namespace

const std::string CommandPath::NAME = names::NVME_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : core::CommandPath(std::move(connection), NAME)
{
    // Set in the body because the member belongs to the base class and cannot appear in this
    // constructor's initializer list.
    timeout = TIMEOUT_NS;
}

CommandPath::~CommandPath() = default;

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    // The constructor has just set the default timeout, so copying the state has to come after
    // construction.
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    // This class copies nothing beyond what the base copies.
    core::CommandPath::copyFrom(other);
}

std::uint32_t CommandPath::getDataLength(const commands::nvme::Command& command,
                                         const core::AttributeCollection& deviceAttributes)
{
    // A refused length becomes 0 here and cannot be told apart from a command without data. The
    // senders use checkedLength instead, which keeps the two cases separate.
    return support::nvmeTransferLength(command, deviceAttributes).value_or(0);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    const auto* nvme = dynamic_cast<const commands::nvme::Command*>(&command);
    // The command set and the class must both match, since the senders later cast the stored
    // command without checking.
    if (command.getCommandSet() != core::commandset::NVME || nvme == nullptr) {
        DRAVO_LOG(error) << "A non-NVMe command was sent down " << name;
        result.setStatus(core::statuses::onlyNVMeCommandsSupported());
        return result;
    }
    // Command and payload must be in the result before the dispatch below, because the senders
    // take neither as a parameter.
    result.setCommand(command);
    result.inputPayload = payload;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();

    const std::string commandName = command.getName();
    const std::uint8_t opcode = opcodeOf(*nvme);
    // Vendor opcodes start at C0h in the admin set but at 80h in the I/O set. Opcode 85h therefore
    // counts as vendor specific for an I/O command and not for an admin one. The class check also
    // admits a VendorSpecific command whose opcode lies below those limits.
    const bool vendorSpecific = dynamic_cast<const commands::nvme::VendorSpecific*>(nvme) != nullptr ||
                                (nvme->admin && opcode >= 0xC0) || (!nvme->admin && opcode >= 0x80);
    // These names are tested before the vendor check, so they go out as queries whatever their
    // opcode.
    if (commandName == "Identify" || commandName == "GetLogPage" || commandName == "GetFeatures") {
        DRAVO_LOG(debug) << "Attempting to send command via IOCTL_STORAGE_QUERY_PROPERTY";
        sendIoctlStorageQueryPropertyCommand(deviceAttributes, result);
    } else if (vendorSpecific || commandName == "FormatNVM" || commandName == "Sanitize" ||
               commandName == "NamespaceManagement" || commandName == "NamespaceAttachment" ||
               commandName == "DeviceSelfTest") {
        DRAVO_LOG(debug) << "Attempting to send command via IOCTL_STORAGE_PROTOCOL_COMMAND";
        sendIoctlStorageProtocolCommand(deviceAttributes, result);
    } else if (commandName == "FirmwareImageDownload") {
        sendFirmwareDownload(deviceAttributes, result);
    } else if (commandName == "FirmwareActivate") {
        sendFirmwareActivate(result);
    } else if (commandName == "SetFeatures" &&
               (nvme->submissionEntry.cdw10 & 0xFF) == TEMPERATURE_THRESHOLD_FEATURE) {
        // This case must come before the general SetFeatures branch, which would match as well.
        // Only the low byte of dword 10 names the feature, so 0x80000004, with the save bit set,
        // also arrives here.
        sendTemperatureThreshold(result);
    } else if (commandName == "SetFeatures") {
        sendIoctlStorageSetPropertyCommand(deviceAttributes, result);
    } else {
        DRAVO_LOG(error) << "The sent command is not supported by the MSFT NVMe driver";
        // Commands outside the list are refused without any call to the driver.
        result.setStatus(core::statuses::msftDriverUnsupported());
    }
    return result;
}

// Runs one synchronous request whose buffer is both input and output, so the driver's answer
// replaces the request. The return value is the byte count reported by the driver; failure shows
// only in the result's status, which is left untouched on success. Callers that read the answer
// must check that status first.
std::uint32_t CommandPath::sendDeviceIoControl(DWORD controlCode, core::CommandResult& result, core::Payload& request)
{
    DRAVO_LOG(debug) << "About to call DeviceIoControl (" << controlCodeName(controlCode) << ")";
    result.startTime = support::now();
    // A connection opened for one namespace takes precedence over the shared one. The plain
    // pointer does not keep its target alive, so it must not be used after the reset below.
    const core::Connection* target = deviceSpecificConnection ? deviceSpecificConnection.get() : connection.get();
    const auto* pathConnection = dynamic_cast<const connections::path::Connection*>(target);
    DRAVO_LOG(info) << "Sending DeviceIoControl with: " << (pathConnection ? pathConnection->getPath() : "");

    DWORD returned = 0;
    SetLastError(0);
    const BOOL ok = DeviceIoControl(support::handleOf(target), controlCode, request.data(), request.size(),
                                    request.data(), request.size(), &returned, nullptr);
    // The error is saved before the connection is released and before anything is logged, since
    // either may change the thread's last error.
    const DWORD error = ok ? 0 : GetLastError();
    // The connection served this one request; the next goes on the shared connection again.
    deviceSpecificConnection.reset();
    support::stampEnd(result);

    if (ok) {
        DRAVO_LOG(debug) << "IOCTL did not return an OS error. The IOCTL returned " << returned << " bytes of data.";
    } else {
        core::Status status = support::windowsError(error);
        DRAVO_LOG(error) << "IOCTL failed via OS error: " << error << " = " << status.message;
        // The status becomes the OS error and the output is emptied, so a caller cannot mistake
        // leftover request bytes for an answer.
        result.setStatus(status);
        result.outputPayload = core::Payload();
    }
    return returned;
}

// Opens the path found in the device's attributes and leaves the connection in the member for the
// next sendDeviceIoControl. The member is set even when opening fails, so a caller that gives up
// must reset it; otherwise the next request would pick up the unopened connection.
core::Status CommandPath::createDeviceSpecificConnection(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    const std::string devicePath = deviceAttributes.getString(core::attributes::DevicePath());
    DRAVO_LOG(info) << "Creating device specific connection from device path: " << devicePath;
    deviceSpecificConnection = std::make_shared<connections::path::Connection>(devicePath);
    return deviceSpecificConnection->open();
}

// Sends Identify, Get Log Page and Get Features as a protocol specific property query. The head
// and the protocol block are filled from the submission entry, unsupported cases only set a
// status, and a single check before the call stops them all. The answer is then read from the same
// buffer.
void CommandPath::sendIoctlStorageQueryPropertyCommand(const core::AttributeCollection& deviceAttributes,
                                                       core::CommandResult& result)
{
    const commands::nvme::Command& command = commandOf(result);
    const std::string commandName = command.getName();
    const auto length = checkedLength(command, deviceAttributes, result);
    if (!length) {
        return;
    }
    // Only Get Features gets a substitute area; another command with length 0 is sent with an
    // empty one.
    const std::uint32_t area = (*length == 0 && commandName == "GetFeatures") ? DEFAULT_FEATURE_AREA : *length;
    // An Identify of 4096 bytes takes 48 + 4 + 4096 = 4148 bytes.
    auto buffer = requestBuffer(QUERY_DATA_OFFSET + QUERY_SPARE, area);
    if (!buffer) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    core::Payload& request = *buffer;
    auto* query = request.safeCast<STORAGE_PROPERTY_QUERY*>();
    // The protocol block overlays the query's additional parameters, 8 bytes into the buffer.
    auto* data = request.safeCast<STORAGE_PROTOCOL_SPECIFIC_DATA*>(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
    query->PropertyId = StorageAdapterProtocolSpecificProperty;
    query->QueryType = PropertyStandardQuery;
    data->ProtocolType = ProtocolTypeNvme;
    // This offset counts from the start of the protocol block, not of the buffer: 8 + 40 leads to
    // byte 48.
    data->ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
    data->ProtocolDataLength = area;

    const commands::nvme::SubmissionQueueEntry& entry = command.submissionEntry;
    if (commandName == "Identify") {
        data->DataType = NVMeDataTypeIdentify;
        // CNS 0 asks for a namespace and 1 for the controller. Other values are refused here, and
        // the check after this chain keeps them from being sent.
        const std::uint32_t cns = entry.cdw10 & 0xFF;
        if (cns == 0 || cns == 1) {
            data->ProtocolDataRequestValue = cns;
            data->ProtocolDataRequestSubValue = entry.nsid;
        } else {
            result.setStatus(core::statuses::unsupportedIdentifyCns());
        }
    } else if (commandName == "GetLogPage") {
        // A log page for a single namespace is asked of the device instead of the adapter, through
        // a connection of its own. With a namespace identifier of 0 or FFFFFFFFh the query stays
        // on the shared connection.
        if (namesOneNamespace(command)) {
            query->PropertyId = StorageDeviceProtocolSpecificProperty;
            core::Status opened = createDeviceSpecificConnection(deviceAttributes);
            if (opened != core::statuses::success()) {
                // A failed opening is only noted; the remaining fields are still filled, and the
                // common check below drops the connection and returns.
                result.setStatus(opened);
            }
        }
        data->DataType = NVMeDataTypeLogPage;
        data->ProtocolDataRequestValue = entry.cdw10 & 0xFF;
        // Dwords 12 and 13 hold the low and high halves of the log page offset, so a log can be
        // read in pieces.
        data->ProtocolDataRequestSubValue = entry.cdw12;
        data->ProtocolDataRequestSubValue2 = entry.cdw13;
        // The upper half of dword 11 is the log specific identifier.
        data->ProtocolDataRequestSubValue3 = entry.cdw11 >> 16;
        // Packs two fields of dword 10: bit 15 moves to bit 0, and bits 8 to 11 move to bits 1 to
        // 4. A dword 10 of 0x8302 gives 1 | (3 << 1) = 7, next to log page 02h above.
        data->ProtocolDataRequestSubValue4 = ((entry.cdw10 >> 15) & 0x1) | (((entry.cdw10 >> 8) & 0xF) << 1);
    } else if (commandName == "GetFeatures") {
        data->DataType = NVMeDataTypeFeature;
        data->ProtocolDataRequestValue = entry.cdw10 & 0xFF;
        data->ProtocolDataRequestSubValue = entry.cdw11;
    } else {
        DRAVO_LOG(error) << "Unsupported command: " << commandName
                         << " was sent down sendIoctlStorageQueryPropertyCommand()";
        result.setStatus(core::statuses::queryPropertyUnsupported());
    }

    // Gathers the refusals from the chain above. A fresh result counts as success, so a status
    // that differs was set in this method. The connection is reset because sendDeviceIoControl,
    // which normally does that, is not reached.
    if (result.status != core::statuses::success()) {
        deviceSpecificConnection.reset();
        return;
    }
    const std::uint32_t returned = sendDeviceIoControl(IOCTL_STORAGE_QUERY_PROPERTY, result, request);
    if (result.status != core::statuses::success()) {
        return;
    }
    // The descriptor is read from the request buffer itself, where the driver has written its
    // answer, and only after the status check.
    const auto* answer = request.safeCast<const STORAGE_PROTOCOL_DATA_DESCRIPTOR*>();
    result.outputPayload = returnedData(request, returned, QUERY_DATA_OFFSET, area);
    // A query has no channel for the drive's status but the call's own success.
    storeProtocolResult(result, completionOf(answer->ProtocolSpecificData.FixedProtocolReturnData, 0));
}

// Sends the NVMe submission entry itself inside a STORAGE_PROTOCOL_COMMAND, with the data behind
// it. The data direction decides which offsets and lengths are set. Afterwards three outcomes are
// weighed in turn: the system call, the drive's status field, and the driver's return status.
void CommandPath::sendIoctlStorageProtocolCommand(const core::AttributeCollection& deviceAttributes,
                                                  core::CommandResult& result)
{
    const commands::nvme::Command& command = commandOf(result);
    const auto length = checkedLength(command, deviceAttributes, result);
    if (!length) {
        return;
    }
    const std::uint32_t L = *length;
    DRAVO_LOG(debug) << "The passthruPayloadSize is " << static_cast<std::uint64_t>(L) + PROTOCOL_DATA_OFFSET;
    // Namespace Management and similar callers hand a shorter structure and rely on the zero
    // fill; a longer one would lose its tail unseen.
    if (result.inputPayload.size() > L) {
        DRAVO_LOG(error) << "The payload of " << result.inputPayload.size() << " bytes is longer than the transfer of "
                         << L << " bytes; nothing was sent.";
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    // A command without data, such as one with a length of 0, still needs the full 144 bytes of
    // head and submission entry.
    auto buffer = requestBuffer(PROTOCOL_DATA_OFFSET, L);
    if (!buffer) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    core::Payload& request = *buffer;
    auto* protocol = request.safeCast<STORAGE_PROTOCOL_COMMAND*>();
    protocol->Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
    protocol->Length = sizeof(STORAGE_PROTOCOL_COMMAND);
    protocol->ProtocolType = ProtocolTypeNvme;
    protocol->Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
    protocol->CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
    // The path's timeout is converted because this field counts seconds.
    protocol->TimeOutValue = static_cast<DWORD>(core::timeoutToSeconds(timeout));
    // The error information length keeps its zero fill, so the offset reserves no space of its own
    // although the data starts at the same byte.
    protocol->ErrorInfoOffset = PROTOCOL_DATA_OFFSET;
    protocol->CommandSpecific =
        command.admin ? STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND : STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND;

    // One past the data area. The direction that is not used points here with a length of 0: for a
    // data-in command of 512 bytes the data is at 144 and the other offset is 656.
    const std::uint32_t end = PROTOCOL_DATA_OFFSET + L;
    bool copyPayload = false;
    if (command.dataIn) {
        protocol->DataToDeviceBufferOffset = end;
        protocol->DataFromDeviceTransferLength = L;
        protocol->DataFromDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
    } else if (command.dataOut) {
        protocol->DataToDeviceTransferLength = L;
        protocol->DataToDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
        protocol->DataFromDeviceBufferOffset = end;
        // The payload is copied only for directions that send data; for a data-in command the area
        // goes out zero-filled.
        copyPayload = true;
    } else if (command.dataNone) {
        protocol->DataToDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
        protocol->DataFromDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
    } else {
        // Both directions share the one data area: the drive reads it and writes its answer back.
        protocol->DataToDeviceTransferLength = L;
        protocol->DataToDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
        protocol->DataFromDeviceTransferLength = L;
        protocol->DataFromDeviceBufferOffset = PROTOCOL_DATA_OFFSET;
        copyPayload = true;
    }
    // The entry is copied whole, so each dword the caller set reaches the driver, in contrast to
    // the query route, which passes on selected fields.
    std::memcpy(request.data() + PROTOCOL_COMMAND_OFFSET, &command.submissionEntry, sizeof command.submissionEntry);
    if (copyPayload && result.inputPayload.size() > 0) {
        // A shorter payload is allowed: 16 bytes for a transfer of 4096 leave the other 4080 at
        // zero.
        core::memory::memCopy(request.data() + PROTOCOL_DATA_OFFSET, L, result.inputPayload.data(),
                              result.inputPayload.size());
    }

    const std::uint32_t returned = sendDeviceIoControl(IOCTL_STORAGE_PROTOCOL_COMMAND, result, request);
    if (result.status != core::statuses::success()) {
        return;
    }
    // The second half of the condition is the two-way case, matching the last branch above. For
    // data-out and no-data commands the area holds no answer, so the output payload is not set
    // from it.
    if (command.dataIn || !(command.dataOut || command.dataNone)) {
        result.outputPayload = returnedData(request, returned, PROTOCOL_DATA_OFFSET, L);
    }
    // The protocol pointer still refers to the request buffer, which now holds the driver's
    // answer. The low 16 bits of ErrorCode are taken as the completion's status field.
    const auto statusField = static_cast<std::uint16_t>(protocol->ErrorCode & 0xFFFF);
    // Stored before the status is judged, so the caller also gets the completion entry of a
    // command that the drive rejected.
    storeProtocolResult(result, completionOf(protocol->FixedProtocolReturnData, statusField));

    // Bit 0 is the phase tag and is skipped; the code takes bits 1 to 8 and the type bits 9 to 11.
    // A field of 0x0216 gives code 0Bh and type 1. The bits above do not count as an error by
    // themselves.
    const unsigned statusCode = (statusField >> 1) & 0xFF;
    const unsigned statusType = (statusField >> 9) & 0x7;
    if (statusCode != 0 || statusType != 0) {
        DRAVO_LOG(error) << "Status Code is set to " << statusCode << ". A nonzero value denotes error.";
        DRAVO_LOG(error) << "Status Type is set to " << statusType << ". A nonzero value denotes error.";
        // The drive's own status wins over ReturnStatus, which is looked at only when code and
        // type are both 0.
        result.setStatus(core::statuses::nvmeCommandProblem());
    } else if (protocol->ReturnStatus == STORAGE_PROTOCOL_STATUS_SUCCESS) {
        DRAVO_LOG(debug) << "Status Code is set to 0 and ReturnStatus is STORAGE_PROTOCOL_STATUS_SUCCESS. No error "
                            "detected while sending command.";
    } else {
        // The drive reported no error but the driver did. Its number is kept as the status code
        // under a separate category, with the name added to the message.
        result.setStatus(core::Status(core::categories::NVME_PROTOCOL_RETURN_STATUS, static_cast<std::int32_t>(protocol->ReturnStatus),
                                      std::string("The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: ") +
                                          returnStatusName(protocol->ReturnStatus)));
    }
}

// Sends Set Features as a property set. The data size comes from the payload, not from the
// command's transfer length as in the query and protocol routes. The drive's completion is not
// available here, so success means that the system call succeeded.
void CommandPath::sendIoctlStorageSetPropertyCommand(const core::AttributeCollection& deviceAttributes,
                                                     core::CommandResult& result)
{
    const commands::nvme::Command& command = commandOf(result);
    if (command.getName() != "SetFeatures") {
        DRAVO_LOG(error) << "Unsupported command: " << command.getName()
                         << " was sent down sendIoctlStorageSetPropertyCommand()";
        result.setStatus(core::statuses::setPropertyUnsupported());
        return;
    }
    DRAVO_LOG(debug) << "Attempting to send set features command via IOCTL_STORAGE_SET_PROPERTY";
    const std::uint32_t size = result.inputPayload.size();
    DRAVO_LOG(info) << "Input payload size: " << size;
    // The driver wants whole pages of feature data, always at least one more than the payload.
    if (size > 0xFFFFFFFFu - SET_DATA_OFFSET - SET_DATA_GRANULE) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    // Rounds down to whole pages and adds one: 0 and 100 bytes give 4096, while 4096 bytes give
    // 8192. The check above leaves room for the extra page and the head, so the sum cannot wrap.
    const std::uint32_t area = (size & ~(SET_DATA_GRANULE - 1)) + SET_DATA_GRANULE;
    DRAVO_LOG(debug) << "The passthruPayloadSize is " << area + SET_DATA_OFFSET;
    auto buffer = requestBuffer(SET_DATA_OFFSET, area);
    if (!buffer) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    core::Payload& request = *buffer;
    auto* set = request.safeCast<STORAGE_PROPERTY_SET*>();
    set->PropertyId = StorageAdapterProtocolSpecificProperty;
    // A feature of one namespace goes to the device over its own connection; all others stay on
    // the adapter's shared one.
    if (namesOneNamespace(command)) {
        set->PropertyId = StorageDeviceProtocolSpecificProperty;
        core::Status opened = createDeviceSpecificConnection(deviceAttributes);
        if (opened != core::statuses::success()) {
            result.setStatus(opened);
            // Returning here bypasses sendDeviceIoControl, so the unopened connection has to be
            // dropped by hand, or the next request would use it.
            deviceSpecificConnection.reset();
            return;
        }
    }
    const commands::nvme::SubmissionQueueEntry& entry = command.submissionEntry;
    set->SetType = PropertyStandardSet;
    auto* data =
        request.safeCast<STORAGE_PROTOCOL_SPECIFIC_DATA_EXT*>(offsetof(STORAGE_PROPERTY_SET, AdditionalParameters));
    data->ProtocolType = ProtocolTypeNvme;
    data->DataType = NVMeDataTypeFeature;
    // The whole dword is passed, not just the feature identifier in its low byte, so the save bit
    // at position 31 is kept.
    data->ProtocolDataValue = entry.cdw10;
    data->ProtocolDataSubValue = entry.cdw11;
    // Counted from the protocol block: 8 + 64 leads to byte 72, where the payload is copied.
    data->ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT);
    data->ProtocolDataLength = area;
    // Dword 11 went into the first sub value, so dwords 12 to 15 follow in sub values 2 to 5.
    data->ProtocolDataSubValue2 = entry.cdw12;
    data->ProtocolDataSubValue3 = entry.cdw13;
    data->ProtocolDataSubValue4 = entry.cdw14;
    data->ProtocolDataSubValue5 = entry.cdw15;
    if (size > 0) {
        // The rest of the rounded area keeps its zero fill.
        core::memory::memCopy(request.data() + SET_DATA_OFFSET, area, result.inputPayload.data(), size);
    }
    sendDeviceIoControl(IOCTL_STORAGE_SET_PROPERTY, result, request);
}

// Unpacks dword 11 of the command into the driver's threshold structure. For example, 0x00110157
// means sensor index 1, the under-temperature threshold and 0x157 = 343 K, which is sent as 70
// degrees Celsius. The caller has already checked that the feature is the temperature threshold.
void CommandPath::sendTemperatureThreshold(core::CommandResult& result)
{
    DRAVO_LOG(debug) << "Attempting to send command via IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD";
    const std::uint32_t cdw11 = commandOf(result).submissionEntry.cdw11;
    core::Payload request(sizeof(STORAGE_TEMPERATURE_THRESHOLD));
    auto* threshold = request.safeCast<STORAGE_TEMPERATURE_THRESHOLD*>();
    threshold->Version = sizeof(STORAGE_TEMPERATURE_THRESHOLD);
    threshold->Size = sizeof(STORAGE_TEMPERATURE_THRESHOLD);
    threshold->Flags = 0;  // the device's threshold, not the adapter's
    // Bits 16 to 19 select the sensor; index 0 is the composite temperature.
    threshold->Index = static_cast<WORD>((cdw11 >> 16) & 0xF);
    // Kelvin in the command, degrees Celsius for the driver; below 273 K it goes negative.
    threshold->Threshold = static_cast<SHORT>(static_cast<std::int32_t>(cdw11 & 0xFFFF) -
                                              static_cast<std::int32_t>(KELVIN_AT_ZERO_CELSIUS));
    // Bits 20 and 21 hold the threshold type. Only 0 means over temperature; each other value is
    // sent as an under threshold.
    threshold->OverThreshold = ((cdw11 >> 20) & 0x3) == 0 ? 1 : 0;
    sendDeviceIoControl(IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD, result, request);
}

// Sends one piece of a firmware image; the caller repeats the command with growing offsets for a
// whole image. Each piece is checked against the transfer length before a request is built.
void CommandPath::sendFirmwareDownload(const core::AttributeCollection& deviceAttributes, core::CommandResult& result)
{
    DRAVO_LOG(debug) << "Attempting to send command via IOCTL_STORAGE_FIRMWARE_DOWNLOAD";
    const commands::nvme::Command& command = commandOf(result);
    const auto length = checkedLength(command, deviceAttributes, result);
    if (!length) {
        return;
    }
    // Must precede the copy below, which takes the payload's full size rather than the transfer
    // length.
    if (!support::firmwareChunkFits(result.inputPayload, *length)) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    auto buffer = requestBuffer(DOWNLOAD_HEAD, *length);
    if (!buffer) {
        result.setStatus(core::statuses::invalidArguments());
        return;
    }
    core::Payload& request = *buffer;
    auto* download = request.safeCast<STORAGE_HW_FIRMWARE_DOWNLOAD*>();
    download->Version = sizeof(STORAGE_HW_FIRMWARE_DOWNLOAD);
    // Size covers the whole request while BufferSize covers the image piece alone: a piece of 4096
    // bytes gives 4136 and 4096.
    download->Size = request.size();
    // The command counts the offset in dwords, the driver in bytes: 0x400 becomes 4096. Widening
    // before the multiplication matters from 0x40000000 dwords on, where a 32-bit product would
    // wrap to 0.
    download->Offset = static_cast<DWORDLONG>(command.submissionEntry.cdw11) * 4;
    download->BufferSize = *length;
    if (*length > 0) {
        core::memory::memCopy(request.data() + DOWNLOAD_IMAGE_OFFSET, *length, result.inputPayload.data(),
                              result.inputPayload.size());
    }
    DRAVO_LOG(debug) << "STORAGE_HW_FIRMWARE_DOWNLOAD Offset = " << download->Offset;
    DRAVO_LOG(debug) << "STORAGE_HW_FIRMWARE_DOWNLOAD Image Buffer Size = " << *length;
    sendDeviceIoControl(IOCTL_STORAGE_FIRMWARE_DOWNLOAD, result, request);
}

// Takes the firmware slot from bits 0 to 2 of dword 10 and the commit action from bits 3 to 5, so
// 0x12 means slot 2 with action 2. The action itself has no field in the request; it only decides
// whether the flag for existing firmware is set.
void CommandPath::sendFirmwareActivate(core::CommandResult& result)
{
    DRAVO_LOG(debug) << "Attempting to send command via IOCTL_STORAGE_FIRMWARE_ACTIVATE";
    const std::uint32_t cdw10 = commandOf(result).submissionEntry.cdw10;
    const unsigned slot = cdw10 & 0x7;
    const unsigned commitAction = (cdw10 >> 3) & 0x7;
    DRAVO_LOG(debug) << "User specified commit action (should be CA=1, or CA=2): " << commitAction;
    DRAVO_LOG(debug) << "Slot to attempt to activate/commit: " << slot;
    core::Payload request(sizeof(STORAGE_HW_FIRMWARE_ACTIVATE));
    auto* activate = request.safeCast<STORAGE_HW_FIRMWARE_ACTIVATE*>();
    activate->Version = sizeof(STORAGE_HW_FIRMWARE_ACTIVATE);
    activate->Size = sizeof(STORAGE_HW_FIRMWARE_ACTIVATE);
    activate->Slot = static_cast<BYTE>(slot);
    if (commitAction == COMMIT_ACTION_ACTIVATE_EXISTING) {
        DRAVO_LOG(info) << "Setting flag STORAGE_HW_FIRMWARE_REQUEST_FLAG_SWITCH_TO_EXISTING_FIRMWARE for "
                           "IOCTL_STORAGE_FIRMWARE_ACTIVATE";
        // Tells the driver to switch to the image already in the slot. For other actions Flags is
        // not written here.
        activate->Flags = STORAGE_HW_FIRMWARE_REQUEST_FLAG_SWITCH_TO_EXISTING_FIRMWARE;
    }
    sendDeviceIoControl(IOCTL_STORAGE_FIRMWARE_ACTIVATE, result, request);
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    commands::nvme::Identify identify;
    // CNS 1 with namespace 0 asks for the controller data, one of the two Identify forms the query
    // route accepts. It goes over the shared connection, so the test needs no device path.
    identify.setCNS(1);
    identify.setNamespaceId(0);
    core::CommandResult result = sendCommand(identify, core::Payload(), deviceAttributes);
    const bool answer = result.status == core::statuses::success();
    // Set on each run, so it always describes the latest test: whether the failure was the drive's
    // own.
    testFailure = support::drivesOwnFailure(result);
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(answer);
    return answer;
}

}  // namespace dravo::command_paths::nvme::msft
