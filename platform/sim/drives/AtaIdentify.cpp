// The data structures an ATA drive reports: IDENTIFY DEVICE, the SMART data and thresholds,
// device statistics, the IDENTIFY DEVICE data log and SCT status, each at the ACS offsets.
#include <algorithm>

#include "platform/sim/drives/AtaDrive.h"

namespace sim::drives {

namespace {

void word(Bytes& b, std::size_t w, uint16_t v) { putLe(b, 2 * w, v, 2); }
uint16_t word(const Bytes& b, std::size_t w) { return static_cast<uint16_t>(getLe(b, 2 * w, 2)); }

int log2Ratio(uint32_t physical, uint32_t logical) {
    int n = 0;
    while ((logical << (n + 1)) <= physical && n < 15) ++n;
    return n;
}

// The integrity word: signature A5h in the low byte and a checksum that makes all 512 bytes
// sum to zero, so that hosts can tell a complete transfer.
void sealIdentify(Bytes& b) {
    b[510] = 0xA5;
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    b[511] = static_cast<uint8_t>(0x100 - sum);
}

void sealChecksum(Bytes& b) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    b[511] = static_cast<uint8_t>(0x100 - sum);
}

// Device statistics entries: bit 63 supported, bit 62 valid, value in the low bits.
void statistic(Bytes& b, std::size_t off, uint64_t value, bool normalized = false) {
    uint64_t flags = (1ull << 63) | (1ull << 62) | (normalized ? (1ull << 61) : 0);
    putLe(b, off, flags | (value & 0xFFFFFFFFFFFFull), 8);
}

}  // namespace

uint64_t AtaDrive::accessibleCapacity() const {
    uint64_t cap = profile_.capacityBlocks;
    if (profile_.state.maxAddress != 0 && profile_.state.maxAddress < cap) cap = profile_.state.maxAddress;
    if (volatileMax_ != 0 && volatileMax_ < cap) cap = volatileMax_;
    return cap;
}

