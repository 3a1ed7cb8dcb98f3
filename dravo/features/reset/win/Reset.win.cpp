// The two resets on Windows: one command through the device's generic IOCTL path, or the
// controller's device node disabled and enabled again through the device installer.
#include <cstring>
#include <vector>

#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/reset/Reset.h"
#include "platform/win/console.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/setupapi.h"

namespace dravo::features::reset {

namespace {

// Size of the instance id buffer, terminator included. An id that does not fit makes the lookup
// fail, and that node is skipped.
constexpr DWORD kInstanceIdBytes = 1024;

bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

// DIF_PROPERTYCHANGE with the given state on one node.
bool changeState(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD state)
{
    const char* what = state == DICS_DISABLE ? "disable." : "enable.";
    SP_PROPCHANGE_PARAMS params{};
    // cbSize is the size of the header alone; the size of the whole structure goes to the call
    // below. The device installer expects both.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = state;
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    // Zero selects the current hardware profile, to which the scope above limits the change.
    params.HwProfile = 0;
    // The installer is called only once the parameters are stored on the node, as it takes the
    // wanted state from there.
    const bool ok = SetupDiSetClassInstallParamsA(set, &node, &params.ClassInstallHeader, sizeof params) &&
                    SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &node);
    DRAVO_LOG(info) << (ok ? "Successfully " : "Failed to ") << (ok ? (state == DICS_DISABLE ? "disabled." : "enabled.") : what);
    return ok;
}

bool needsReboot(HDEVINFO set, SP_DEVINFO_DATA& node)
{
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    // If the flags cannot be read, a reboot is assumed to be needed.
    if (!SetupDiGetDeviceInstallParamsA(set, &node, &params)) {
        DRAVO_LOG(info) << "Failed to get current device state.";
        return true;
    }
    return (params.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)) != 0;
}

void requestReboot()
{
    DRAVO_LOG(info) << "Requesting a reboot";
    // Without a file queue to judge by, the call takes a restart as necessary and asks the user.
    // The answer is not looked at, so callers carry on to their return.
    SetupPromptReboot(nullptr, GetConsoleWindow(), FALSE);
}

// The device-information set lives for one reset.
class NodeSet {
public:
    // Takes in storage port devices that are present now. Failure yields INVALID_HANDLE_VALUE and
    // not null, so the destructor and driverReset test for that value.
    NodeSet()
        : set_(SetupDiGetClassDevsA(&GUID_DEVINTERFACE_STORAGEPORT, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT))
    {
    }
    ~NodeSet()
    {
        if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
    }
    // A copy would destroy the same list a second time.
    NodeSet(const NodeSet&) = delete;
    NodeSet& operator=(const NodeSet&) = delete;
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

}  // namespace

core::Status Reset::nvmeReset()
{
    DRAVO_LOG(debug) << "Issue adapter reset.";
    // Whatever reason canRun had, the caller gets this one status.
    if (!succeeded(canRun())) return statuses::noResetSystemLimitations();

    core::CommandResult answer;
    if (device->getAttributeBoolean(core::attributes::IsCommandPathNVMeQurxe())) {
        commands::generic_ioctl::OFANVMeReset reset;
        // The driver takes the disk to reset in the ReturnCode word and answers there.
        const std::uint32_t disk = device->getAttributeUInt32(core::attributes::QurxeDiskId());
        // ReturnCode lies 20 bytes into SRB_IO_CONTROL, so the disk number fills bytes 20 to 23.
        // memcpy avoids any demand on the alignment of the buffer.
        std::memcpy(reset.inputBuffer.data() + offsetof(SRB_IO_CONTROL, ReturnCode), &disk, sizeof disk);
        answer = device->sendCommand(reset);
    } else {
        // The input is a single byte, the path id of the bus to reset, at the start of the buffer.
        commands::generic_ioctl::Reset reset;
        *reset.inputBuffer.data() = static_cast<std::uint8_t>(device->getAttributeUInt32(core::attributes::PathID()));
        answer = device->sendCommand(reset);
    }
    if (!succeeded(answer.getStatus())) {
        DRAVO_LOG(error) << "The reset failed: " << answer.getStatus().toString();
        return statuses::nvmeResetFailed();
    }
    return answer.getStatus();
}

// Finds the node whose instance id equals the ControllerID attribute, closes the device's paths,
// then disables and enables the node with a rescan after each step. The set has to outlive all of
// this, since the node data refers to an element in it.
core::Status Reset::driverReset()
{
    DRAVO_LOG(debug) << "Attempt to reset driver.";
    NodeSet nodes;
    if (nodes.get() == INVALID_HANDLE_VALUE) return statuses::nvmeResetFailed();
    const std::string controllerId = device->getAttributeString(core::attributes::ControllerID());
    SP_DEVINFO_DATA node{};
    bool found = false;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA candidate{};
        // The enumeration call rejects a structure whose size is not filled in.
        candidate.cbSize = sizeof candidate;
        if (!SetupDiEnumDeviceInfo(nodes.get(), index, &candidate)) break;
        std::vector<char> id(kInstanceIdBytes, '\0');
        SetLastError(0);
        // An unreadable id passes over this node and the search goes on.
        if (!SetupDiGetDeviceInstanceIdA(nodes.get(), &candidate, id.data(), kInstanceIdBytes, nullptr)) continue;
        const std::string instanceId(id.data());
        DRAVO_LOG(info) << "Check if controller id matches: " << core::strings::makePrintable(instanceId);
        // The match is exact, including case.
        if (instanceId == controllerId) {
            DRAVO_LOG(info) << "Match!";
            node = candidate;
            found = true;
            break;
        }
    }
    if (!found) return statuses::nvmeResetFailed();

    // The node's own handles must go, or the disable waits for them.
    const core::Device::CommandPathMap paths = device->getCommandPaths();
    for (const auto& [name, path] : paths) {
        // A map entry may hold no path, hence the test. The paths are not opened again here.
        if (path) path->closeConnection();
    }

    if (!changeState(nodes.get(), node, DICS_DISABLE)) {
        requestReboot();
        return statuses::nvmeResetFailed();
    }
    system->rescan();
    // Read before the enable, which may change the node's flags; the answer is kept for the
    // decision at the end.
    const bool rebootAfterDisable = needsReboot(nodes.get(), node);
    if (!changeState(nodes.get(), node, DICS_ENABLE)) {
        // The node is still disabled at this point, so a restart is requested along with the
        // failure.
        requestReboot();
        return statuses::nvmeResetFailed();
    }
    system->rescan();
    // A need seen after either step leads to one prompt, and the result is still success.
    if (needsReboot(nodes.get(), node) || rebootAfterDisable) requestReboot();
    return core::statuses::success();
}

}  // namespace dravo::features::reset
