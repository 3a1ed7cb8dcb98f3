/*
 * Keeps the requests a driver has left open on a drive until the drive completes them, and hands
 * out the tags that pair the two. A held request is filed under its tag, found again by the tag in
 * a completion, or ended with the rest when the drive's controller is reset. One mutex guards the
 * table for all drives; requests are taken out of the table under it and released after it is
 * dropped.
 */
#include "platform/sim/nvme_miniport/Events.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/win/errors.h"

namespace sim::nvme_miniport::events {

namespace {

struct Pending {
    uint16_t cid = 0;
    std::shared_ptr<HeldIo> request;
    // Owned by the request too: a request released before its caller attached runs its transfer
    // at the attach, after the drive's table has let go of it, and must still find its answer.
    std::shared_ptr<drives::NvmeCompletion> cqe = std::make_shared<drives::NvmeCompletion>();
};

struct DriveEvents {
    std::vector<std::shared_ptr<Pending>> pending;
    uint16_t nextTag = 1;
};

std::mutex eventsLock;
std::map<const drives::AttachedDrive*, DriveEvents>& byDrive() {
    // Allocated once and never destroyed, so the table can still be reached while other statics
    // are torn down.
    static auto* table = new std::map<const drives::AttachedDrive*, DriveEvents>;
    return *table;
}

// The requests of a drive that have completed or were cancelled no longer count.
void prune(DriveEvents& events) {
    std::erase_if(events.pending, [](const std::shared_ptr<Pending>& p) { return p->request->released() || p->request->finished(); });
}

}  // namespace

std::shared_ptr<HeldIo> hold(drives::AttachedDrive& drive, uint16_t cid, std::span<BYTE> out, DWORD bytes,
                             bool validity, size_t completionAt) {
    auto pending = std::make_shared<Pending>();
    pending->cid = cid;
    // The transfer captures the completion entry and not the Pending, which owns this request:
    // capturing that would make a cycle that is never freed. It writes through the span, so the
    // caller's buffer must live until the transfer runs.
    pending->request = std::make_shared<HeldIo>([cqe = pending->cqe, out, bytes, validity, completionAt]() -> IoResult {
        const auto entry = cqe->toBytes();
        std::copy(entry.begin(), entry.end(), out.begin() + static_cast<std::ptrdiff_t>(completionAt));
        if (validity) {
            out[passThrough::CqeValidity] = 1;
            out[passThrough::CqeValidityError] = 6;
        }
        return {ERROR_SUCCESS, bytes};
    });
    std::lock_guard<std::mutex> guard(eventsLock);
    auto& events = byDrive()[&drive];
    prune(events);
    events.pending.push_back(pending);
    return pending->request;
}

void deliver(drives::AttachedDrive& drive, const std::vector<drives::NvmeCompletion>& completions) {
    std::vector<std::shared_ptr<Pending>> done;
    {
        std::lock_guard<std::mutex> guard(eventsLock);
        auto& events = byDrive()[&drive];
        prune(events);
        for (const auto& cqe : completions) {
            auto it = std::find_if(events.pending.begin(), events.pending.end(),
                                   [&](const std::shared_ptr<Pending>& p) { return p->cid == cqe.cid; });
            if (it == events.pending.end()) continue;  // cancelled meanwhile: nobody waits for it
            *(*it)->cqe = cqe;
            done.push_back(*it);
            events.pending.erase(it);
        }
    }
    // Releasing after the lock is gone lets whatever a release sets off call back into these
    // functions; the mutex is not recursive.
    for (auto& p : done) p->request->release();
}

void abortAll(drives::AttachedDrive& drive) {
    std::vector<std::shared_ptr<Pending>> done;
    {
        std::lock_guard<std::mutex> guard(eventsLock);
        auto& events = byDrive()[&drive];
        done.swap(events.pending);
    }
    for (auto& p : done) {
        *p->cqe = drives::NvmeCompletion{};
        p->cqe->cid = p->cid;
        // Bit 0 of the status word is the phase tag, so code 08h sits one bit up and the word
        // becomes 0010h.
        p->cqe->status = static_cast<uint16_t>(0x08 << 1);
        p->request->release();
    }
}

size_t held(const drives::AttachedDrive& drive) {
    std::lock_guard<std::mutex> guard(eventsLock);
    auto it = byDrive().find(&drive);
    if (it == byDrive().end()) return 0;
    prune(it->second);
    return it->second.pending.size();
}

uint16_t nextTag(const drives::AttachedDrive& drive) {
    std::lock_guard<std::mutex> guard(eventsLock);
    auto& events = byDrive()[&drive];
    uint16_t tag = events.nextTag++;
    // After tag 65535 the counter wraps to 0 and is moved on to 1, so tag 0 is never handed out.
    if (events.nextTag == 0) events.nextTag = 1;
    return tag;
}

}  // namespace sim::nvme_miniport::events
