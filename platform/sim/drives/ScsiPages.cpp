/*
 * Turns a target's identity, geometry and state into the bytes of SCSI answers, and checks each
 * CDB it reads before building one. The code holds no state: whatever an answer depends on comes
 * in as an argument, so the caller must pass current values with each command. answerCommon picks
 * the handler by opcode and falls through to answerMedia, whose nullopt tells the caller that the
 * opcode is still unanswered; mode sense, log sense and the UNMAP list are separate entry points.
 * Answers are built at full size and then cut to the allocation length and the buffer, so their
 * length fields keep describing the uncut data. withSenseFormat comes last, recasting the sense of
 * a finished result.
 */
#include "platform/sim/drives/ScsiPages.h"

#include <algorithm>

namespace sim::drives {

// The size of 18 bytes is also how withSenseFormat recognises fixed sense, so changing it here
// would stop that conversion.
Bytes fixedSense(const Sense& s) {
    Bytes b(18, 0);
    b[0] = 0x70;  // current error, fixed format
    b[2] = s.key & 0x0F;
    // Counts the bytes after byte 7: 18 - 8 = 10.
    b[7] = 10;    // additional sense length
    b[12] = s.asc;
    b[13] = s.ascq;
    return b;
}

// Without `ata` the result is the bare 8-byte header; with it, a 14-byte ATA status return
// descriptor follows, 22 bytes in all. Neither size is 18, which keeps both apart from fixed
// sense.
Bytes descriptorSense(const Sense& s, const AtaStatusReturn* ata) {
    Bytes b(8, 0);
    b[0] = 0x72;  // current error, descriptor format
    b[1] = s.key & 0x0F;
    b[2] = s.asc;
    b[3] = s.ascq;
    if (ata) {
        // The registers interleave high and low bytes, as the SAT descriptor defines them.
        Bytes d(14, 0);
        d[0] = 0x09;
        // Descriptor bytes after this one: 14 - 2 = 12.
        d[1] = 0x0C;
        d[2] = ata->extend ? 1 : 0;
        d[3] = ata->error;
        d[4] = static_cast<uint8_t>(ata->count >> 8);
        d[5] = static_cast<uint8_t>(ata->count);
        // For LBA 060504030201h, bytes 6 to 11 become 04 01 05 02 06 03: each pair holds a
        // high-order byte, then the matching low-order one.
        d[6] = static_cast<uint8_t>(ata->lba >> 24);
        d[7] = static_cast<uint8_t>(ata->lba);
        d[8] = static_cast<uint8_t>(ata->lba >> 32);
        d[9] = static_cast<uint8_t>(ata->lba >> 8);
        d[10] = static_cast<uint8_t>(ata->lba >> 40);
        d[11] = static_cast<uint8_t>(ata->lba >> 16);
        d[12] = ata->device;
        d[13] = ata->status;
        b.insert(b.end(), d.begin(), d.end());
    }
    // Set after the descriptor is appended, since it counts what follows the header: 14 with the
    // ATA registers, 0 without.
    b[7] = static_cast<uint8_t>(b.size() - 8);
    return b;
}

// Reads key, ASC and ASCQ back from either format, so callers need not know which one was built.
// The mask drops the top bit of the response code, and the size checks cover the highest index
// read, 13 or 3. Empty sense, or a response code other than 70h and 72h, gives a default Sense.
Sense ScsiResult::senseKey() const {
    if (sense.size() >= 14 && (sense[0] & 0x7F) == 0x70) return {static_cast<uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
    if (sense.size() >= 4 && (sense[0] & 0x7F) == 0x72) return {static_cast<uint8_t>(sense[1] & 0x0F), sense[2], sense[3]};
    return {};
}

ScsiResult scsiGood(std::size_t bytes) {
    ScsiResult r;
    r.bytesTransferred = bytes;
    return r;
}

ScsiResult scsiCheck(uint8_t key, uint8_t asc, uint8_t ascq, bool descriptor) {
    ScsiResult r;
    r.status = scsi::kCheckCondition;
    r.sense = descriptor ? descriptorSense({key, asc, ascq}) : fixedSense({key, asc, ascq});
    return r;
}

namespace scsi {

// The page is 96 bytes, so the additional length in byte 4 is 96 - 5 = 91.
Bytes standardInquiry(const Identity& id) {
    Bytes b(96, 0);
    b[0] = 0x00;  // direct access block device, connected
    b[2] = id.version;
    b[3] = 0x12;  // HiSup, response data format 2
    b[4] = static_cast<uint8_t>(b.size() - 5);
    b[7] = 0x02;  // command queuing
    putAscii(b, 8, id.vendor, 8);
    putAscii(b, 16, id.product, 16);
    putAscii(b, 32, id.revision, 4);
    // The width is the text's own length, capped at 20 to end before the version descriptors at
    // byte 58. A shorter text leaves the rest of bytes 36-55 zero.
    if (!id.vendorSpecific.empty()) putAscii(b, 36, id.vendorSpecific, std::min<std::size_t>(20, id.vendorSpecific.size()));
    putBe(b, 58, 0x00C0, 2);  // version descriptors: SAM-5, SPC-4, SBC-3
    putBe(b, 60, 0x0460, 2);
    putBe(b, 62, 0x04C0, 2);
    return b;
}

// Lists the codes in the order given, without sorting or adding any. provisioningPageReported
// searches this list, so a page left out of it counts as unreported even if the target answers it.
Bytes vpdSupportedPages(const std::vector<uint8_t>& pages) {
    Bytes b(4 + pages.size(), 0);
    b[1] = 0x00;
    putBe(b, 2, pages.size(), 2);
    std::copy(pages.begin(), pages.end(), b.begin() + 4);
    return b;
}

Bytes vpdSerial(const std::string& serial) {
    Bytes b(4 + serial.size(), 0);
    b[1] = 0x80;
    putBe(b, 2, serial.size(), 2);
    putAscii(b, 4, serial, serial.size());
    return b;
}

// Chains up to two designators behind a 4-byte header: the NAA one only when `naa` is nonzero,
// then the T10 vendor one. With an NAA and an empty suffix the page length is 12 + 12 = 24.
Bytes vpdDeviceIdentification(const Identity& id) {
    Bytes b(4, 0);
    b[1] = 0x83;
    if (id.naa) {
        Bytes d{0x01, 0x03, 0x00, 0x08};  // binary, logical unit, NAA
        // Most significant byte first, as SCSI fields are big-endian.
        for (int i = 7; i >= 0; --i) d.push_back(static_cast<uint8_t>(id.naa >> (8 * i)));
        b.insert(b.end(), d.begin(), d.end());
    }
    // The vendor takes exactly 8 characters, padded with spaces or cut, so that the suffix starts
    // at a fixed place.
    std::string t10(8, ' ');
    std::copy(id.vendor.begin(), id.vendor.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(8, id.vendor.size())), t10.begin());
    t10 += id.t10Suffix;
    Bytes d{0x02, 0x01, 0x00, static_cast<uint8_t>(t10.size())};  // ASCII, logical unit, T10 vendor id
    d.insert(d.end(), t10.begin(), t10.end());
    b.insert(b.end(), d.begin(), d.end());
    putBe(b, 2, b.size() - 4, 2);
    return b;
}

// Without `unmap` the UNMAP fields stay zero, and unmapLimits then reads the zero descriptor count
// as UNMAP not offered. The page length 3Ch is 64 - 4 = 60.
Bytes vpdBlockLimits(uint32_t maxTransferBlocks, bool unmap) {
    Bytes b(64, 0);
    b[1] = 0xB0;
    putBe(b, 2, 0x3C, 2);
    putBe(b, 6, 8, 2);  // optimal transfer length granularity: 4 KiB in 512-byte blocks
    putBe(b, 8, maxTransferBlocks, 4);
    putBe(b, 12, maxTransferBlocks, 4);
    if (unmap) {
        putBe(b, 20, kMaxUnmapBlocks, 4);
        putBe(b, 24, kMaxUnmapDescriptors, 4);
        putBe(b, 28, 8, 4);
    }
    return b;
}

UnmapLimits unmapLimits(const Bytes& b) {
    UnmapLimits l;
    // A field that the page is too short to hold reads as 0, so a truncated or empty page yields
    // no offer and no limits.
    auto field = [&b](std::size_t at, std::size_t width) { return b.size() >= at + width ? getBe(b, at, width) : 0; };
    auto limit = [](uint64_t value) { return value == 0xFFFFFFFFu ? 0 : value; };
    // Tested on the raw field, before limit() folds FFFFFFFFh into 0: an unlimited descriptor
    // count still means UNMAP is offered.
    l.offered = field(24, 4) != 0;
    l.writeSameNonZero = b.size() > 4 && (b[4] & 0x01) != 0;
    l.maxBlocks = limit(field(20, 4));
    l.maxDescriptors = limit(field(24, 4));
    l.maxWriteSameBlocks = field(36, 8);
    return l;
}

// Nullopt means the list was accepted. Ranges are appended while the descriptors are still being
// checked, so after a refusal `ranges` may hold the earlier ones; use it only when nullopt is
// returned.
std::optional<ScsiResult> readUnmapList(std::span<const uint8_t> cdb, std::span<const uint8_t> data,
                                        const UnmapLimits& limits, bool anchorSupported, uint64_t capacity,
                                        std::vector<UnmapRange>& ranges) {
    ranges.clear();
    if (cdb.size() < 10) return invalidFieldInCdb();
    if ((cdb[1] & 0x01) && !anchorSupported) return invalidFieldInCdb();  // ANCHOR
    const std::size_t length = static_cast<std::size_t>(getBe(cdb, 7, 2));
    // A parameter list length of 0 is no error: nothing is transferred and nothing is deallocated.
    if (length == 0) return std::nullopt;
    if (length < 8 || data.size() < length) return scsiCheck(kIllegalRequest, 0x1A, 0x00);
    // The smaller of what the list header claims and what was sent behind the 8-byte header. With
    // a length of 40 and a claim of 48, 32 bytes count, giving two descriptors; a trailing partial
    // descriptor is ignored.
    const std::size_t described = std::min<std::size_t>(getBe(data, 2, 2), length - 8);
    const std::size_t count = described / 16;
    if (limits.maxDescriptors != 0 && count > limits.maxDescriptors) return invalidFieldInParameterList();
    uint64_t total = 0;  // at most 4095 descriptors of 2^32-1 blocks: no overflow
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> d(data.data() + 8 + 16 * i, 16);
        const uint64_t lba = getBe(d, 0, 8);
        const uint64_t blocks = getBe(d, 8, 4);
        // Comparing `lba` first keeps the subtraction from wrapping. A range may end exactly at
        // the capacity: with 1000 blocks, LBA 996 takes 4 blocks but not 5.
        if (lba > capacity || blocks > capacity - lba) return lbaOutOfRange();
        total += blocks;
        // The limit applies to the sum over all descriptors, not to each one.
        if (limits.maxBlocks != 0 && total > limits.maxBlocks) return invalidFieldInParameterList();
        // A descriptor of 0 blocks is valid but leaves nothing to do; its LBA has still been
        // checked.
        if (blocks != 0) ranges.push_back({lba, blocks});
    }
    return std::nullopt;
}

// A rotation rate of 1 stands for a non-rotating medium; the form factor occupies only the low
// four bits of its byte.
Bytes vpdBlockCharacteristics(uint16_t rotationRate, uint8_t formFactor) {
    Bytes b(64, 0);
    b[1] = 0xB1;
    putBe(b, 2, 0x3C, 2);
    putBe(b, 4, rotationRate, 2);
    b[7] = static_cast<uint8_t>(formFactor & 0x0F);
    return b;
}

Bytes vpdLogicalBlockProvisioning(bool readsZero) {
    Bytes b(8, 0);
    b[1] = 0xB2;
    putBe(b, 2, 4, 2);
    // Gives 84h when deallocated blocks read as zeros, 80h otherwise.
    b[5] = static_cast<uint8_t>(0x80 | (readsZero ? 0x04 : 0x00));  // LBPU, LBPRZ
    b[6] = 0x02;                                                      // thin provisioned
    return b;
}

bool provisioningPageReported(const std::map<uint8_t, Bytes>& vpd) {
    if (vpd.count(0xB2) == 0) return false;
    const auto supported = vpd.find(0x00);
    if (supported == vpd.end()) return false;
    const Bytes& list = supported->second;
    // The scan stops at the stated page length or at the real end of the data, whichever is first,
    // so an overstated length cannot lead past the buffer.
    const std::size_t end = list.size() < 4 ? 0 : std::min<std::size_t>(list.size(), 4 + getBe(list, 2, 2));
    for (std::size_t i = 4; i < end; ++i)
        if (list[i] == 0xB2) return true;
    return false;
}

// The check for a reported page comes first: it guarantees that at() finds B2h, and makes an
// unlisted page count as no support.
bool provisioningAnchors(const std::map<uint8_t, Bytes>& vpd) {
    if (!provisioningPageReported(vpd)) return false;
    const Bytes& page = vpd.at(0xB2);
    return page.size() > 5 && (page[5] & 0x02) != 0;
}

bool provisioningReadsZero(const std::map<uint8_t, Bytes>& vpd) {
    if (!provisioningPageReported(vpd)) return false;
    const Bytes& page = vpd.at(0xB2);
    return page.size() > 5 && (page[5] & 0x04) != 0;
}

Bytes readCapacity10(const Geometry& g) {
    Bytes b(8, 0);
    // The field holds the last LBA, not the block count. Zero blocks give 0 rather than wrapping,
    // the same answer as a capacity of one block.
    uint64_t last = g.blocks ? g.blocks - 1 : 0;
    // FFFFFFFFh tells the host that the capacity does not fit and that READ CAPACITY (16) is
    // needed.
    putBe(b, 0, std::min<uint64_t>(last, 0xFFFFFFFF), 4);
    putBe(b, 4, g.blockSize, 4);
    return b;
}

Bytes readCapacity16(const Geometry& g) {
    Bytes b(32, 0);
    putBe(b, 0, g.blocks ? g.blocks - 1 : 0, 8);
    putBe(b, 8, g.blockSize, 4);
    // Finds the power of two of logical blocks per physical block: 512 and 4096 give 3, as 512 <<
    // 3 is 4096. The field is four bits wide, hence the stop at 15.
    int exp = 0;
    while ((g.blockSize << (exp + 1)) <= g.physicalBlockSize && exp < 15) ++exp;
    b[13] = static_cast<uint8_t>(exp);
    if (g.thinProvisioned) b[14] = 0x80;
    if (g.readsZero) b[14] |= 0x40;
    return b;
}

ScsiResult answerInquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& standard,
                         const std::map<uint8_t, Bytes>& vpd) {
    if (cdb.size() < 6) return invalidFieldInCdb();
    const bool evpd = cdb[1] & 0x01;
    const uint8_t page = cdb[2];
    const std::size_t alloc = static_cast<std::size_t>(getBe(cdb, 3, 2));
    if (cdb[1] & 0x02) return invalidFieldInCdb();  // CmdDt is obsolete
    // Bounded by both the allocation length and the buffer; a short allocation truncates the
    // answer and is not an error.
    std::span<uint8_t> out = data.first(std::min(alloc, data.size()));
    if (!evpd) {
        // A page code has meaning only with EVPD set, so it must be 0 here.
        if (page != 0) return invalidFieldInCdb();
        return scsiGood(copyOut(out, standard));
    }
    auto it = vpd.find(page);
    if (it == vpd.end()) return invalidFieldInCdb();
    return scsiGood(copyOut(out, it->second));
}

