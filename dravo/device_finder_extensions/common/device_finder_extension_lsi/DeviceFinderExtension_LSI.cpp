/*
 * Finds the drives behind LSI adapters by asking each configured adapter library which controllers
 * it has, then asking those controllers for their physical disks, their logical drives and, if
 * disks were found, the driver version. scan() opens and initializes a library, then hands its
 * controller ids one by one to scanController(), which gathers the disks in a list of its own
 * before they join the caller's. Apart from the start-up, the requests sent here pass through
 * request(), which repeats a failed one. Counts are checked against the fixed room of an answer
 * before its records are read, and a failure ends one library or one step, not the whole scan.
 */
#include "dravo/device_finder_extensions/common/device_finder_extension_lsi/DeviceFinderExtension_LSI.h"

#include <cstring>

#include "dravo/command_paths/common/lsi/LsiPathSupport.h"
#include "dravo/connections/common/connection_lsi/AdapterRequest.h"
#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Connection.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"

namespace dravo::device_finder_extensions::common::lsi {

namespace {

namespace adapter = connections::common::lsi;
namespace attributes = core::attributes;

// Takes exactly `width` bytes, so NULs and padding inside the field stay in the string. Nothing
// checks the bounds: the caller must know that `offset + width` lies within the answer.
std::string textAt(const core::Payload& answer, std::uint32_t offset, std::uint32_t width)
{
    return std::string(reinterpret_cast<const char*>(answer.data()) + offset, width);
}

// Copied with memcpy since the offset need not be aligned for a 16-bit value; the bytes are taken
// in the machine's own order.
std::uint16_t read16(const core::Payload& answer, std::uint32_t offset)
{
    std::uint16_t value = 0;
    std::memcpy(&value, answer.data() + offset, sizeof value);
    return value;
}

// Makes one attempt, without a repeat. The record gets the address and size of `answer`, which
// carries the request out and the reply back, so the buffer must already have the size that the
// command's reply needs.
std::int32_t sendOnce(const std::shared_ptr<core::Connection>& connection, std::uint8_t commandType, std::uint8_t command,
                      std::uint32_t controllerId, core::Payload& answer, std::uint8_t targetId)
{
    adapter::AdapterRequest record;
    record.commandType = commandType;
    record.command = command;
    record.controllerId = controllerId;
    record.targetId = targetId;
    adapter::setBlock(record, answer.data(), answer.size());
    return adapter::send(command_paths::support::lsi::entryPointOf(connection.get()), record);
}

// Loads the library and starts it. A library that loaded but whose start-up request failed is
// open all the same (its routine is resolved), so asked again only the start-up is sent.
core::Status openLibrary(const std::shared_ptr<core::Connection>& connection)
{
    if (!connection->isOpen()) return connection->open();
    core::Payload block(adapter::INIT_BLOCK_SIZE);
    const std::int32_t code = sendOnce(connection, adapter::SL_INIT_CMD_TYPE, adapter::SL_INIT_LIB, 0, block, 0);
    return code == 0 ? core::statuses::success() : libraryFailure(code);
}

}  // namespace

// Keeps the library's code unchanged in the status, which lets request() take it out again as
// `.code`. Callers test for 0, which means success, before they come here.
core::Status libraryFailure(std::int32_t code)
{
    return core::Status(core::categories::LSI_RETURN_CODE, code, "LSI failure reported.");
}

std::string controllerName(std::uint32_t controllerId)
{
    return "LSI controller " + std::to_string(controllerId);
}

// A negative code wraps: -1 is logged as 4294967295.
std::uint32_t codeText(std::int32_t code)
{
    return static_cast<std::uint32_t>(code);
}

// The count comes in as 64 bits so that an unsigned 32-bit count and a signed one both keep their
// value. The limit itself is allowed: with a room of 256, 256 passes, while 257 and -1 are
// refused. Recording the unread controller is left to the caller.
bool countFits(std::int64_t stated, std::uint32_t room, const char* what)
{
    if (stated >= 0 && stated <= room) {
        return true;
    }
    DRAVO_LOG(error) << "The library reports " << stated << " " << what << " but its answer holds " << room;
    return false;
}

// The fields lie end to end: widths 12, 16, 12, 20, 32 and 20 give the offsets 0, 12, 28, 40, 60
// and 92 and end at 112, which is DRIVER_VERSION_SIZE. The answer must be at least that long, and
// a changed width moves the offsets after it.
DriverVersionTexts readDriverVersion(const core::Payload& answer)
{
    DriverVersionTexts texts;
    texts.signature = textAt(answer, 0, 12);
    texts.osName = textAt(answer, 12, 16);
    texts.osVersion = textAt(answer, 28, 12);
    texts.driverName = textAt(answer, 40, 20);
    texts.driverVersion = textAt(answer, 60, 32);
    texts.releaseDate = textAt(answer, 92, 20);
    return texts;
}

DeviceFinderExtension::DeviceFinderExtension(std::string name) : core::DeviceFinderExtension(std::move(name)) {}

DeviceFinderExtension::~DeviceFinderExtension() = default;

// Passing the object itself skips only the copy of the path list; the base class's part runs
// either way. A field added to this class needs its own line here.
void DeviceFinderExtension::copyFrom(const DeviceFinderExtension& other)
{
    if (&other != this) {
        lsiLibraryPath = other.lsiLibraryPath;
    }
    core::DeviceFinderExtension::copyFrom(other);
}

std::int32_t DeviceFinderExtension::request(const std::shared_ptr<core::Connection>& connection,
                                            std::uint8_t commandType, std::uint8_t command,
                                            std::uint32_t controllerId, core::Payload& answer, std::uint8_t targetId)
{
    // Every request here reads (lists, versions, maps): one that failed is sent once more from
    // the bytes first sent, since a controller busy once would hide every drive behind it.
    const core::Payload sent(answer.data(), answer.size());
    return core::failures::askAgainIfFailed(core::failures::Request::ioctl, [&] {
        // A failed attempt may have left part of a reply in the buffer, so the original bytes are
        // put back before each send; on the first one this changes nothing. The size test keeps
        // memcpy from being given the pointers of an empty payload.
        if (sent.size() > 0) std::memcpy(answer.data(), sent.data(), sent.size());
        const std::int32_t code = sendOnce(connection, commandType, command, controllerId, answer, targetId);
        return code == 0 ? core::statuses::success() : libraryFailure(code);
    }).code;
}

// Libraries are handled independently: a failure with one leads to `continue`, so the next path
// still gets its turn and devices already found stay in the list.
void DeviceFinderExtension::scan(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    for (const std::string& path : lsiLibraryPath) {
        // A name that is not absolute would be searched for, the working directory among the
        // places Windows looks: the library that answers could be anyone's.
        if (!core::files::isAbsolutePath(path)) {
            DRAVO_LOG(error) << "The LSI library path " << path << " is not absolute; it is not loaded";
            continue;
        }
        std::shared_ptr<core::Connection> connection = createConnection(path);
        // A library that cannot be loaded or asked hides every drive behind its adapters.
        core::Status status =
            core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return openLibrary(connection); });
        if (status != core::statuses::success()) {
            DRAVO_LOG(error) << "Failed to open the connection: " << status.toString();
            core::addUnlessNothingHere(unreadDevices, path, status, core::failures::Request::open);
            continue;
        }
        status = initialize(connection);
        if (status != core::statuses::success()) {
            DRAVO_LOG(error) << "Failed to initialize: " << status.toString();
            core::addUnlessNothingHere(unreadDevices, path, status, core::failures::Request::read);
            continue;
        }
        core::Payload controllers(answer::CONTROLLER_LIST_SIZE);
        const std::int32_t code =
            request(connection, adapter::SL_INIT_CMD_TYPE, adapter::SL_GET_CTRL_LIST, 0, controllers);
        if (code != 0) {
            DRAVO_LOG(error) << "SL_GET_CTRL_LIST command failed: " << codeText(code);
            core::addUnlessNothingHere(unreadDevices, path, libraryFailure(code), core::failures::Request::read);
            continue;
        }
        // A list that states more controllers than its answer holds is no list to read: the ids
        // past its end would be read from bytes the library never wrote.
        const std::uint16_t stated = read16(controllers, 0);
        // 64 controllers still pass, as their ids fill the answer exactly: 4 + 4 * 64 = 260 bytes.
        // A 65th id would start at byte 260, past the end.
        if (stated > answer::MAX_CONTROLLERS) {
            DRAVO_LOG(error) << "The library reports " << stated << " controllers but its answer holds "
                             << answer::MAX_CONTROLLERS;
            core::addUnreadDevice(unreadDevices, path, core::statuses::driverInvalidAnswer());
            continue;
        }
        const std::uint32_t count = stated;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t id = 0;
            std::memcpy(&id, controllers.data() + answer::CONTROLLER_IDS + 4 * i, sizeof id);
            scanController(connection, id, devices);
        }
    }
}

