// Which NVMe transport answers for a controller: the candidates in a fixed order, each proving
// itself with its own test on the port's one connection.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "dravo/command_paths/win/mmio/command_path_mmio/CommandPath_MMIO.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft_8_1/CommandPath_NVME_MSFT_8_1.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_windows_debug/CommandPath_NVME_Windows_Debug.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/device_finders/common/NvmeDriverFamily.h"

namespace dravo::device_finder_extensions::nvme {

namespace attributes = core::attributes;

namespace {

using Factory = std::function<std::shared_ptr<core::CommandPath>()>;

// The address attributes are written one or four bytes wide; the log shows the lowest byte.
unsigned lowByte(const core::Device& device, const core::Attribute& descriptor)
{
    const auto& attrs = device.getAttributes();
    // An attribute that was never set has size 0 and is logged as 0, so the log cannot tell it
    // from a real address of 0. The size check also keeps the byte pointer from being read when
    // there is nothing behind it. Windows stores integers low byte first, so the first byte is the
    // lowest: a four-byte 258 (0x00000102) is shown as 2.
    return attrs.getSize(descriptor) == 0 ? 0u : *attrs.getBytePointer(descriptor);
}

// Used for log lines only. The text starts with its own separator because it is appended straight
// after the device path, giving for example ". Target: 1. PathId: 0. LUN: 0".
std::string addressText(const core::Device& device)
{
    return ". Target: " + std::to_string(lowByte(device, attributes::TargetID())) +
           ". PathId: " + std::to_string(lowByte(device, attributes::PathID())) +
           ". LUN: " + std::to_string(lowByte(device, attributes::Lun()));
}

// One candidate: built and tested; a candidate that throws has failed like one whose test said
// no, so the next one still gets its turn.
std::shared_ptr<core::CommandPath> attempt(const Factory& make, const std::string& name, bool announce,
                                           const core::AttributeCollection& deviceAttributes, bool& passed)
{
    // Cleared before anything can throw, so the result never depends on what the caller's variable
    // held from an earlier candidate.
    passed = false;
    std::shared_ptr<core::CommandPath> candidate;
    try {
        // Building the path belongs inside the try as well: if the constructor throws, the
        // candidate stays null and passed stays false. If only the test throws, the candidate
        // exists but passed is still false.
        candidate = make();
        if (announce) {
            DRAVO_LOG(debug) << "Creating and checking command path: " << candidate->getName();
        }
        passed = candidate->test(deviceAttributes);
    } catch (const std::exception& e) {
        // The name comes in as a parameter because the candidate may be null here and could not be
        // asked for it. Exceptions not derived from std::exception are not caught and end the
        // whole selection.
        DRAVO_LOG(error) << "Command path " << name << " could not be tried: " << e.what();
    }
    // A failed candidate is returned too, so that its test failure can be read. It may be null;
    // only passed being true guarantees a usable object.
    return candidate;
}

}  // namespace

// Returns the first candidate whose test passes, or nullptr when none does. What is written to the
// device differs by branch: command sets, a driver mark, or for the register-level fallback the
// path itself, so a caller must not assume the same device state after each success.
std::shared_ptr<core::CommandPath> DeviceFinderExtension::getNVMECommandPath(
    const std::shared_ptr<core::Connection>& connection, core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    // A connection of another type leaves the path empty. That affects the log lines and also the
    // DevicePath attribute written by the MMIO branch.
    const auto* pathConnection = dynamic_cast<const connections::path::Connection*>(connection.get());
    const std::string devicePath = pathConnection == nullptr ? std::string() : pathConnection->getPath();
    DRAVO_LOG(debug) << "Testing for NVMe support on " << devicePath << addressText(device);
    const core::AttributeCollection& deviceAttributes = device.getAttributes();
    bool passed = false;
    // The drive's own failure on a road that carries firmware, should the register-level
    // fallback, which carries none, answer after it.
    core::Status firmwarePathFailure = core::statuses::success();
    // Reset on entry so that a failure from an earlier controller cannot be taken for this one's.
    // It is set again only when no candidate passes.
    lastPathFailure = core::statuses::success();
    // The latest recorded failure wins, and a candidate that reports none leaves the earlier one
    // in place: if candidate 2 fails with A, 3 reports nothing and 4 fails with B, B is kept;
    // without 4 it would be A. The null check covers candidates whose construction threw.
    const auto noteFailure = [&firmwarePathFailure](const std::shared_ptr<core::CommandPath>& failed) {
        if (failed && failed->getTestFailure() != core::statuses::success()) {
            firmwarePathFailure = failed->getTestFailure();
        }
    };

    // 1: the maker's debug driver.
    auto current = attempt([&] { return std::make_shared<command_paths::nvme::windows_debug::CommandPath>(connection); },
                           command_paths::nvme::windows_debug::CommandPath::NAME, true, deviceAttributes, passed);
    if (passed) {
        DRAVO_LOG(debug) << "Talking NVMe via " << current->getName() << " worked";
        DRAVO_LOG(info) << "Adding NVMe and Windows Debug Command support for WDNVMe";
        device.setCommandSet(core::commandset::NVME, current->getName());
        device.setCommandSet(core::commandset::WDNVME, current->getName());
        return current;
    }
    // Unlike the later candidates, this one is not passed to noteFailure, so its failure neither
    // marks the device nor reaches lastPathFailure.
    DRAVO_LOG(debug) << "Failed to talk via: " << command_paths::nvme::windows_debug::CommandPath::NAME;

    // 2: the "NvmeMini" interface of the maker's driver family and of drivers answering it alike.
    current = attempt([&] { return std::make_shared<command_paths::nvme::vexa::CommandPath>(connection); },
                      command_paths::nvme::vexa::CommandPath::NAME, true, deviceAttributes, passed);
    if (passed) {
        DRAVO_LOG(debug) << "Talking NVMe via " << current->getName() << " worked";
        return current;
    }
    DRAVO_LOG(debug) << "Failed to talk via: " << command_paths::nvme::vexa::CommandPath::NAME;
    noteFailure(current);

    // 3: the chipset RAID driver's own NVMe interface; the driver service tells its family.
    current = attempt([&] { return std::make_shared<command_paths::nvme::qurx::CommandPath>(connection); },
                      command_paths::nvme::qurx::CommandPath::NAME, true, deviceAttributes, passed);
    if (passed) {
        DRAVO_LOG(debug) << "Talking NVMe via " << current->getName() << " worked";
        device_finders::markNVMeDriverFamily(device);
        return current;
    }
    DRAVO_LOG(debug) << "Failed to talk via: " << command_paths::nvme::qurx::CommandPath::NAME;
    noteFailure(current);

    // 4: the NVMe driver that comes with Windows.
    if (inboxDriverPath) {
        current = attempt([&] { return std::make_shared<command_paths::nvme::msft::CommandPath>(connection); },
                          command_paths::nvme::msft::CommandPath::NAME, true, deviceAttributes, passed);
        if (passed) {
            DRAVO_LOG(debug) << "Talking NVMe via " << current->getName() << " worked";
            // The older inbox path below sets the same attribute, so it does not tell the two
            // apart; the returned path's name does.
            device.setAttributeBoolean(attributes::IsCommandPathNVMeMSFT(), true);
            return current;
        }
        noteFailure(current);
    }

    // 5: the older inbox driver, which carries firmware download and activation only.
    if (firmwareOnlyDriverPath) {
        current = attempt([&] { return std::make_shared<command_paths::nvme::msft_8_1::CommandPath>(connection); },
                          command_paths::nvme::msft_8_1::CommandPath::NAME, false, deviceAttributes, passed);
        if (passed) {
            DRAVO_LOG(debug) << "Talking NVMe (for firmware update only) via " << current->getName() << " worked";
            device.setAttributeBoolean(attributes::IsCommandPathNVMeMSFT(), true);
            return current;
        }
        DRAVO_LOG(debug) << "Failed to talk via: " << command_paths::nvme::msft_8_1::CommandPath::NAME;
        noteFailure(current);
    }

    // 6: the register-level fallback, tested without the device's address.
    if (mmioFallback) {
        DRAVO_LOG(debug) << "Failed to talk NVMe. Trying MMIO.";
        const core::AttributeCollection none;
        current = attempt([&] { return std::make_shared<command_paths::mmio::CommandPath>(connection); },
                          command_paths::mmio::CommandPath::NAME, true, none, passed);
        if (passed) {
            DRAVO_LOG(debug) << "Talking MMIO via " << current->getName() << " worked";
            // Set only if one of candidates 2 to 5 recorded a failure. If they merely did not
            // apply, MMIO is used without the mark.
            if (firmwarePathFailure != core::statuses::success()) {
                DRAVO_LOG(warning) << "The drive failed a transport that carries firmware ("
                                   << firmwarePathFailure.code << ": " << firmwarePathFailure.message
                                   << "); only MMIO answered";
                device.setAttributeBoolean(attributes::FirmwarePathFailed(), true);
            }
            device.setAttributeString(attributes::DevicePath(), devicePath);
            // The only branch that adds the path to the device here; the others just return it.
            device.addCommandPath(current);
            return current;
        }
        DRAVO_LOG(debug) << "Failed to talk via: " << command_paths::mmio::CommandPath::NAME;
        // Being last, a failure recorded here replaces any from the earlier candidates in what is
        // reported below.
        noteFailure(current);
    }

    // Still success when no candidate recorded a failure of the drive, which lets the caller tell
    // "nothing answered" from "the drive failed a test".
    lastPathFailure = firmwarePathFailure;
    current.reset();
    DRAVO_LOG(debug) << devicePath << addressText(device) << ". has failed to talk NVMe. Moving on.";
    return nullptr;
}

}  // namespace dravo::device_finder_extensions::nvme