Bytes AtaDrive::identifyDevice() const {
    const DriveProfile& p = profile_;
    const uint64_t cap = accessibleCapacity();
    Bytes b(512, 0);
    if (p.recorded.identifyDevice) {
        // A captured answer stays as it was, except what this drive's own state decides.
        b = *p.recorded.identifyDevice;
    } else {
        const bool dm = !p.downloadMicrocodeModes.empty();
        const bool segmented = p.supportsDownloadMode(0x03);
        word(b, 0, 0x0040);  // fixed, non-removable ATA device
        word(b, 1, 16383);
        word(b, 2, 0xC837);  // no SET FEATURES spin-up needed, IDENTIFY complete
        word(b, 3, 16);
        word(b, 6, 63);
        putAtaString(b, 20, p.serial, 20);
        putAtaString(b, 54, p.model, 40);
        word(b, 47, 0x8001);  // one sector per DRQ block for READ/WRITE MULTIPLE
        word(b, 48, static_cast<uint16_t>(0x4000 | (p.tcg ? 1 : 0)));
        word(b, 49, 0x2F00);  // LBA, DMA, IORDY, standby timer
        word(b, 50, 0x4000);
        word(b, 53, 0x0007);
        word(b, 54, 16383);
        word(b, 55, 16);
        word(b, 56, 63);
        putLe(b, 2 * 57, std::min<uint64_t>(cap, 16383ull * 16 * 63), 4);
        const bool crypto = p.ata.sanitizeCryptoScramble.value_or(p.sanitize);
        const bool blockErase = p.ata.sanitizeBlockErase.value_or(p.sanitize);
        word(b, 59, static_cast<uint16_t>(0x0101 | (p.sanitize ? 0x1000 : 0) | (crypto ? 0x2000 : 0) |
                                          (blockErase ? 0x8000 : 0)));
        word(b, 63, 0x0007);
        word(b, 64, 0x0003);
        word(b, 65, 120);
        word(b, 66, 120);
        word(b, 67, 120);
        word(b, 68, 120);
        word(b, 69, static_cast<uint16_t>((p.trim ? 0x4020 : 0) | 0x0008 | (dm ? 0x0100 : 0) |
                                          (p.ata.ieee1667 ? 0x0080 : 0)));
        word(b, 75, 0x001F);
        uint16_t w76 = 0x0100;  // NCQ
        for (uint8_t gen : p.ata.sataGenerations) w76 = static_cast<uint16_t>(w76 | (1u << gen));
        word(b, 76, w76);
        word(b, 77, static_cast<uint16_t>(p.ata.negotiatedSpeed << 1));
        word(b, 78, static_cast<uint16_t>(0x0040 | (p.ata.dipmSupported ? 0x0008 : 0)));
        word(b, 79, static_cast<uint16_t>(0x0040 | (p.ata.dipmEnabled ? 0x0008 : 0)));
        word(b, 80, 0x07F0);  // ATA/ATAPI-4 to ACS-3
        word(b, 81, 0x011B);
        uint16_t w82 = 0x7048 | (p.smart ? 0x0001 : 0) | (p.security ? 0x0002 : 0) | (p.hpa ? 0x0400 : 0) |
                       (p.ata.writeCacheSupported ? 0x0020 : 0);
        uint16_t w83 = 0x7000 | (p.lba48 ? 0x0400 : 0) | (dm ? 0x0001 : 0);
        uint16_t w84 = 0x4000 | (p.smart ? 0x0003 : 0) | 0x0020 | (p.wwn ? 0x0100 : 0);
        word(b, 82, w82);
        word(b, 83, w83);
        word(b, 84, w84);
        // The SMART enabled bit follows the state; the write cache is enabled only where supported.
        const bool cacheOn = p.ata.writeCacheSupported && p.ata.writeCacheEnabled;
        word(b, 85, static_cast<uint16_t>((w82 & ~0x0021) | (cacheOn ? 0x0020 : 0)));
        word(b, 86, static_cast<uint16_t>((w83 & 0x3FFF) | 0x8000));
        word(b, 87, static_cast<uint16_t>(w84 & 0x7FFF));
        word(b, 88, 0x407F);
        const uint16_t extended = p.ata.eraseTimeExtended ? 0x8000 : 0;
        word(b, 89, static_cast<uint16_t>(extended | p.ata.eraseTime));
        word(b, 90, static_cast<uint16_t>(extended | p.ata.enhancedEraseTime));
        word(b, 93, 0);
        word(b, 106, static_cast<uint16_t>(0x4000 | (p.physicalSectorSize > p.logicalSectorSize ? 0x2000 : 0) |
                                           (p.logicalSectorSize > 512 ? 0x1000 : 0) |
                                           log2Ratio(p.physicalSectorSize, p.logicalSectorSize)));
        if (p.wwn) {
            word(b, 108, static_cast<uint16_t>(p.wwn >> 48));
            word(b, 109, static_cast<uint16_t>(p.wwn >> 32));
            word(b, 110, static_cast<uint16_t>(p.wwn >> 16));
            word(b, 111, static_cast<uint16_t>(p.wwn));
        }
        if (p.logicalSectorSize > 512) putLe(b, 2 * 117, p.logicalSectorSize / 2, 4);
        word(b, 119, static_cast<uint16_t>(0x4000 | (segmented ? 0x0010 : 0) | (p.accessibleMaxAddress ? 0x0100 : 0)));
        word(b, 120, static_cast<uint16_t>(0x4000 | (segmented ? 0x0010 : 0)));
        if (p.trim) word(b, 105, p.ata.trimMaxBlocks);
        if (p.security)
            word(b, 128, static_cast<uint16_t>(0x0001 | (p.ata.securityEnabled ? 0x0002 : 0) |
                                               (p.ata.securityLocked ? 0x0004 : 0) |
                                               (p.ata.securityFrozen ? 0x0008 : 0) | (p.ata.enhancedErase ? 0x0020 : 0)));
        // Words 129-159 are the maker's: spread-spectrum clocking, PHY setup, an error text
        // the firmware leaves after a failed self-check, and two feature flags.
        word(b, 129, static_cast<uint16_t>(p.ata.sscEnabled ? 0x0002 : 0));
        word(b, 138, p.ata.phyConfig);
        putAtaString(b, 2 * 140, p.ata.errorText, 20);
        word(b, 157, static_cast<uint16_t>((p.ata.digitalFence ? 0x0001 : 0) | (p.ata.remoteSecureErase ? 0x0002 : 0)));
        if (p.trim) word(b, 169, 0x0001);
        // SCT transport with write same and error recovery control; feature control and data
        // tables as the profile says.
        if (p.sct)
            word(b, 206, static_cast<uint16_t>(0x000D | (p.sctVendor.featureControl ? 0x0010 : 0) |
                                               (p.sctVendor.dataTables ? 0x0020 : 0)));
        word(b, 217, p.rotationRate);
        word(b, 222, 0x10FF);
        if (segmented) {
            word(b, 234, p.downloadMinBlocks);
            word(b, 235, p.downloadMaxBlocks);
        }
    }
    putAtaString(b, 46, profile_.state.firmware, 8);
    // Capacity words are state: a max address moves them.
    putLe(b, 2 * 60, std::min<uint64_t>(cap, 0x0FFFFFFF), 4);
    if (word(b, 83) & 0x0400) putLe(b, 2 * 100, cap, 8);
    if (word(b, 69) & 0x0008) putLe(b, 2 * 230, cap, 8);
    if (word(b, 82) & 0x0001) {
        uint16_t w85 = word(b, 85);
        word(b, 85, static_cast<uint16_t>(profile_.state.smartEnabled ? (w85 | 1) : (w85 & ~1)));
    }
    sealIdentify(b);
    // A drive without integrity word support leaves word 255 zero; some bridges put another
    // signature there.
    if (profile_.ata.identifySignature != 0xA5) {
        b[510] = profile_.ata.identifySignature;
        b[511] = 0;
        if (b[510] != 0) sealChecksum(b);
    }
    if (profile_.ata.identifyBadChecksum) b[511] = static_cast<uint8_t>(b[511] + 1);
    return b;
}