namespace {

// With `changeable` the page is a mask of the bits a host may change, not their values: only WCE
// is set, whatever its current state.
Bytes cachingPage(bool wce, bool changeable) {
    Bytes p(20, 0);
    p[0] = 0x08;
    p[1] = 0x12;
    p[2] = changeable ? 0x04 : (wce ? 0x04 : 0x00);
    return p;
}

// The changeable mask is all zeros, so the descriptor sense bit is reported but not offered for
// change.
Bytes controlPage(bool dsense, bool changeable) {
    Bytes p(12, 0);
    p[0] = 0x0A;
    p[1] = 0x0A;
    p[2] = changeable ? 0x00 : (dsense ? 0x04 : 0x00);
    putBe(p, 10, changeable ? 0 : 0xFFFF, 2);  // busy timeout period: unlimited
    return p;
}

Bytes exceptionsPage(bool changeable) {
    Bytes p(12, 0);
    p[0] = 0x1C;
    p[1] = 0x0A;
    p[3] = changeable ? 0x00 : 0x06;  // MRIE: report on request only
    return p;
}

}  // namespace

// Assembles header, optional block descriptor and pages, in that order. Pages are keyed by page
// code << 8 | subpage, so 0800h is page 08h, subpage 0. Default values (page control 2) get the
// same answer as current ones.
ScsiResult answerModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Geometry& g,
                           const ModeState& m, const std::map<uint16_t, Bytes>& extra) {
    const bool ten = cdb[0] == 0x5A;
    if (cdb.size() < (ten ? 10u : 6u)) return invalidFieldInCdb();
    const bool dbd = cdb[1] & 0x08;
    const uint8_t pc = cdb[2] >> 6;
    const uint8_t page = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    const std::size_t alloc = ten ? static_cast<std::size_t>(getBe(cdb, 7, 2)) : cdb[4];
    if (pc == 3) return scsiCheck(kIllegalRequest, 0x39, 0x00);  // saving parameters not supported
    const bool changeable = pc == 1;

    std::map<uint16_t, Bytes> pages{{0x0800, cachingPage(m.writeCache, changeable)},
                                    {0x0A00, controlPage(m.descriptorSense, changeable)},
                                    {0x1C00, exceptionsPage(changeable)}};
    // An extra page with the key of a built-in one replaces it.
    for (const auto& [key, bytes] : extra) pages[key] = changeable ? Bytes(bytes.size(), 0) : bytes;
    Bytes body;
    if (page == 0x3F) {
        // Map order gives ascending page codes. Subpages are included only when subpage FFh is
        // asked for.
        for (const auto& [key, bytes] : pages)
            if ((key & 0xFF) == 0 || subpage == 0xFF) body.insert(body.end(), bytes.begin(), bytes.end());
    } else {
        auto it = pages.find(static_cast<uint16_t>((page << 8) | subpage));
        if (it == pages.end()) return invalidFieldInCdb();
        body = it->second;
    }
    Bytes block;
    if (!dbd) {
        block.assign(8, 0);
        // A capacity beyond 32 bits is reported as FFFFFFFFh.
        putBe(block, 0, std::min<uint64_t>(g.blocks, 0xFFFFFFFF), 4);
        putBe(block, 5, g.blockSize, 3);
    }
    Bytes out(ten ? 8 : 4, 0);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), body.begin(), body.end());
    if (ten) {
        // The mode data length leaves out its own two bytes. The caching page with a block
        // descriptor is 8 + 8 + 20 = 36 bytes, so 34 is stored; the 6-byte form has 4 + 8 + 20 =
        // 32 and stores 31.
        putBe(out, 0, out.size() - 2, 2);
        out[3] = 0x10;  // DPOFUA
        putBe(out, 6, block.size(), 2);
    } else {
        out[0] = static_cast<uint8_t>(out.size() - 1);
        out[2] = 0x10;
        out[3] = static_cast<uint8_t>(block.size());
    }
    return scsiGood(copyOut(data.first(std::min(alloc, data.size())), out));
}

