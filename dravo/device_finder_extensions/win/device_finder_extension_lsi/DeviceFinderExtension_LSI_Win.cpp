#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata_lsi/CommandPath_ATA_LSI.h"
#include "dravo/command_paths/common/nvme/command_path_nvme_lsi/CommandPath_NVME_LSI.h"
#include "dravo/command_paths/common/scsi/command_path_scsi_lsi/CommandPath_SCSI_LSI.h"
#include "dravo/connections/common/connection_lsi/Connection_LSI.h"
#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"

namespace dravo::device_finder_extensions::lsi {

namespace {

namespace attributes = core::attributes;
const std::string DISK_PATH = "\\\\.\\PHYSICALDRIVE";

// The path becomes the device's when its test passes, for the command sets given.
// `failure` keeps the drive's own failure of the test, when it failed on one.
template <typename Path, typename Identifier>
bool attachWhenAnswered(const std::shared_ptr<core::Connection>& connection, core::Device& device,
                        std::initializer_list<std::string> commandSets, core::Status& failure)
{
    auto path = std::make_shared<Path>(connection);
    if (!path->test(device.getAttributes())) {
        if (path->getTestFailure() != core::statuses::success()) {
            failure = path->getTestFailure();
        }
        return false;
    }
    device.addCommandPath(path);
    for (const auto& commandSet : commandSets) {
        device.setCommandSet(commandSet, path->getName());
    }
    device.addProtocolIdentifier(Identifier());
    return true;
}

// The first candidate whose test passes becomes the device's path; false when none did. A SATA
// drive that failed the ATA test itself is not asked over SCSI: the adapter's translation of
// INQUIRY rests on the same failing IDENTIFY DEVICE and would give the drive an identity without
// its serial number.
bool attachCommandPath(const std::shared_ptr<core::Connection>& connection, core::Device& device, core::Status& failure)
{
    failure = core::statuses::success();
    auto ata = std::make_shared<command_paths::ata::lsi::CommandPath>(connection);
    if (ata->test(device.getAttributes())) {
        device.addCommandPath(ata);
        device.setCommandSet(core::commandset::ATA, ata->getName());
        device.addProtocolIdentifier(protocol_identifiers::ata::ProtocolIdentifier());
        return true;
    }
    if (ata->getTestFailure() != core::statuses::success()) {
        DRAVO_LOG(warning) << "The drive failed the ATA test (" << ata->getTestFailure().code << ": "
                           << ata->getTestFailure().message << ")";
        failure = ata->getTestFailure();
        return false;
    }
    return attachWhenAnswered<command_paths::scsi::lsi::CommandPath, protocol_identifiers::scsi::ProtocolIdentifier>(
               connection, device, {core::commandset::SCSI}, failure) ||
           attachWhenAnswered<command_paths::nvme::lsi::CommandPath, protocol_identifiers::nvme::ProtocolIdentifier>(
               connection, device, {core::commandset::NVME, core::commandset::GENERIC_IOCTL}, failure);
}

}  // namespace

DeviceFinderExtension::DeviceFinderExtension() : common::lsi::DeviceFinderExtension("LSI")
{
    name = NAME;
}

DeviceFinderExtension::~DeviceFinderExtension() = default;

std::unique_ptr<core::DeviceFinderExtension> DeviceFinderExtension::clone() const
{
    auto copy = std::make_unique<DeviceFinderExtension>();
    copy->copyFrom(*this);
    return copy;
}

void DeviceFinderExtension::copyFrom(const DeviceFinderExtension& other)
{
    common::lsi::DeviceFinderExtension::copyFrom(other);
}

core::Status DeviceFinderExtension::initialize(const std::shared_ptr<core::Connection>&)
{
    return core::statuses::success();
}

std::shared_ptr<core::Connection> DeviceFinderExtension::createConnection(const std::string& libraryPath)
{
    std::shared_ptr<connections::common::dll::Connection> library =
        std::make_shared<connections::dll::Connection>(libraryPath);
    return std::make_shared<connections::common::lsi::Connection>(std::move(library));
}

void DeviceFinderExtension::detectCommandPath(const std::shared_ptr<core::Connection>& connection, core::Device& device)
{
    // The choice rests on one command per candidate: a drive whose answer failed once would be
    // left with no path and drop out of the listing, so every candidate is asked once more.
    core::Status failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attachCommandPath(connection, device, failure)) {
            return;
        }
        DRAVO_LOG(warning) << "No command path answered for " << device.getAttributeString(attributes::DevicePath())
                           << (attempt == 0 ? "; asking again" : "");
    }
    // Behind the adapter nothing but the drive's own answers says what it is: without them the
    // drive is neither the maker's with some firmware nor another maker's. It stays listed, and
    // its entry says that it could not be identified.
    DRAVO_LOG(warning) << "The drive's last failure: " << failure.code << " = " << failure.message;
    protocol_identifiers::unanswered::markUnanswered(device);
}

void DeviceFinderExtension::matchLogicalDevices(core::DeviceList& devices, core::DeviceList& controllerDevices)
{
    for (const auto& disk : devices) {
        std::string path = disk->getAttributeString(attributes::DevicePath());
        if (!core::strings::contains(path, DISK_PATH, true)) {
            continue;
        }
        core::strings::replaceAll(path, DISK_PATH, "");
        if (path.empty()) {
            continue;
        }
        const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(core::strings::toInt<std::int64_t>(path)));
        for (const auto& member : controllerDevices) {
            if (member->getAttributes().getInt32(attributes::LSILogicalNumber()) == number) {
                mergeLogicalDevice(*disk, *member);
            }
        }
    }
}

}  // namespace dravo::device_finder_extensions::lsi