bool AtaDrive::thresholdExceeded() const {
    for (const auto& a : profile_.health.smartAttributes)
        if ((a.flags & 0x0001) && a.threshold != 0 && a.current <= a.threshold) return true;
    return false;
}

namespace {

// SMART data and thresholds share one frame: a revision word, then 30 twelve-byte entries.
template <class Fill>
Bytes smartTable(const std::vector<SmartAttribute>& attributes, Fill fill) {
    Bytes b(512, 0);
    putLe(b, 0, 0x0010, 2);
    for (std::size_t n = 0; n < attributes.size() && n < 30; ++n) fill(b, 2 + 12 * n, attributes[n]);
    return b;
}

}  // namespace

Bytes AtaDrive::smartData() const {
    Bytes b = smartTable(profile_.health.smartAttributes, [](Bytes& t, std::size_t off, const SmartAttribute& a) {
        t[off] = a.id;
        putLe(t, off + 1, a.flags, 2);
        t[off + 3] = a.current;
        t[off + 4] = a.worst;
        putLe(t, off + 5, a.raw, 6);
    });
    b[362] = 0x82;   // off-line data collection completed, auto off-line enabled
    b[363] = 0x00;   // last self-test completed without error
    putLe(b, 364, 30, 2);
    b[367] = 0x7B;   // off-line immediate, auto off-line, self-tests, selective self-test
    putLe(b, 368, 0x0003, 2);  // saves data before power saving, supports autosave
    b[370] = 0x01;   // error logging
    b[372] = 2;      // short self-test, minutes
    b[373] = 10;     // extended self-test, minutes
    sealChecksum(b);
    return b;
}

