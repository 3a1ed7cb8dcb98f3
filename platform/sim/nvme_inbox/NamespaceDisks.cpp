// The inbox NVMe driver shows one disk per namespace attached to its controller. A namespace
// that is detached or deleted takes its disk away, and one attached again brings it back, but
// Windows learns of either only when the bus is enumerated again: until then the device tree
// keeps what it had.
#include <mutex>

#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"

namespace sim::nvme_inbox {

namespace {

constexpr char kStack[] = "inbox-nvme";

bool namespaceAttached(drives::AttachedDrive& drive, uint32_t nsid) {
    std::lock_guard<std::mutex> guard(drive.lock());
    for (const auto& ns : drive.nvme()->namespaces())
        if (ns.nsid == nsid && ns.attached) return true;
    return false;
}

bool below(Machine::Impl& impl, DWORD devInst, DWORD from) {
    for (DevNode* n = impl.node(devInst); n != nullptr; n = impl.node(n->parent))
        if (n->devInst == from) return true;
    return false;
}

}  // namespace

void followNamespaces(Machine& machine, DWORD from) {
    for (const Disk& disk : machine.disks()) {
        if (disk.hidden || disk.stack != kStack) continue;
        auto drive = drives::attachDrive(machine, disk);
        if (!drive || drive->nvme() == nullptr) continue;
        const uint32_t nsid = static_cast<uint32_t>(disk.lun) + 1;
        const bool shown = namespaceAttached(*drive, nsid);
        bool changed = false;
        {
            auto& impl = machine.impl();
            std::lock_guard<std::mutex> guard(impl.lock);
            auto at = impl.pathNodes.find(kernel::lower("\\\\.\\PHYSICALDRIVE" + std::to_string(disk.number)));
            if (at == impl.pathNodes.end() || !below(impl, at->second, from)) continue;
            DevNode* node = impl.node(at->second);
            if (node == nullptr || node->gone != shown) continue;
            node->gone = !shown;
            changed = true;
        }
        if (changed)
            machine.record(shown ? "disk.arrival" : "disk.removal", "disk" + std::to_string(disk.number),
                           "nsid=" + std::to_string(nsid));
    }
}

}  // namespace sim::nvme_inbox