// Stores each page's parameters without the 4-byte page header, which is added once at the end;
// entries in `extra` must therefore come without it too, and they replace built-in pages of the
// same key.
ScsiResult answerLogSense(std::span<const uint8_t> cdb, std::span<uint8_t> data, const LogValues& v,
                          const std::map<uint16_t, Bytes>& extra) {
    if (cdb.size() < 10) return invalidFieldInCdb();
    const uint8_t page = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    const std::size_t alloc = static_cast<std::size_t>(getBe(cdb, 7, 2));
    auto param = [](uint16_t code, std::initializer_list<uint8_t> value) {
        Bytes p(4 + value.size(), 0);
        p[0] = static_cast<uint8_t>(code >> 8);
        p[1] = static_cast<uint8_t>(code);
        p[2] = 0x03;
        p[3] = static_cast<uint8_t>(value.size());
        std::copy(value.begin(), value.end(), p.begin() + 4);
        return p;
    };
    // Stops at 254 because FFh in the temperature page means that no temperature is available.
    const uint8_t temp = static_cast<uint8_t>(std::clamp(v.temperatureC, 0, 254));
    std::map<uint16_t, Bytes> pages;
    pages[0x0D00] = param(0x0000, {0, temp});
    {
        Bytes ref = param(0x0001, {0, 70});
        pages[0x0D00].insert(pages[0x0D00].end(), ref.begin(), ref.end());
    }
    pages[0x1100] = param(0x0001, {0, 0, 0, v.percentageUsed});
    // 5Dh is the additional sense code for a predicted failure; 0 reports none.
    pages[0x2F00] = param(0x0000, {static_cast<uint8_t>(v.failurePredicted ? 0x5D : 0x00), 0x00, temp, 0x00});
    for (const auto& [key, bytes] : extra) pages[key] = bytes;
    // Collected after the extra pages are merged, so page 00h lists those as well; keys with a
    // nonzero subpage are left out.
    Bytes list;
    for (const auto& [key, bytes] : pages)
        if ((key & 0xFF) == 0) list.push_back(static_cast<uint8_t>(key >> 8));
    pages[0x0000] = Bytes{0x00};
    pages[0x0000].insert(pages[0x0000].end(), list.begin(), list.end());
    std::sort(pages[0x0000].begin(), pages[0x0000].end());

    auto it = pages.find(static_cast<uint16_t>((page << 8) | subpage));
    if (it == pages.end()) return invalidFieldInCdb();
    Bytes out(4, 0);
    // Bit 6 marks the subpage format and is set only for a nonzero subpage.
    out[0] = static_cast<uint8_t>(page | (subpage ? 0x40 : 0));
    out[1] = subpage;
    putBe(out, 2, it->second.size(), 2);
    out.insert(out.end(), it->second.begin(), it->second.end());
    return scsiGood(copyOut(data.first(std::min(alloc, data.size())), out));
}

