// The maker's latency statistics pages, C1h for reads and C2h for writes: 4876 bytes, a version
// header (major, minor: 16 bits each) and the counters of the statistics group that the Log
// Specific Field selects, at the offsets of the page's version, zero everywhere else.
#include <algorithm>

#include "platform/sim/drives/NvmeController.h"

namespace sim::drives {

namespace latency_pages_detail {

constexpr uint8_t kReadPage = 0xC1, kWritePage = 0xC2;
constexpr std::size_t kPageBytes = 4876;
constexpr uint8_t kGroups = 4;

struct Placement {
    std::size_t first;    // byte of the first counter
    uint32_t lowest;      // its bucket number
    uint32_t count;
    std::size_t width;
    std::size_t average;  // 0: none
};

Placement placementOf(uint16_t major, uint16_t minor) {
    if (major == 4 && minor == 0) return {4, 1, 97, 4, 0};
    if (major == 1000 && minor == 0) return {4, 0, 8, 8, 68};
    return {4, 1, 1216, 4, 4868};
}

Bytes buildPage(const LatencyPages& p, bool reads, uint8_t group) {
    Bytes page(kPageBytes, 0);
    putLe(page, 0, p.major, 2);
    putLe(page, 2, p.minor, 2);
    const Placement at = placementOf(p.major, p.minor);
    const auto& groups = reads ? p.reads : p.writes;
    if (auto g = groups.find(group); g != groups.end())
        for (const auto& [bucket, count] : g->second)
            if (bucket >= at.lowest && bucket < at.lowest + at.count)
                putLe(page, at.first + at.width * (bucket - at.lowest), count, at.width);
    if (at.average != 0) putLe(page, at.average, reads ? p.readAverage : p.writeAverage, 8);
    return page;
}

}  // namespace latency_pages_detail

std::optional<NvmeResult> NvmeController::latencyLogPage(const NvmeCommand& c, std::span<uint8_t> data) const {
    using namespace latency_pages_detail;
    const uint8_t lid = static_cast<uint8_t>(c.cdw10() & 0xFF);
    if ((lid != kReadPage && lid != kWritePage) || !profile_.nvme.latency || !profile_.nvme.vendor.enabled)
        return std::nullopt;
    auto invalidField = [] { return nvmeStatus(nvme::kSctGeneric, nvme::kScInvalidField); };
    // The pages belong to the vendor UUID: on a controller with a UUID List only its index reads
    // them; without one, index 0 does.
    const std::size_t uuidIndex = c.cdw14() & 0x7F;
    const auto& uuids = profile_.nvme.uuids;
    if (uuids.empty() ? uuidIndex != 0
                      : (uuidIndex == 0 || uuidIndex > uuids.size() || uuids[uuidIndex - 1] != profile_.nvme.vendorLogUuid))
        return invalidField();
    const uint8_t group = static_cast<uint8_t>((c.cdw10() >> 8) & 0x7F);
    if (group >= kGroups) return invalidField();
    if (c.cdw12() != 0 || c.cdw13() != 0) return invalidField();
    const Bytes page = buildPage(*profile_.nvme.latency, lid == kReadPage, group);
    const uint32_t numd = ((c.cdw10() >> 16) | ((c.cdw11() & 0xFFFF) << 16)) + 1u;
    std::size_t moved = std::min<std::size_t>(static_cast<std::size_t>(numd) * 4, data.size());
    if (profile_.nvme.latency->bytes) moved = std::min<std::size_t>(moved, *profile_.nvme.latency->bytes);
    std::fill(data.begin(), data.end(), uint8_t{0});
    std::copy_n(page.begin(), std::min(moved, page.size()), data.begin());
    NvmeResult r;
    r.bytesTransferred = moved;
    return r;
}

}  // namespace sim::drives
