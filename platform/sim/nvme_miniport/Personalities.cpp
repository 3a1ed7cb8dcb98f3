// The NVMe miniport driver personalities and their test interface (see NvmeMiniport.h).
#include <cstdio>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/sim/nvme_miniport/Events.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/win/errors.h"

namespace sim::nvme_miniport {

namespace {

// A disk of a miniport driver: the driver's requests, and SCSI pass-through answered the way the
// inbox NVMe driver translates it, for the namespace LUN + 1 of the disk's own drive.
class MiniportDisk : public MiniportDriver {
public:
    MiniportDisk(const DeviceBinding& b, Flavour flavour)
        : MiniportDriver(b, std::move(flavour)), disk_(*b.disk) {}

protected:
    IoResult otherRequest(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        const nvme_inbox::Target where{machine_, controller_, disk_.number, uint32_t{disk_.lun} + 1,
                                       [this](const drives::NvmeCommand& c, std::span<uint8_t> data) {
                                           auto drive = drives::attachDrive(machine_, disk_);
                                           if (!drive || drive->nvme() == nullptr || !drive->present())
                                               return drives::NvmeResult{drives::Outcome::Gone, {}, 0};
                                           std::lock_guard<std::mutex> guard(drive->lock());
                                           return drive->nvme()->submitAdmin(c, data);
                                       }};
        if (auto answer = nvme_inbox::translateScsi(where, code, in, out)) return *answer;
        return {ERROR_INVALID_FUNCTION, 0};
    }

private:
    const Disk& disk_;
};

void add(const std::string& name, const Flavour& flavour) {
    registerPersonality(name, [flavour](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk != nullptr) return std::make_shared<MiniportDisk>(b, flavour);
        return std::make_shared<MiniportDriver>(b, flavour);
    });
}

std::shared_ptr<drives::AttachedDrive> driveOf(Machine& machine, size_t disk) {
    for (const Disk& d : machine.disks())
        if (d.number == disk) {
            auto drive = drives::attachDrive(machine, d);
            if (drive && drive->nvme() != nullptr) return drive;
        }
    throw std::invalid_argument("no NVMe drive on disk " + std::to_string(disk));
}

}  // namespace

void registerPersonalities() {
    add("vexa", Flavour{});
    Flavour debug;
    debug.answersIdentification = true;
    add("vexa-debug", debug);
    Flavour other;
    other.writesValidity = false;
    other.resets = false;
    add("nvmemini", other);
    Flavour raid;
    raid.signature = "NvmeRAID";
    raid.byDiskId = true;
    add("nvmeraid", raid);
}

std::vector<Request> requests(const Machine& machine) {
    std::vector<Request> found;
    for (const auto& record : inbox::ioctls(machine, nvme_inbox::codes::kScsiMiniport)) {
        Request r;
        r.target = record.target;
        r.size = record.input.size();
        r.outSize = record.outSize;
        r.input = record.input;
        const std::span<const uint8_t> in(r.input);
        if (in.size() < srb::Size) {
            found.push_back(std::move(r));
            continue;
        }
        r.headerLength = static_cast<uint32_t>(drives::getLe(in, srb::HeaderLength, 4));
        r.signature.assign(in.begin() + srb::Signature, in.begin() + srb::Signature + 8);
        r.timeout = static_cast<uint32_t>(drives::getLe(in, srb::Timeout, 4));
        r.controlCode = static_cast<uint32_t>(drives::getLe(in, srb::ControlCode, 4));
        r.returnCode = static_cast<uint32_t>(drives::getLe(in, srb::ReturnCode, 4));
        r.length = static_cast<uint32_t>(drives::getLe(in, srb::Length, 4));
        if (in.size() >= passThrough::Data) {
            using namespace passThrough;
            r.direction = static_cast<uint32_t>(drives::getLe(in, Direction, 4));
            r.queueId = static_cast<uint32_t>(drives::getLe(in, QueueId, 4));
            r.dataBufferLen = static_cast<uint32_t>(drives::getLe(in, DataBufferLen, 4));
            r.metaDataLen = static_cast<uint32_t>(drives::getLe(in, MetaDataLen, 4));
            r.returnBufferLen = static_cast<uint32_t>(drives::getLe(in, ReturnBufferLen, 4));
            r.command.assign(in.begin() + Command, in.begin() + Command + 64);
            const size_t n = std::min<size_t>(r.dataBufferLen, in.size() - Data);
            r.data.assign(in.begin() + Data, in.begin() + static_cast<std::ptrdiff_t>(Data + n));
        }
        found.push_back(std::move(r));
    }
    return found;
}

void postAsyncEvent(Machine& machine, size_t disk, uint8_t type, uint8_t info, uint8_t logPage) {
    auto drive = driveOf(machine, disk);
    std::vector<drives::NvmeCompletion> finished;
    {
        std::lock_guard<std::mutex> guard(drive->lock());
        drive->nvme()->postAsyncEvent(type, info, logPage);
        finished = drive->nvme()->takeAsyncCompletions();
    }
    events::deliver(*drive, finished);
}

size_t heldEventRequests(Machine& machine, size_t disk) { return events::held(*driveOf(machine, disk)); }

}  // namespace sim::nvme_miniport