std::optional<ScsiResult> answerMedia(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Geometry& g) {
    uint64_t lba = 0;
    uint64_t count = 0;
    bool read = false;
    switch (cdb[0]) {
        case 0x08: case 0x0A:
            if (cdb.size() < 6) return invalidFieldInCdb();
            // The LBA of the 6-byte commands has 21 bits; the mask drops the three bits above it
            // in byte 1.
            lba = getBe(cdb, 1, 3) & 0x1FFFFF;
            // Only in the 6-byte commands does a count of 0 mean 256 blocks; in the longer ones it
            // transfers nothing.
            count = cdb[4] ? cdb[4] : 256;
            read = cdb[0] == 0x08;
            break;
        case 0x28: case 0x2A: case 0x2F: case 0x35:
            if (cdb.size() < 10) return invalidFieldInCdb();
            lba = getBe(cdb, 2, 4);
            count = getBe(cdb, 7, 2);
            read = cdb[0] == 0x28;
            break;
        case 0xA8: case 0xAA:
            if (cdb.size() < 12) return invalidFieldInCdb();
            lba = getBe(cdb, 2, 4);
            count = getBe(cdb, 6, 4);
            read = cdb[0] == 0xA8;
            break;
        case 0x88: case 0x8A: case 0x8F: case 0x91:
            if (cdb.size() < 16) return invalidFieldInCdb();
            lba = getBe(cdb, 2, 8);
            count = getBe(cdb, 10, 4);
            read = cdb[0] == 0x88;
            break;
        default: return std::nullopt;
    }
    // Also passes a count of 0 at an LBA equal to the capacity, as no block beyond the end is
    // touched.
    if (lba > g.blocks || count > g.blocks - lba) return lbaOutOfRange();
    // VERIFY and SYNCHRONIZE CACHE get only the range check and report no bytes, leaving the
    // buffer alone.
    if (cdb[0] == 0x2F || cdb[0] == 0x8F || cdb[0] == 0x35 || cdb[0] == 0x91) return scsiGood();
    // The buffer may be smaller than the transfer the CDB asks for; the result then reports the
    // buffer's size. Written data is counted but not kept.
    std::size_t bytes = static_cast<std::size_t>(std::min<uint64_t>(data.size(), count * g.blockSize));
    if (read) std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{0});
    return scsiGood(bytes);
}

