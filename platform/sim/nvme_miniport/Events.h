// Asynchronous Event Requests that a miniport driver holds for a drive (see NvmeMiniport.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"

namespace sim::nvme_miniport::events {

// A held request: its tag on the drive, and the request buffer the completion goes into.
// `validity` says whether the driver writes the CqeValidity bytes; `completionAt` is where its
// request carries the completion entry.
std::shared_ptr<HeldIo> hold(drives::AttachedDrive& drive, uint16_t cid, std::span<BYTE> out, DWORD bytes,
                             bool validity, size_t completionAt = passThrough::Completion);
// Hands the completions the drive finished since the last call to their held requests. Called
// with the drive's lock not held.
void deliver(drives::AttachedDrive& drive, const std::vector<drives::NvmeCompletion>& completions);
// Completes every held request of the drive with "Commands Aborted due to SQ Deletion": the
// controller reset dropped them.
void abortAll(drives::AttachedDrive& drive);
size_t held(const drives::AttachedDrive& drive);
// A tag for the driver's next command to the drive.
uint16_t nextTag(const drives::AttachedDrive& drive);

}  // namespace sim::nvme_miniport::events
