// Namespace Management (0Dh) and Namespace Attachment (15h) as a controller with namespace
// management answers them: capacity is taken from the NVM capacity as namespaces are created and
// given back when they are deleted, and a private namespace belongs to one controller at a time.
#include <algorithm>

#include "platform/sim/drives/NvmeController.h"

namespace sim::drives {

namespace namespaces_detail {

NvmeResult created(uint32_t nsid) {
    NvmeResult r;
    r.cqe.dw0 = nsid;
    return r;
}
NvmeResult genericStatus(uint8_t sc) { return nvmeStatus(nvme::kSctGeneric, sc); }
NvmeResult specificStatus(uint8_t sc) { return nvmeStatus(nvme::kSctCommandSpecific, sc); }

constexpr uint8_t kSelCreate = 0, kSelDelete = 1, kSelAttach = 0, kSelDetach = 1;
constexpr uint8_t kNmicShared = 0x01;

}  // namespace namespaces_detail

NvmeResult NvmeController::namespaceManagement(const NvmeCommand& c, std::span<uint8_t> data) {
    using namespace namespaces_detail;
    const uint8_t sel = static_cast<uint8_t>(c.cdw10() & 0xF);
    if (sel == kSelCreate) {
        // The host data is an Identify Namespace structure; NSZE to NMIC are what a create reads.
        if (data.size() < 384) return genericStatus(nvme::kScInvalidField);
        NvmeNamespace ns;
        ns.sizeBlocks = getLe(data, 0, 8);
        ns.capacityBlocks = getLe(data, 8, 8);
        const uint8_t fmt = data[26] & 0x0F;
        auto formats = lbaFormats();
        if (fmt >= formats.size()) return specificStatus(nvme::kScInvalidFormat);
        ns.lbaSize = formats[fmt];
        ns.dps = data[29];
        ns.nmic = data[30];
        ns.attached = false;
        if (ns.sizeBlocks == 0 || ns.capacityBlocks > ns.sizeBlocks) return genericStatus(nvme::kScInvalidField);
        if (ns.capacityBlocks < ns.sizeBlocks && !profile_.nvme.thinProvisioning)
            return specificStatus(nvme::kScThinProvisioningNotSupported);
        if (allocatedBytes() + ns.capacityBlocks * ns.lbaSize > totalCapacityBytes())
            return specificStatus(nvme::kScNamespaceInsufficientCapacity);
        uint32_t id = 0;
        const uint32_t chosen = profile_.nvme.assignNsid;
        if (chosen != 0 && chosen <= profile_.nvme.maxNamespaces && !findNamespace(chosen)) id = chosen;
        for (uint32_t i = 1; i <= profile_.nvme.maxNamespaces && id == 0; ++i)
            if (!findNamespace(i)) id = i;
        if (id == 0) return specificStatus(nvme::kScNamespaceIdUnavailable);
        ns.nsid = id;
        namespaces_.push_back(ns);
        std::sort(namespaces_.begin(), namespaces_.end(), [](const auto& a, const auto& b) { return a.nsid < b.nsid; });
        namespacesChanged();
        return created(id);
    }
    if (sel == kSelDelete) {
        // Host data sent with a delete is not read.
        if (c.nsid == 0xFFFFFFFFu) {
            namespaces_.clear();
        } else {
            auto it = std::find_if(namespaces_.begin(), namespaces_.end(), [&](const auto& n) { return n.nsid == c.nsid; });
            if (it == namespaces_.end()) return genericStatus(nvme::kScInvalidNamespace);
            namespaces_.erase(it);
        }
        namespacesChanged();
        return created(0);
    }
    return genericStatus(nvme::kScInvalidField);
}

NvmeResult NvmeController::namespaceAttachment(const NvmeCommand& c, std::span<uint8_t> data) {
    using namespace namespaces_detail;
    const uint8_t sel = static_cast<uint8_t>(c.cdw10() & 0xF);
    if (sel != kSelAttach && sel != kSelDetach) return genericStatus(nvme::kScInvalidField);
    auto it = std::find_if(namespaces_.begin(), namespaces_.end(), [&](const auto& n) { return n.nsid == c.nsid; });
    if (it == namespaces_.end()) return genericStatus(nvme::kScInvalidNamespace);
    if (data.size() < 2) return specificStatus(nvme::kScControllerListInvalid);
    const std::size_t count = getLe(data, 0, 2);
    bool ours = false;
    for (std::size_t i = 0; i < count && 2 + 2 * i + 1 < data.size(); ++i)
        ours = ours || getLe(data, 2 + 2 * i, 2) == profile_.nvme.controllerId;
    if (count == 0 || !ours) return specificStatus(nvme::kScControllerListInvalid);
    if (sel == kSelAttach && it->attached) return specificStatus(nvme::kScNamespaceAlreadyAttached);
    if (sel == kSelAttach && !(it->nmic & kNmicShared) && !it->sharedWith.empty())
        return specificStatus(nvme::kScNamespaceIsPrivate);
    if (sel == kSelDetach && !it->attached) return specificStatus(nvme::kScNamespaceNotAttached);
    it->attached = sel == kSelAttach;
    namespacesChanged();
    return created(0);
}

}  // namespace sim::drives
