// NVMe controllers the chipset RAID driver remaps behind its own port: its "OrvikRmp" interface
// tells the path and target ids in use, and each address gets its own command path search.
#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"

namespace dravo::device_finder_extensions::nvme {

namespace attributes = core::attributes;

namespace {

constexpr std::uint32_t REMAP_TIMEOUT_SECONDS = 10;
constexpr unsigned MASK_BITS = 32;

void fillRemapRequest(core::Payload& request, std::uint32_t controlCode, std::uint32_t returnCode)
{
    SRB_IO_CONTROL header{};
    header.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header.Signature, QURX_REMAP_SIGNATURE, sizeof header.Signature);
    header.Timeout = REMAP_TIMEOUT_SECONDS;
    header.ControlCode = controlCode;
    header.ReturnCode = returnCode;
    header.Length = 0;
    std::memcpy(request.data(), &header, sizeof header);
}

// The answer's ReturnCode is a mask, not a status; false when the call itself failed, twice:
// a remap request that failed once would hide every controller the driver remapped.
bool askMask(const std::shared_ptr<core::Connection>& connection, core::Payload& request, std::uint32_t& mask,
             DWORD& error)
{
    const core::Payload sent(request.data(), request.size());
    const core::Status status = core::failures::askAgainIfFailed(core::failures::Request::ioctl, [&] {
        std::memcpy(request.data(), sent.data(), sent.size());
        SetLastError(0);
        DWORD returned = 0;
        const BOOL answered = DeviceIoControl(command_paths::support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT,
                                              request.data(), request.size(), request.data(), request.size(), &returned,
                                              nullptr);
        error = GetLastError();
        return answered ? core::statuses::success() : command_paths::support::windowsError(error);
    });
    if (status != core::statuses::success()) return false;
    std::memcpy(&mask, request.data() + offsetof(SRB_IO_CONTROL, ReturnCode), sizeof mask);
    return true;
}

std::string pathOf(const core::Connection& connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    return path == nullptr ? std::string() : path->getPath();
}

// The address attributes as written: a part that is absent never equals one that is present.
std::int32_t addressPart(const core::Device& device, const core::Attribute& descriptor)
{
    return device.getAttributes().getInt32(descriptor);
}

}  // namespace

std::vector<DeviceFinderExtension::RemapAddress> DeviceFinderExtension::getScsiAddressesOfRemappedQurxControllers(
    const std::shared_ptr<core::Connection>& connection, std::int32_t port)
{
    std::vector<RemapAddress> addresses;
    const auto portByte = static_cast<std::uint8_t>(port);
    core::Payload request(sizeof(REMAP_PORT_REQUEST));
    fillRemapRequest(request, IOCTL_REMAPPORT_GET_PATHIDS_IMPLEMENTED, 0);
    DRAVO_LOG(debug) << "Calling DeviceIoControl IOCTL_SCSI_MINIPORT (IOCTL_REMAPPORT_GET_PATHIDS_IMPLEMENTED)";
    std::uint32_t pathMask = 0;
    DWORD error = 0;
    if (!askMask(connection, request, pathMask, error)) {
        DRAVO_LOG(error) << "Failed to call IOCTL_SCSI_MINIPORT (IOCTL_REMAPPORT_GET_PATHIDS_IMPLEMENTED). OS Error: "
                         << error;
        core::addUnlessNothingHere(unreadDevices, pathOf(*connection), command_paths::support::windowsError(error),
                                   core::failures::Request::ioctl);
        return addresses;
    }
    DRAVO_LOG(debug) << "Srb ReturnCode (IOCTL_REMAPPORT_GET_PATHIDS_IMPLEMENTED) = " << pathMask;
    for (unsigned p = 0; p < MASK_BITS; ++p) {
        if ((pathMask & (1u << p)) == 0) continue;
        const std::uint32_t address = portByte | (p << 8);
        fillRemapRequest(request, IOCTL_REMAPPORT_GET_TARGETIDS_IMPLEMENTED, address);
        DRAVO_LOG(debug) << "Calling DeviceIoControl IOCTL_SCSI_MINIPORT (IOCTL_REMAPPORT_GET_TARGETIDS_IMPLEMENTED) to "
                            "find targets for PathId: "
                         << p << ". The ReturnCode passed to the IOCTL call was: " << address;
        std::uint32_t targetMask = 0;
        if (!askMask(connection, request, targetMask, error)) {
            DRAVO_LOG(error)
                << "Failed to call IOCTL_SCSI_MINIPORT (IOCTL_REMAPPORT_GET_TARGETIDS_IMPLEMENTED). OS Error: " << error;
            core::addUnlessNothingHere(unreadDevices, pathOf(*connection), command_paths::support::windowsError(error),
                                   core::failures::Request::ioctl);
            continue;
        }
        DRAVO_LOG(debug) << "Srb ReturnCode (IOCTL_REMAPPORT_GET_TARGETIDS_IMPLEMENTED) = " << targetMask;
        for (unsigned t = 0; t < MASK_BITS; ++t) {
            if ((targetMask & (1u << t)) != 0) {
                addresses.push_back({portByte, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(t), 0});
            }
        }
    }
    return addresses;
}

