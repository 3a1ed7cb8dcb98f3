// The chipset RAID driver's requests read back from the machine's journal (see Qurx.h).
#include <algorithm>
#include <cstring>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/qurx/Qurx.h"

namespace sim::qurx {

namespace {

constexpr DWORD kScsiMiniport = 0x0004D008;

bool kovaldCode(uint32_t code) {
    for (uint32_t k : {0xE0002028u, 0xE000202Cu, 0xE0002030u, 0xE0002034u, 0xE0002020u, 0xE0002024u})
        if (code == k) return true;
    return false;
}

}  // namespace

std::vector<Request> requests(const Machine& machine) {
    std::vector<Request> found;
    for (const auto& record : inbox::ioctls(machine, kScsiMiniport)) {
        const std::span<const uint8_t> in(record.input);
        if (in.size() < 28) continue;
        Request r;
        r.signature.assign(in.begin() + 4, in.begin() + 12);
        r.controlCode = static_cast<uint32_t>(drives::getLe(in, 16, 4));
        const bool mine = r.signature == "OrvikNvm" || r.signature == "OrvikFw " || r.signature == "OrvikRmp" ||
                          r.signature == "HMCACHE " ||
                          (r.signature == "NvmeRAID" && kovaldCode(r.controlCode));
        if (!mine) continue;
        r.target = record.target;
        r.size = in.size();
        r.input = record.input;
        r.headerLength = static_cast<uint32_t>(drives::getLe(in, 0, 4));
        r.timeout = static_cast<uint32_t>(drives::getLe(in, 12, 4));
        r.returnCode = static_cast<uint32_t>(drives::getLe(in, 20, 4));
        r.length = static_cast<uint32_t>(drives::getLe(in, 24, 4));
        auto take = [&](size_t from, size_t count) {
            from = std::min(from, in.size());
            count = std::min(count, in.size() - from);
            return std::vector<uint8_t>(in.begin() + static_cast<std::ptrdiff_t>(from),
                                        in.begin() + static_cast<std::ptrdiff_t>(from + count));
        };
        if ((r.signature == "OrvikNvm" || r.signature == "OrvikFw ") && in.size() >= 32) {
            r.fixed = in[28];
            r.pathId = in[29];
            r.targetId = in[30];
            r.lun = in[31];
        }
        if (r.signature == "OrvikNvm" && in.size() >= 164) {
            r.command = take(32, 64);
            r.ioQueue = in[96];
            r.dataOffset = static_cast<uint32_t>(drives::getLe(in, 116, 4));
            r.dataLength = static_cast<uint32_t>(drives::getLe(in, 120, 4));
            r.data = take(164, r.dataLength);
        }
        if (r.signature == "OrvikFw " && in.size() >= 68) {
            r.frbVersion = static_cast<uint32_t>(drives::getLe(in, 32, 4));
            r.frbSize = static_cast<uint32_t>(drives::getLe(in, 36, 4));
            r.function = static_cast<uint32_t>(drives::getLe(in, 40, 4));
            r.flags = static_cast<uint32_t>(drives::getLe(in, 44, 4));
            r.dataBufferOffset = static_cast<uint32_t>(drives::getLe(in, 48, 4));
            r.dataBufferLength = static_cast<uint32_t>(drives::getLe(in, 52, 4));
            r.blockVersion = static_cast<uint32_t>(drives::getLe(in, 56, 4));
            r.blockSize = static_cast<uint32_t>(drives::getLe(in, 60, 4));
            if (r.function == 2 && in.size() >= 88) {
                r.offset = drives::getLe(in, 64, 8);
                r.bufferSize = drives::getLe(in, 72, 8);
                r.slot = in[80];
                r.data = take(88, static_cast<size_t>(std::min<uint64_t>(r.bufferSize, in.size())));
            } else {
                r.slot = in[64];
            }
        }
        found.push_back(std::move(r));
    }
    return found;
}

}  // namespace sim::qurx
