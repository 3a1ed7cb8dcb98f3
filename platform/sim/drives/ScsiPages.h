// Builders of the SPC/SBC data that both SCSI targets answer: standard INQUIRY, the VPD pages,
// READ CAPACITY, mode pages and log pages. The targets decide the values, these the layout.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/drives/ScsiTarget.h"
#include "platform/sim/drives/Wire.h"

namespace sim::drives::scsi {

struct Identity {
    std::string vendor;    // 8
    std::string product;   // 16
    std::string revision;  // 4
    std::string serial;
    uint64_t naa = 0;      // NAA designator (0: none)
    std::string t10Suffix; // text after the vendor in the T10 vendor id designator
    uint8_t version = 0x06;
    std::string vendorSpecific;  // bytes 36-55 of standard INQUIRY; zero bytes when empty
};

struct Geometry {
    uint64_t blocks = 0;
    uint32_t blockSize = 512;
    uint32_t physicalBlockSize = 512;
    uint16_t rotationRate = 1;
    bool thinProvisioned = false;  // LBPME
    bool readsZero = false;        // LBPRZ: a deallocated block reads as zeros
};

Bytes standardInquiry(const Identity& id);
Bytes vpdSupportedPages(const std::vector<uint8_t>& pages);
Bytes vpdSerial(const std::string& serial);
Bytes vpdDeviceIdentification(const Identity& id);
// The UNMAP limits page B0h states when `unmap` holds: no LBA count limit (FFFFFFFFh), 64
// descriptors.
constexpr uint32_t kMaxUnmapBlocks = 0xFFFFFFFF;
constexpr uint32_t kMaxUnmapDescriptors = 64;
Bytes vpdBlockLimits(uint32_t maxTransferBlocks, bool unmap);

// What a page B0h says of UNMAP and WRITE SAME, as the target that answers it enforces it; 0
// stands for no limit (the page's FFFFFFFFh, or a WRITE SAME length of 0).
struct UnmapLimits {
    bool offered = false;  // a maximum unmap block descriptor count above 0
    bool writeSameNonZero = false;  // WSNZ: a WRITE SAME of 0 blocks (to the last block) is refused
    uint64_t maxBlocks = 0;
    uint64_t maxDescriptors = 0;
    uint64_t maxWriteSameBlocks = 0;
};
UnmapLimits unmapLimits(const Bytes& blockLimits);
struct UnmapRange {
    uint64_t lba = 0;
    uint64_t blocks = 0;
};
// An UNMAP command's parameter list checked against the limits and the capacity: the ranges to
// deallocate, or the answer that refuses the command (LBA OUT OF RANGE for a range past the
// capacity, INVALID FIELD IN PARAMETER LIST past a limit, PARAMETER LIST LENGTH ERROR for a
// list shorter than its header, INVALID FIELD IN CDB for ANCHOR unless `anchorSupported`).
std::optional<ScsiResult> readUnmapList(std::span<const uint8_t> cdb, std::span<const uint8_t> data,
                                        const UnmapLimits& limits, bool anchorSupported, uint64_t capacity,
                                        std::vector<UnmapRange>& ranges);
// `formFactor` is the NOMINAL FORM FACTOR code (0 not reported, 1 5.25", 2 3.5", 3 2.5", 4 1.8",
// 5 smaller), which ATA's IDENTIFY word 168 holds with the same codes.
Bytes vpdBlockCharacteristics(uint16_t rotationRate, uint8_t formFactor);
// Logical Block Provisioning (B2h) of a thin-provisioned unit that takes UNMAP; `readsZero` is
// LBPRZ, a deallocated block reading as zeros.
Bytes vpdLogicalBlockProvisioning(bool readsZero);
// True when page B2h is both listed in page 00h and answered: only then may READ CAPACITY (16)
// set LBPME, since a host that sees LBPME reads B2h to learn how to deallocate.
bool provisioningPageReported(const std::map<uint8_t, Bytes>& vpd);
// The ANC_SUP of a reported page B2h: whether UNMAP and WRITE SAME may anchor what they
// deallocate.
bool provisioningAnchors(const std::map<uint8_t, Bytes>& vpd);
// The LBPRZ of a reported page B2h, which READ CAPACITY (16) repeats: a host may read either.
bool provisioningReadsZero(const std::map<uint8_t, Bytes>& vpd);
Bytes readCapacity10(const Geometry& g);
Bytes readCapacity16(const Geometry& g);

// INQUIRY handling shared by the targets: EVPD, page code and allocation length from the CDB.
ScsiResult answerInquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& standard,
                         const std::map<uint8_t, Bytes>& vpd);

struct ModeState {
    bool writeCache = true;
    bool descriptorSense = false;
};
// MODE SENSE (6) and (10); extra pages (with their page headers) from the profile.
ScsiResult answerModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Geometry& g,
                           const ModeState& m, const std::map<uint16_t, Bytes>& extra);

struct LogValues {
    int temperatureC = 35;
    uint8_t percentageUsed = 0;
    bool failurePredicted = false;
};
ScsiResult answerLogSense(std::span<const uint8_t> cdb, std::span<uint8_t> data, const LogValues& v,
                          const std::map<uint16_t, Bytes>& extra);

// READ/WRITE (6, 10, 12, 16), VERIFY and SYNCHRONIZE CACHE against the capacity; nullopt when
// the opcode is none of them. The medium is not modelled: reads return zeros.
std::optional<ScsiResult> answerMedia(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Geometry& g);

ScsiResult answerReportLuns(std::span<const uint8_t> cdb, std::span<uint8_t> data);

// The commands every disk answers the same way from its identity and geometry: TEST UNIT
// READY, REQUEST SENSE, INQUIRY, READ CAPACITY (10) and (16), REPORT LUNS and the media
// commands. nullopt for any other opcode.
std::optional<ScsiResult> answerCommon(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& inquiry,
                                       const std::map<uint8_t, Bytes>& vpd, const Geometry& g);

// Sense in the format the control mode page asks for.
ScsiResult withSenseFormat(ScsiResult r, bool descriptor);

}  // namespace sim::drives::scsi