bool DeviceFinderExtension::addRemappedQurxControllers(const std::shared_ptr<core::Connection>& connection,
                                                       core::Device& templateDevice, core::DeviceList& newDevices,
                                                       core::DeviceList& devices, bool& registerLevelAnswered)
{
    registerLevelAnswered = false;
    const auto& templateAttributes = templateDevice.getAttributes();
    const auto port = templateAttributes.getSize(attributes::SCSIPortNumber()) == 0
                          ? std::int8_t{-1}
                          : static_cast<std::int8_t>(*templateAttributes.getBytePointer(attributes::SCSIPortNumber()));
    const auto addresses = getScsiAddressesOfRemappedQurxControllers(connection, port);
    const std::string base = templateDevice.getAttributeString(attributes::DevicePath());
    // Every address starts from the template as the port scan made it: what one controller's
    // path search marks on a device (its driver family, its paths) must not reach the next.
    const core::Device pristine(templateDevice);
    bool added = false;
    for (const RemapAddress& address : addresses) {
        auto candidate = std::make_shared<core::Device>(pristine);
        candidate->setAttributeUInt8(attributes::PathID(), address.pathId);
        candidate->setAttributeUInt8(attributes::TargetID(), address.targetId);
        candidate->setAttributeUInt8(attributes::Lun(), address.lun);
        candidate->setAttributeUInt8(attributes::SCSIPortNumber(), address.port);
        bool known = false;
        for (const auto& found : devices) {
            if (addressPart(*found, attributes::SCSIPortNumber()) == address.port &&
                addressPart(*found, attributes::TargetID()) == address.targetId &&
                addressPart(*found, attributes::PathID()) == address.pathId &&
                addressPart(*found, attributes::Lun()) == address.lun) {
                DRAVO_LOG(info) << "This Qurx Remapped device: " << candidate->getAttributeString(attributes::DevicePath())
                                << " appears to be the same as: " << found->getAttributeString(attributes::DevicePath())
                                << " skipping Qurx Remapped path scanning.";
                known = true;
                break;
            }
        }
        if (known) continue;
        // The register-level road is tested without an address and reaches the port's own
        // controller whatever address it is given: its answer shows no controller at this one,
        // and taken for one it would list the port's drive again at every address of the mask.
        const auto addressedPath = [&]() -> std::shared_ptr<core::CommandPath> {
            auto found = getNVMECommandPath(connection, *candidate);
            if (found && found->getName() == command_paths::names::MMIO_VEXA) {
                DRAVO_LOG(debug) << "Only the register-level road answered; it names no controller at this address";
                registerLevelAnswered = true;
                return nullptr;
            }
            return found;
        };
        auto path = addressedPath();
        if (!path) {
            // The choice rests on one command per road: a controller whose answer failed once
            // would vanish from the listing, so its roads are asked once more. One that answers
            // neither time stays out, since a driver that does not know the request answers it
            // all the same and the addresses it seems to name may hold no controller at all.
            DRAVO_LOG(debug) << "No NVMe command path answered; asking once more";
            path = addressedPath();
        }
        const std::string where = "SCSI Port: " + std::to_string(address.port) + ". PathId: " +
                                  std::to_string(address.pathId) + ". TargetId: " + std::to_string(address.targetId);
        const std::string addressPath =
            base + "PATH" + std::to_string(address.pathId) + ":TARGET" + std::to_string(address.targetId) + ":";
        if (!path) {
            DRAVO_LOG(debug) << "Did not find NVMe command path! " << where;
            // A controller that failed a road it has, rather than one the driver does not know,
            // is there and could not be read.
            core::addUnlessNothingHere(unreadDevices, addressPath, lastPathFailure, core::failures::Request::ioctl);
            continue;
        }
        candidate->setAttributeString(attributes::DevicePath(), addressPath);
        DRAVO_LOG(debug) << "Found a remapped Qurx NVMe device! " << where;
        candidate->addCommandPath(path);
        identifyNVMECommandSet(*candidate, path);
        newDevices.push_back(std::move(candidate));
        added = true;
    }
    return added;
}

}  // namespace dravo::device_finder_extensions::nvme
