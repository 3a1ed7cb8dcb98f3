#include "platform/sim/qurx/HostMemoryCache.h"

#include <algorithm>
#include <cstring>

#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/win/errors.h"

namespace sim::qurx {

namespace {

namespace srb = nvme_miniport::srb;

constexpr size_t kStatusAt = 28, kStatusSize = 32;
constexpr uint32_t kSuccess = 1, kNoDrive = 3, kBadBuffer = 4, kEnableFailed = 5, kDisableFailed = 6;
constexpr uint32_t kNotCapable = 2, kDefaultStatus = 4, kRebootAfterEnable = 8, kRebootAfterDisable = 9;

uint32_t le(std::span<const BYTE> b, size_t off) { return static_cast<uint32_t>(drives::getLe(b, off, 4)); }

}  // namespace

HostMemoryCache::HostMemoryCache(Machine& machine, std::string controller)
    : machine_(machine), controller_(std::move(controller))
{
}

bool HostMemoryCache::isRequest(std::span<const BYTE> in)
{
    return in.size() >= srb::Signature + 8 && std::memcmp(in.data() + srb::Signature, "HMCACHE ", 8) == 0;
}

const Disk* HostMemoryCache::at(uint32_t address) const
{
    for (const Disk& d : machine_.disks()) {
        if (d.controller != controller_) continue;
        if ((uint32_t{d.pathId} << 16 | uint32_t{d.targetId} << 8 | d.lun) != address) continue;
        auto drive = drives::attachDrive(machine_, d);
        if (drive && drive->nvme() != nullptr) return &d;
    }
    return nullptr;
}

IoResult HostMemoryCache::answer(std::span<const BYTE> in, std::span<BYTE> out, const nlohmann::json* fault)
{
    const DWORD answered = static_cast<DWORD>(std::min(in.size(), out.size()));
    if (fault != nullptr && fault->contains("error")) return {(*fault)["error"].get<DWORD>(), 0};
    const size_t common = std::min(in.size(), out.size());
    std::copy_n(in.begin(), common, out.begin());
    auto reply = [&](uint32_t code) {
        if (out.size() >= srb::Size) drives::putLe(out, srb::ReturnCode, code, 4);
        DWORD bytes = answered;
        if (fault != nullptr && fault->contains("bytesReturned"))
            bytes = std::min<DWORD>((*fault)["bytesReturned"].get<DWORD>(), answered);
        return IoResult{ERROR_SUCCESS, bytes};
    };
    if (in.size() < srb::Size || out.size() < in.size()) return reply(kBadBuffer);
    const uint32_t controlCode = le(in, srb::ControlCode);
    const uint32_t length = le(in, srb::Length);
    const size_t size = controlCode == kHmcStatus ? kStatusSize : srb::Size;
    const bool known = controlCode == kHmcStatus || controlCode == kHmcEnable || controlCode == kHmcDisable;
    if (le(in, srb::HeaderLength) != srb::Size || !known || length != size - srb::Size || in.size() != size)
        return reply(kBadBuffer);
    if (fault != nullptr && fault->contains("returnCode")) return reply((*fault)["returnCode"].get<uint32_t>());
    const Disk* disk = at(le(in, srb::ReturnCode));
    if (disk == nullptr) return reply(kNoDrive);

    const auto where = disk->pointer() / "drive" / "hmc";
    const nlohmann::json document = machine_.document();
    const nlohmann::json cache = document.contains(where) ? document[where] : nlohmann::json();
    const bool capable = cache.is_object() && cache.value("capable", true);
    const uint32_t status = capable ? cache.value("status", kDefaultStatus) : kNotCapable;
    if (controlCode == kHmcStatus) {
        const uint32_t shown = fault != nullptr && fault->contains("status") ? (*fault)["status"].get<uint32_t>() : status;
        drives::putLe(out, kStatusAt, shown, 4);
        return reply(kSuccess);
    }
    const bool enable = controlCode == kHmcEnable;
    if (!capable) return reply(enable ? kEnableFailed : kDisableFailed);
    if (!keepState(machine_, where / "status", enable ? kRebootAfterEnable : kRebootAfterDisable, "hmc.state"))
        return reply(enable ? kEnableFailed : kDisableFailed);
    return reply(kSuccess);
}

}  // namespace sim::qurx