// The physical scan must come first, because the logical scan marks the devices it put into
// `controllerDevices`. The driver texts are set last, after any DriverVersion and
// DriverDescription that mergeLogicalDevice copies from a Windows disk.
void DeviceFinderExtension::scanController(const std::shared_ptr<core::Connection>& connection,
                                           std::uint32_t controllerId, core::DeviceList& devices)
{
    core::DeviceList controllerDevices;
    scanPhysicalDevices(connection, controllerId, controllerDevices);
    scanLogicalDevices(connection, controllerId, devices, controllerDevices);
    if (!controllerDevices.empty()) {
        core::Payload version(answer::DRIVER_VERSION_SIZE);
        // The version is extra information: without it the disks are still delivered, just without
        // these two attributes from the library.
        if (request(connection, adapter::SL_CTRL_CMD_TYPE, adapter::SL_GET_DRIVER_VERSION, controllerId, version) != 0) {
            DRAVO_LOG(warning) << "Failed to get driver version for LSI controller " << controllerId;
        } else {
            const DriverVersionTexts texts = readDriverVersion(version);
            DRAVO_LOG(info) << "For LSI Controller " << controllerId << ":";
            DRAVO_LOG(info) << "LSI Driver Signature:    " << texts.signature;
            DRAVO_LOG(info) << "LSI Driver OS Name:      " << texts.osName;
            DRAVO_LOG(info) << "LSI Driver OS Version:   " << texts.osVersion;
            DRAVO_LOG(info) << "LSI Driver Name:         " << texts.driverName;
            DRAVO_LOG(info) << "LSI Driver Version:      " << texts.driverVersion;
            DRAVO_LOG(info) << "LSI Driver Release Date: " << texts.releaseDate;
            for (const auto& device : controllerDevices) {
                device->setAttributeString(attributes::DriverVersion(), core::strings::makePrintable(texts.driverVersion));
                device->setAttributeString(attributes::DriverDescription(),
                                           core::strings::makePrintable(texts.driverName));
            }
        }
    }
    // Appending only now keeps this controller's disks out of `devices` while matchLogicalDevices
    // gets both lists. The moved-from pointers left behind go away with the local list.
    for (auto& device : controllerDevices) {
        devices.push_back(std::move(device));
    }
}