Bytes AtaDrive::smartThresholds() const {
    Bytes b = smartTable(profile_.health.smartAttributes, [](Bytes& t, std::size_t off, const SmartAttribute& a) {
        t[off] = a.id;
        t[off + 1] = a.threshold;
    });
    sealChecksum(b);
    return b;
}

Bytes AtaDrive::deviceStatistics(uint16_t page) const {
    const Health& h = profile_.health;
    Bytes b(512, 0);
    putLe(b, 0, 0x0001, 2);
    b[2] = static_cast<uint8_t>(page);
    switch (page) {
        case 0x00:
            b[8] = 4;  // pages listed: 00h general list, 01h general, 05h temperature, 07h solid state
            b[9] = 0x00;
            b[10] = 0x01;
            b[11] = 0x05;
            b[12] = 0x07;
            break;
        case 0x01:
            statistic(b, 8, h.powerCycles);
            statistic(b, 16, h.powerOnHours);
            statistic(b, 24, h.dataUnitsWritten * 1000);
            statistic(b, 32, h.hostWriteCommands);
            statistic(b, 40, h.dataUnitsRead * 1000);
            statistic(b, 48, h.hostReadCommands);
            break;
        case 0x05: {
            uint8_t t = static_cast<uint8_t>(static_cast<int8_t>(h.temperatureC));
            statistic(b, 8, t);
            statistic(b, 16, t);
            statistic(b, 24, t);
            statistic(b, 32, t);
            statistic(b, 40, t);
            break;
        }
        case 0x07:
            statistic(b, 8, h.percentageUsed, true);
            break;
        default:
            return {};
    }
    return b;
}

Bytes AtaDrive::identifyDataLog(uint16_t page) const {
    Bytes b(512, 0);
    const Bytes id = identifyDevice();
    if (page == 0x01) return id;
    putLe(b, 0, 0x0001, 2);
    b[2] = static_cast<uint8_t>(page);
    const uint64_t valid = 1ull << 63;
    switch (page) {
        case 0x00:
            b[8] = 4;
            b[9] = 0x00;
            b[10] = 0x01;
            b[11] = 0x02;
            b[12] = 0x03;
            break;
        case 0x02:
            putLe(b, 8, valid | accessibleCapacity(), 8);
            putLe(b, 16, valid | (getLe(id, 2 * 106, 2) & 0x000F), 8);
            putLe(b, 24, valid | profile_.logicalSectorSize, 8);
            break;
        case 0x03: {
            putLe(b, 8, valid, 8);
            uint64_t dm = valid;
            if (profile_.supportsDownloadMode(0x0E) && profile_.supportsDownloadMode(0x0F)) dm |= 1ull << 34;
            if (profile_.supportsDownloadMode(0x07)) dm |= 1ull << 33;
            if (profile_.supportsDownloadMode(0x03)) dm |= 1ull << 32;
            dm |= static_cast<uint64_t>(profile_.downloadMaxBlocks) << 16;
            dm |= profile_.downloadMinBlocks;
            putLe(b, 16, dm, 8);
            break;
        }
        default:
            return {};
    }
    return b;
}

Bytes AtaDrive::sctStatus() const {
    Bytes b(512, 0);
    putLe(b, 0, 0x0003, 2);  // format version
    putLe(b, 2, 0x0001, 2);  // SCT version
    putLe(b, 4, 0x0001, 2);  // SCT spec
    b[10] = 0;               // device state: active, waiting for a command
    putLe(b, 14, sctExtendedStatus_, 2);
    putLe(b, 16, sctLastAction_, 2);
    putLe(b, 18, sctLastFunction_, 2);
    int8_t t = static_cast<int8_t>(profile_.health.temperatureC);
    for (std::size_t off : {200u, 201u, 202u, 203u, 204u}) b[off] = static_cast<uint8_t>(t);
    return b;
}

}  // namespace sim::drives