ScsiResult answerReportLuns(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (cdb.size() < 12) return invalidFieldInCdb();
    // An 8-byte header and one 8-byte LUN entry, left zero for LUN 0.
    Bytes out(16, 0);
    putBe(out, 0, 8, 4);  // one LUN: 0
    const std::size_t alloc = static_cast<std::size_t>(getBe(cdb, 6, 4));
    return scsiGood(copyOut(data.first(std::min(alloc, data.size())), out));
}

// `cdb` must hold at least the opcode byte; the handlers check the rest of its length.
std::optional<ScsiResult> answerCommon(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& inquiry,
                                       const std::map<uint8_t, Bytes>& vpd, const Geometry& g) {
    switch (cdb[0]) {
        case 0x00: return scsiGood();  // TEST UNIT READY
        case 0x03: {                   // REQUEST SENSE: nothing pending
            if (cdb.size() < 6) return invalidFieldInCdb();
            Bytes s = (cdb[1] & 0x01) ? descriptorSense({}) : fixedSense({});
            return scsiGood(copyOut(data.first(std::min<std::size_t>(cdb[4], data.size())), s));
        }
        case 0x12: return answerInquiry(cdb, data, inquiry, vpd);
        // This CDB has no allocation length, so only the buffer bounds the answer.
        case 0x25: return scsiGood(copyOut(data, readCapacity10(g)));
        case 0x9E:
            // Opcode 9Eh is shared by several service actions. Any but 10h, READ CAPACITY (16), is
            // refused here rather than handed back as nullopt.
            if (cdb.size() < 16 || (cdb[1] & 0x1F) != 0x10) return invalidFieldInCdb();
            return scsiGood(copyOut(data.first(std::min<std::size_t>(getBe(cdb, 10, 4), data.size())), readCapacity16(g)));
        case 0xA0: return answerReportLuns(cdb, data);
        default: return answerMedia(cdb, data, g);
    }
}

// Converts only fixed sense, known by its 18 bytes. Good results, empty sense and sense already in
// descriptor format pass unchanged, so ATA registers in a descriptor are kept.
ScsiResult withSenseFormat(ScsiResult r, bool descriptor) {
    if (!r.ok() && descriptor && r.sense.size() == 18) r.sense = descriptorSense(r.senseKey());
    return r;
}

}  // namespace scsi
}  // namespace sim::drives