void DeviceFinderExtension::scanPhysicalDevices(const std::shared_ptr<core::Connection>& connection,
                                                std::uint32_t controllerId, core::DeviceList& controllerDevices)
{
    DRAVO_LOG(debug) << "Looking for physical devices";
    const core::Payload list = getPhysicalList(connection, controllerId);
    // A failed request arrives here as an empty payload, already recorded by getPhysicalList, so
    // it is only logged. The 32 bytes are the 8 before the records plus one record of 24.
    if (list.size() < 32) {
        DRAVO_LOG(error) << "Not enough data return for physical list. It must have failed";
        return;
    }
    std::uint32_t stated = 0;
    std::memcpy(&stated, list.data() + answer::PHYSICAL_COUNT, sizeof stated);
    // 256 drives fill the answer exactly: 8 + 24 * 256 = 6152 bytes.
    if (stated > answer::MAX_PHYSICAL) {
        DRAVO_LOG(error) << "The library reports " << stated << " physical drives but its answer holds "
                         << answer::MAX_PHYSICAL;
        core::addUnreadDevice(unreadDevices, controllerName(controllerId), core::statuses::driverInvalidAnswer());
        return;
    }
    const std::uint32_t count = stated;
    for (std::uint32_t i = 0; i < count; ++i) {
        // For i = 2 the record starts at 8 + 24 * 2 = 56, with the device id in bytes 56 and 57
        // and the type in byte 62.
        const std::uint32_t record = answer::PHYSICAL_RECORDS + answer::PHYSICAL_RECORD_SIZE * i;
        const std::uint8_t type = list.data()[record + answer::PHYSICAL_TYPE];
        if (type != answer::TYPE_DISK) {
            DRAVO_LOG(warning) << "Found a device that is not a hard disk: " << static_cast<unsigned>(type);
            continue;
        }
        const std::uint16_t deviceId = read16(list, record);
        auto device = std::make_shared<core::Device>();
        device->setAttributeUInt32(attributes::LSIControllerId(), controllerId);
        device->setAttributeUInt16(attributes::LSIDeviceId(), deviceId);
        // The path holds the device id alone, so id 9 gives "LSI9"; the controller is told by
        // LSIControllerId. All three attributes are set before detectCommandPath, so that the
        // platform hook can read them from the device.
        device->setAttributeString(attributes::DevicePath(), "LSI" + std::to_string(deviceId));
        detectCommandPath(connection, *device);
        device->identify();
        controllerDevices.push_back(std::move(device));
    }
}

// Returns the full-size answer, or an empty payload after a failure, which is how the caller tells
// the two apart.
core::Payload DeviceFinderExtension::getPhysicalList(const std::shared_ptr<core::Connection>& connection,
                                                     std::uint32_t controllerId)
{
    core::Payload list(answer::PHYSICAL_LIST_SIZE);
    const std::int32_t code = request(connection, adapter::SL_CTRL_CMD_TYPE, adapter::SL_GET_PD_LIST, controllerId, list);
    if (code != 0) {
        DRAVO_LOG(error) << "Failed to get physical drive list: " << codeText(code);
        core::addUnlessNothingHere(unreadDevices, controllerName(controllerId), libraryFailure(code),
                                   core::failures::Request::read);
        return core::Payload();
    }
    DRAVO_LOG(debug) << "Retrieved list of physical drives";
    return list;
}

}  // namespace dravo::device_finder_extensions::common::lsi
