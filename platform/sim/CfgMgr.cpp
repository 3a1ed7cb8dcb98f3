// The configuration manager over the machine's device tree.
#include <cstring>

#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/win/cfgmgr.h"

namespace {

template <class Pick>
CONFIGRET walk(const char* call, PDEVINST result, DEVINST from, ULONG flags, Pick pick) {
    if (result == nullptr) return CR_INVALID_POINTER;
    *result = 0;
    if (flags != 0) return CR_INVALID_FLAG;
    auto machine = sim::current();
    if (CONFIGRET fault = sim::nodeFault(*machine, call, from)) return fault;
    auto& impl = machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    sim::DevNode* node = impl.node(from);
    if (node == nullptr || impl.removed(from)) return CR_INVALID_DEVNODE;
    DWORD next = pick(impl, *node);
    if (next == 0 || impl.removed(next)) return CR_NO_SUCH_DEVNODE;
    *result = next;
    return CR_SUCCESS;
}

// A drive that fell off the bus during a command is found again when the bus is enumerated:
// it has been through a power cycle and runs what it ran before (or an image it had saved).
void returnDroppedDrives(sim::Machine& machine) {
    for (const sim::Disk& disk : machine.disks()) {
        auto drive = sim::drives::attachDrive(machine, disk);
        if (!drive) continue;
        std::lock_guard<std::mutex> guard(drive->lock());
        if (drive->present()) continue;
        drive->powerCycle();
        machine.record("drive.return", "disk" + std::to_string(disk.number));
    }
}

}  // namespace

CONFIGRET WINAPI CM_Locate_DevNode_ExA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags, HMACHINE hMachine) {
    if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (hMachine != nullptr) return CR_INVALID_MACHINENAME;
    if ((ulFlags & ~0x7u) != 0) return CR_INVALID_FLAG;
    auto machine = sim::current();
    if (CONFIGRET fault = machine->takeFault("CM_Locate_DevNode_ExA", pDeviceID == nullptr ? "" : pDeviceID)) return fault;
    auto& impl = machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    if (pDeviceID == nullptr || pDeviceID[0] == 0) {
        *pdnDevInst = 1;
        return CR_SUCCESS;
    }
    for (const auto& node : impl.nodes) {
        if (!sim::kernel::equalsIgnoreCase(node.instanceId, pDeviceID)) continue;
        if (impl.removed(node.devInst) && (ulFlags & CM_LOCATE_DEVNODE_PHANTOM) == 0) return CR_NO_SUCH_DEVNODE;
        *pdnDevInst = node.devInst;
        return CR_SUCCESS;
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Reenumerate_DevNode_Ex(DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    if (hMachine != nullptr) return CR_INVALID_MACHINENAME;
    if ((ulFlags & ~0x7u) != 0) return CR_INVALID_FLAG;
    auto machine = sim::current();
    if (CONFIGRET fault = sim::nodeFault(*machine, "CM_Reenumerate_DevNode_Ex", dnDevInst)) return fault;
    std::string id;
    {
        auto& impl = machine->impl();
        std::lock_guard<std::mutex> guard(impl.lock);
        sim::DevNode* node = impl.node(dnDevInst);
        if (node == nullptr || impl.removed(dnDevInst)) return CR_INVALID_DEVNODE;
        id = node->instanceId;
    }
    bool fails = machine->rescanFails();
    machine->record("rescan", id, fails ? "failed" : "");
    if (fails) return CR_FAILURE;
    returnDroppedDrives(*machine);
    sim::nvme_inbox::followNamespaces(*machine, dnDevInst);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return walk("CM_Get_Parent", pdnDevInst, dnDevInst, ulFlags, [](sim::Machine::Impl&, const sim::DevNode& n) { return n.parent; });
}

CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return walk("CM_Get_Child", pdnDevInst, dnDevInst, ulFlags, [](sim::Machine::Impl& impl, const sim::DevNode& n) -> DWORD {
        if (n.disabled) return 0;
        for (DWORD c : n.children)
            if (!impl.removed(c)) return c;
        return 0;
    });
}

CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return walk("CM_Get_Sibling", pdnDevInst, dnDevInst, ulFlags, [](sim::Machine::Impl& impl, const sim::DevNode& n) -> DWORD {
        sim::DevNode* parent = impl.node(n.parent);
        if (parent == nullptr) return 0;
        const auto& kids = parent->children;
        for (size_t i = 0; i < kids.size(); ++i)
            if (kids[i] == n.devInst) return i + 1 < kids.size() ? kids[i + 1] : 0;
        return 0;
    });
}

CONFIGRET WINAPI CM_Get_Device_ID_ExA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags, HMACHINE hMachine) {
    if (Buffer == nullptr) return CR_INVALID_POINTER;
    if (hMachine != nullptr) return CR_INVALID_MACHINENAME;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    auto machine = sim::current();
    if (CONFIGRET fault = sim::nodeFault(*machine, "CM_Get_Device_ID_ExA", dnDevInst)) return fault;
    auto& impl = machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    sim::DevNode* node = impl.node(dnDevInst);
    if (node == nullptr) return CR_INVALID_DEVNODE;
    const std::string& id = node->instanceId;
    if (BufferLen < id.size()) {
        // As much of the id as fits, unterminated, as the configuration manager leaves it.
        std::memcpy(Buffer, id.data(), BufferLen);
        return CR_BUFFER_SMALL;
    }
    // A buffer of exactly the id's length gets the id without its terminator, as Windows does.
    std::memcpy(Buffer, id.data(), id.size());
    if (BufferLen > id.size()) Buffer[id.size()] = 0;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags) {
    if (pulLen == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    auto machine = sim::current();
    auto& impl = machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    sim::DevNode* node = impl.node(dnDevInst);
    if (node == nullptr) return CR_INVALID_DEVNODE;
    *pulLen = static_cast<ULONG>(node->instanceId.size());
    return CR_SUCCESS;
}
