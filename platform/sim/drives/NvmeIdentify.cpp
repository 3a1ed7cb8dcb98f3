// The data structures an NVMe controller reports: Identify Controller and Namespace, the
// namespace identification descriptors, and the standard log pages, at the base
// specification's offsets.
#include <algorithm>

#include "platform/sim/drives/NvmeController.h"

namespace sim::drives {

namespace {

void put128(Bytes& b, std::size_t off, uint64_t v) {
    putLe(b, off, v, 8);
    putLe(b, off + 8, 0, 8);
}

int log2Of(uint32_t v) {
    int n = 0;
    while ((1u << (n + 1)) <= v) ++n;
    return n;
}

}  // namespace

std::vector<uint32_t> NvmeController::lbaFormats() const {
    std::vector<uint32_t> sizes{512, 4096};
    for (const auto& ns : namespaces_)
        if (std::find(sizes.begin(), sizes.end(), ns.lbaSize) == sizes.end()) sizes.push_back(ns.lbaSize);
    if (sizes.size() > 16) sizes.resize(16);
    return sizes;
}

uint64_t NvmeController::allocatedBytes() const {
    uint64_t sum = 0;
    for (const auto& ns : namespaces_) sum += ns.capacityBlocks * ns.lbaSize;
    return sum;
}

uint64_t NvmeController::totalCapacityBytes() const {
    if (profile_.nvme.totalCapacityBytes) return profile_.nvme.totalCapacityBytes;
    uint64_t fromProfile = 0;
    for (const auto& ns : profile_.nvme.namespaces) fromProfile += ns.capacityBlocks * ns.lbaSize;
    return std::max(fromProfile, profile_.capacityBlocks * profile_.logicalSectorSize);
}

const NvmeNamespace* NvmeController::findNamespace(uint32_t nsid) const {
    for (const auto& ns : namespaces_)
        if (ns.nsid == nsid) return &ns;
    return nullptr;
}

Bytes NvmeController::identifyController() const {
    const NvmeProfile& n = profile_.nvme;
    Bytes b(4096, 0);
    if (profile_.recorded.identifyController) {
        b = *profile_.recorded.identifyController;
    } else {
        putLe(b, 0, n.vid, 2);
        putLe(b, 2, n.ssvid, 2);
        putAscii(b, 4, profile_.serial, 20);
        putAscii(b, 24, profile_.model, 40);
        b[72] = 6;  // arbitration burst
        putLe(b, 73, n.ieeeOui, 3);
        b[76] = n.subsystemControllers.size() > 1 ? 0x02 : 0x00;
        b[77] = n.mdts;
        putLe(b, 78, n.controllerId, 2);
        putLe(b, 80, n.version, 4);
        putLe(b, 84, 500000, 4);   // RTD3 resume latency, microseconds
        putLe(b, 88, 1000000, 4);  // RTD3 entry latency
        putLe(b, 92, ((n.oacs & 0x0008) ? 0x100 : 0) | 0x200, 4);  // namespace attribute, firmware activation notices
        putLe(b, 96, n.ctratt, 4);
        b[111] = 1;                // I/O controller
        putLe(b, 256, n.oacs, 2);
        b[258] = 3;                // abort command limit
        b[259] = n.aerl;
        b[260] = static_cast<uint8_t>((n.slot1ReadOnly ? 1 : 0) | (n.firmwareSlots << 1) | (n.activateWithoutReset ? 0x10 : 0));
        b[261] = n.lpa;
        b[262] = n.elpe;
        b[263] = 0;                // one power state
        putLe(b, 266, 343, 2);     // warning composite temperature, kelvin
        putLe(b, 268, 355, 2);     // critical composite temperature
        if (n.oacs & 0x0008) {
            put128(b, 280, totalCapacityBytes());
            put128(b, 296, totalCapacityBytes() - std::min(totalCapacityBytes(), allocatedBytes()));
        }
        putLe(b, 312, n.rpmbs, 4);
        b[319] = n.fwug;
        putLe(b, 328, n.sanicap, 4);
        putLe(b, 352, n.pels, 4);
        b[512] = 0x66;             // 64-byte submission entries
        b[513] = 0x44;             // 16-byte completion entries
        putLe(b, 516, n.maxNamespaces, 4);
        putLe(b, 520, n.oncs, 2);
        b[524] = n.fna;
        b[525] = n.vwc;
        putAscii(b, 768, n.subnqn, 256);
        for (std::size_t i = 768 + n.subnqn.size(); i < 1024; ++i) b[i] = 0;  // NUL padded, not spaces
        if (n.powerStates.empty()) {
            putLe(b, 2048, 600, 2);  // power state 0: 6.00 W
        } else {
            b[263] = static_cast<uint8_t>(n.powerStates.size() - 1);
            for (std::size_t i = 0; i < n.powerStates.size(); ++i)
                std::copy(n.powerStates[i].begin(), n.powerStates[i].end(), b.begin() + static_cast<std::ptrdiff_t>(2048 + 32 * i));
        }
        for (std::size_t i = 0; i < n.vendorIdentify.size(); ++i) b[3072 + i] = n.vendorIdentify[i];
        // The PPID lives in the vendor area as a counted text: its length, then the characters.
        if (!profile_.state.ppid.empty()) {
            b[3092] = static_cast<uint8_t>(profile_.state.ppid.size());
            for (std::size_t i = 0; i < profile_.state.ppid.size(); ++i)
                b[3093 + i] = static_cast<uint8_t>(profile_.state.ppid[i]);
        }
    }
    for (const auto& [offset, bytes] : n.identifyFields)
        std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
    putAscii(b, 64, profile_.state.firmware, 8);
    return b;
}

Bytes NvmeController::identifyNamespace(uint32_t nsid) const {
    const NvmeNamespace* ns = findNamespace(nsid);
    if (!ns) return {};
    if (auto r = profile_.recorded.identifyNamespace.find(nsid); r != profile_.recorded.identifyNamespace.end())
        return r->second;
    Bytes b(4096, 0);
    putLe(b, 0, ns->sizeBlocks, 8);
    putLe(b, 8, ns->capacityBlocks, 8);
    putLe(b, 16, ns->usedBlocks.value_or(ns->capacityBlocks), 8);
    auto formats = lbaFormats();
    auto idx = std::find(formats.begin(), formats.end(), ns->lbaSize) - formats.begin();
    // A namespace formatted with metadata uses a format of its own: the block size with MS.
    const bool withMetadata = ns->metadataSize != 0 && formats.size() < 16;
    if (withMetadata) {
        idx = static_cast<std::ptrdiff_t>(formats.size());
        formats.push_back(ns->lbaSize);
    }
    b[25] = static_cast<uint8_t>(formats.size() - 1);
    b[26] = static_cast<uint8_t>(idx | (ns->metadataAtEnd ? 0x10 : 0));
    b[28] = ns->dpc;
    b[29] = ns->dps;
    b[30] = ns->nmic;
    putLe(b, 102, ns->endgid, 2);
    put128(b, 48, ns->capacityBlocks * ns->lbaSize);
    for (std::size_t i = 0; i < ns->nguid.size() && i < 16; ++i) b[104 + i] = ns->nguid[i];
    for (std::size_t i = 0; i < ns->eui64.size() && i < 8; ++i) b[120 + i] = ns->eui64[i];
    for (std::size_t i = 0; i < formats.size(); ++i) {
        uint32_t rp = formats[i] == 4096 ? 0 : 2;  // relative performance: best for 4 KiB
        const uint32_t ms = withMetadata && i == static_cast<std::size_t>(idx) ? ns->metadataSize : 0;
        putLe(b, 128 + 4 * i, ms | (static_cast<uint32_t>(log2Of(formats[i])) << 16) | (rp << 24), 4);
    }
    return b;
}

Bytes NvmeController::namespaceDescriptors(const NvmeNamespace& ns) const {
    Bytes b(4096, 0);
    std::size_t off = 0;
    auto add = [&](uint8_t type, const Bytes& id) {
        b[off] = type;
        b[off + 1] = static_cast<uint8_t>(id.size());
        std::copy(id.begin(), id.end(), b.begin() + static_cast<std::ptrdiff_t>(off + 4));
        off += 4 + id.size();
    };
    if (!ns.eui64.empty()) add(0x01, ns.eui64);
    if (!ns.nguid.empty()) add(0x02, ns.nguid);
    if (!ns.uuid.empty()) add(0x03, ns.uuid);
    add(0x04, Bytes{0x00});  // NVM command set
    return b;
}

Bytes NvmeController::healthLog() const {
    const Health& h = profile_.health;
    Bytes b(512, 0);
    uint8_t warning = h.criticalWarning;
    if (h.availableSpare < h.availableSpareThreshold) warning |= 0x01;
    const int kelvin = h.temperatureC + 273;
    // A temperature at its over threshold already exceeds it, as a controller reports it.
    if (kelvin >= static_cast<int>(compositeOverThreshold())) warning |= 0x02;
    if (h.percentageUsed >= 100) warning |= 0x04;
    b[0] = warning;
    putLe(b, 1, static_cast<uint64_t>(std::max(kelvin, 0)), 2);
    b[3] = h.availableSpare;
    b[4] = h.availableSpareThreshold;
    b[5] = std::min<uint8_t>(h.percentageUsed, 255);
    put128(b, 32, h.dataUnitsRead);
    put128(b, 48, h.dataUnitsWritten);
    put128(b, 64, h.hostReadCommands);
    put128(b, 80, h.hostWriteCommands);
    put128(b, 112, h.powerCycles);
    put128(b, 128, h.powerOnHours);
    put128(b, 144, h.unsafeShutdowns);
    put128(b, 160, h.mediaErrors);
    put128(b, 176, h.errorLogEntries);
    b[6] = h.enduranceGroupWarning;
    // Each counter's upper 64 bits, for drives whose counts outgrew the lower half.
    const std::pair<const char*, std::size_t> counters[] = {
        {"dataUnitsRead", 32},  {"dataUnitsWritten", 48}, {"hostReadCommands", 64}, {"hostWriteCommands", 80},
        {"controllerBusyTime", 96}, {"powerCycles", 112}, {"powerOnHours", 128}, {"unsafeShutdowns", 144},
        {"mediaErrors", 160},   {"errorLogEntries", 176}};
    for (const auto& [name, offset] : counters)
        if (auto it = h.high.find(name); it != h.high.end()) putLe(b, offset + 8, it->second, 8);
    putLe(b, 192, h.warningTemperatureTime, 4);
    putLe(b, 196, h.criticalTemperatureTime, 4);
    if (h.temperatureSensorsC.empty()) {
        putLe(b, 200, static_cast<uint64_t>(std::max(kelvin, 0)), 2);  // temperature sensor 1
    } else {
        for (std::size_t i = 0; i < h.temperatureSensorsC.size() && i < 8; ++i)
            putLe(b, 200 + 2 * i, static_cast<uint64_t>(std::max(h.temperatureSensorsC[i] + 273, 0)), 2);
    }
    for (std::size_t i = 0; i < h.thermalManagement.size() && i < 4; ++i) putLe(b, 216 + 4 * i, h.thermalManagement[i], 4);
    return b;
}

Bytes NvmeController::firmwareSlotLog() const {
    Bytes b(512, 0);
    const DriveState& s = profile_.state;
    b[0] = static_cast<uint8_t>((s.activeSlot & 7) | ((s.nextSlot & 7) << 4));
    for (std::size_t i = 0; i < s.slots.size() && i < 7; ++i)
        if (!s.slots[i].empty()) putAscii(b, 8 + 8 * i, s.slots[i], 8);
    return b;
}

Bytes NvmeController::effectsLog() const {
    Bytes b(4096, 0);
    const uint16_t oacs = profile_.nvme.oacs;
    auto admin = [&](uint8_t opc, uint32_t effects) { putLe(b, 4u * opc, effects | 1u, 4); };
    for (uint8_t opc : {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0C}) admin(opc, 0);
    if (oacs & 0x0004) {
        admin(0x10, 0x10);  // commit: capability change
        admin(0x11, 0);
    }
    if (oacs & 0x0008) {
        admin(0x0D, 0x1C);  // namespace inventory and capability change
        admin(0x15, 0x1C);
    }
    if (oacs & 0x0002) admin(0x80, 0x0E | (1u << 16));  // format: content, ns inventory; one namespace at a time
    if (oacs & 0x0010) admin(0x14, 0);
    if (oacs & 0x0001) {
        admin(0x81, 0);
        admin(0x82, 0);
    }
    if (profile_.nvme.sanicap) admin(0x84, 0x06);
    for (const auto& [opc, vc] : profile_.nvme.vendorCommands) admin(opc, 0);
    // The profile states an entry whole, CSUPP included, so it can also withdraw one.
    for (const auto& [opc, entry] : profile_.nvme.commandEffects) putLe(b, 4u * opc, entry, 4);
    for (uint8_t opc : {0x00, 0x01, 0x02}) putLe(b, 1024 + 4u * opc, opc == 0x01 ? 0x3u : 0x1u, 4);
    return b;
}

std::optional<Bytes> NvmeController::logPage(uint8_t lid, uint32_t nsid) const {
    if (auto it = profile_.logs.find(lid); it != profile_.logs.end()) return it->second;
    switch (lid) {
        case 0x01: return Bytes(64 * 64, 0);  // error information: no errors logged
        case 0x02:
            // Per-namespace health is not kept: a namespace id other than "all" is refused
            // unless the controller says it keeps health per namespace.
            if (nsid != 0 && nsid != 0xFFFFFFFFu && !(profile_.nvme.lpa & 0x01)) return std::nullopt;
            return healthLog();
        case 0x03: return firmwareSlotLog();
        case 0x05:
            if (!(profile_.nvme.lpa & 0x02)) return std::nullopt;
            return effectsLog();
        case 0x06:
            if (!(profile_.nvme.oacs & 0x0010)) return std::nullopt;
            return Bytes(564, 0);
        case 0xC5: {  // the maker's temperature statistics
            if (!profile_.nvme.vendor.enabled || !profile_.health.temperatureStatistics) return std::nullopt;
            Bytes b(112, 0);
            for (std::size_t i = 0; i < 14; ++i)
                putLe(b, 8 * i, static_cast<uint64_t>((*profile_.health.temperatureStatistics)[i]), 8);
            return b;
        }
        case 0xCA: {  // the maker's SMART attributes: 43 entries of the ATA attribute layout
            if (!profile_.nvme.vendor.enabled) return std::nullopt;
            Bytes b(516, 0);
            const auto& table = profile_.health.smartAttributes;
            for (std::size_t n = 0; n < table.size() && n < 43; ++n) {
                const std::size_t off = 12 * n;
                b[off] = table[n].id;
                putLe(b, off + 1, table[n].flags, 2);
                b[off + 3] = table[n].current;
                b[off + 4] = table[n].worst;
                putLe(b, off + 5, table[n].raw, 6);
            }
            return b;
        }
        case 0xDD: {
            if (profile_.nvme.marketingName.empty()) return std::nullopt;
            Bytes b(512, 0);
            std::copy(profile_.nvme.marketingName.begin(), profile_.nvme.marketingName.end(), b.begin());
            return b;
        }
        default: return std::nullopt;
    }
}

}  // namespace sim::drives
