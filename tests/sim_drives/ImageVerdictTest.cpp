// What each engine answers to a whole image, one cut 4 KiB short and one whose checksum fails,
// on every download road it offers. A drive judges an image when the part that completes the
// length its header states arrives (or at the activation or commit that follows): a corrupt
// image is refused there with the command set's error, and an image cut short is never judged.
// The ATA drive then says "more expected" in the Count of every segment; a SCSI drive has no
// such word. Nothing of a refused or unfinished image ever runs, not even after a power cycle.
#include <gtest/gtest.h>

#include <functional>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace image_verdict_test_file {

constexpr const char* kAta = R"({"protocol": "ATA", "model": "Saldrick SSD 512GB", "serial": "VRD001",
    "firmware": "ZKS2", "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick"})";
constexpr const char* kSas = R"({"protocol": "SCSI", "model": "Saldrick SAS 800", "serial": "VRD002",
    "firmware": "ZKS2", "capacityBlocks": 1562824368, "firmwareFamily": "Saldrick",
    "scsi": {"writeBufferModes": [5, 7, 14, 15]}})";
constexpr const char* kNvme = R"({"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "VRD003",
    "firmware": "ZKS2", "capacityBlocks": 1000, "firmwareFamily": "Saldrick", "nvme": {"frmw": {"slots": 2}}})";

constexpr std::size_t kImageSize = 20000;

// How the download ended, in the command set's words.
const std::string kTaken = "taken";
const std::string kMoreExpected = "every segment GOOD, Count 01h: more expected";
const std::string kSilent = "every command GOOD, nothing saved";
const std::string kAbort = "ABRT";
const std::string kParameterList = "ILLEGAL REQUEST 26h/00h";
const std::string kSequenceError = "ILLEGAL REQUEST 2Ch/00h";
const std::string kInvalidImage = "Invalid Firmware Image";

struct Ending {
    std::string verdict;
    Bytes sense;  // SCSI refusals, for the independent decoder
};

Bytes blocksOf(Bytes image) {
    image.resize((image.size() + 511) / 512 * 512, 0);
    return image;
}

AtaTaskFile downloadMicrocode(uint8_t mode, std::size_t blocks, std::size_t offset) {
    AtaTaskFile t;
    t.command = 0x92;
    t.features = mode;
    t.count = static_cast<uint8_t>(blocks);
    t.lbaLow = static_cast<uint8_t>(blocks >> 8);
    t.lbaMid = static_cast<uint8_t>(offset);
    t.lbaHigh = static_cast<uint8_t>(offset >> 8);
    return t;
}

Ending ataEnding(const AtaResult& r, uint8_t doneCount) {
    if (!r.ok()) return {r.registers.error() == ata::kErrorAbort ? kAbort : "error", {}};
    return {r.registers.count == 0x01 ? kMoreExpected : r.registers.count == doneCount ? kTaken : "Count?", {}};
}

// Segments of 8 blocks in `mode`, then `activate` (0Fh) when the mode defers.
Ending ataSegments(AtaDrive& d, const Bytes& image, uint8_t mode) {
    Bytes data = blocksOf(image);
    const std::size_t blocks = data.size() / 512;
    AtaResult r;
    for (std::size_t b = 0; b < blocks; b += 8) {
        const std::size_t n = std::min<std::size_t>(8, blocks - b);
        r = d.execute(downloadMicrocode(mode, n, b), std::span<uint8_t>(data.data() + b * 512, n * 512));
        if (!r.ok()) break;
    }
    Ending end = ataEnding(r, mode == 0x0E ? 0x03 : 0x02);
    if (mode != 0x0E || !r.ok()) return end;
    const AtaResult activated = d.execute(downloadMicrocode(0x0F, 0, 0), {});
    if (!activated.ok()) return {kAbort + " at the activation", {}};
    return end;
}

Bytes writeBufferCdb(uint8_t mode, std::size_t offset, std::size_t length) {
    Bytes c(10, 0);
    c[0] = 0x3B;
    c[1] = mode;
    putBe(c, 3, offset, 3);
    putBe(c, 6, length, 3);
    return c;
}

Ending scsiEnding(const ScsiResult& r) {
    if (r.ok()) return {kSilent, {}};
    const Sense s = r.senseKey();
    if (s.key == scsi::kIllegalRequest && s.asc == 0x26 && s.ascq == 0x00) return {kParameterList, r.sense};
    if (s.key == scsi::kIllegalRequest && s.asc == 0x2C && s.ascq == 0x00) return {kSequenceError, r.sense};
    return {"other sense", r.sense};
}

// WRITE BUFFER in chunks of 4096 bytes (mode 05h: one command), then 0Fh when the mode defers.
// `running` tells a download that took from one that ended in silence.
Ending writeBuffers(ScsiTarget& t, Bytes image, uint8_t mode, const std::function<std::string()>& running) {
    const std::size_t chunk = mode == 0x05 ? image.size() : 4096;
    ScsiResult r;
    for (std::size_t off = 0; off < image.size(); off += chunk) {
        const std::size_t len = std::min(chunk, image.size() - off);
        r = t.execute(writeBufferCdb(mode, off, len), std::span<uint8_t>(image.data() + off, len));
        if (!r.ok()) return scsiEnding(r);
    }
    if (mode == 0x0E) {
        r = t.execute(writeBufferCdb(0x0F, 0, 0), {});
        if (!r.ok()) return scsiEnding(r);
    }
    return running() == "ZKS3" ? Ending{kTaken, {}} : Ending{kSilent, {}};
}

Ending nvmeDownloadAndCommit(NvmeController& n, Bytes image) {
    image.resize((image.size() + 3) / 4 * 4, 0);
    for (std::size_t off = 0; off < image.size(); off += 4096) {
        const std::size_t len = std::min<std::size_t>(4096, image.size() - off);
        NvmeCommand c;
        c.opcode = 0x11;
        c.cdw[0] = static_cast<uint32_t>(len / 4 - 1);
        c.cdw[1] = static_cast<uint32_t>(off / 4);
        if (!n.submitAdmin(c, std::span<uint8_t>(image.data() + off, len)).ok()) return {"download refused", {}};
    }
    NvmeCommand commit;
    commit.opcode = 0x10;
    commit.cdw[0] = 2 | (1 << 3);  // slot 2, replace and activate at the next reset
    const NvmeResult r = n.submitAdmin(commit, {});
    if (r.cqe.sct() == 1 && r.cqe.sc() == 0x07) return {kInvalidImage, {}};
    if (!r.ok()) return {"commit refused", {}};
    n.reset(ResetKind::Controller);
    return {kTaken, {}};
}

struct Road {
    const char* name;
    // Sends the image as the road does and says how it ended, then the revision that runs after
    // a power cycle.
    std::function<std::pair<Ending, std::string>(const Bytes&)> run;
    std::string cutShort;  // how an image cut 4 KiB short ends
};

std::vector<Road> roads() {
    auto ata = [](uint8_t mode) {
        return [mode](const Bytes& image) {
            AtaDrive d(test::profileFrom(kAta));
            Bytes data = blocksOf(image);
            Ending end = mode == 0x07
                             ? ataEnding(d.execute(downloadMicrocode(0x07, data.size() / 512, 0), data), 0x02)
                             : ataSegments(d, image, mode);
            d.powerCycle();
            return std::make_pair(end, d.runningFirmware());
        };
    };
    auto sas = [](uint8_t mode) {
        return [mode](const Bytes& image) {
            ScsiDrive d(test::profileFrom(kSas));
            Ending end = writeBuffers(d, image, mode, [&] { return d.runningFirmware(); });
            d.powerCycle();
            return std::make_pair(end, d.runningFirmware());
        };
    };
    return {
        {"ATA 03h in segments", ata(0x03), kMoreExpected},
        {"ATA 07h in one command", ata(0x07), kAbort},
        {"ATA 0Eh in segments, then 0Fh", ata(0x0E), kAbort + " at the activation"},
        {"SCSI 07h in chunks", sas(0x07), kSilent},
        {"SCSI 05h in one command", sas(0x05), kParameterList},
        {"SCSI 0Eh in chunks, then 0Fh", sas(0x0E), kSequenceError},
        {"SAT 07h in chunks",
         [](const Bytes& image) {
             AtaDrive d(test::profileFrom(kAta));
             SatLayer sat(d);
             Ending end = writeBuffers(sat, image, 0x07, [&] { return d.runningFirmware(); });
             d.powerCycle();
             return std::make_pair(end, d.runningFirmware());
         },
         kSilent},
        {"NVMe download, commit, reset",
         [](const Bytes& image) {
             NvmeController n(test::profileFrom(kNvme));
             Ending end = nvmeDownloadAndCommit(n, image);
             n.reset(ResetKind::PowerCycle);
             return std::make_pair(end, n.runningFirmware());
         },
         kInvalidImage},
    };
}

TEST(ImageVerdict, WholeCutShortAndCorruptOnEveryRoad) {
    const Bytes whole = test::makeImage("Saldrick", "ZKS3", kImageSize);
    Bytes corrupt = whole;
    corrupt[200] ^= 0xFF;
    const Bytes cut(whole.begin(), whole.end() - 4096);
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        const auto [taken, afterTaken] = road.run(whole);
        EXPECT_EQ(taken.verdict, kTaken);
        EXPECT_EQ(afterTaken, "ZKS3");

        const auto [short_, afterShort] = road.run(cut);
        EXPECT_EQ(short_.verdict, road.cutShort);
        EXPECT_EQ(afterShort, "ZKS2");

        const auto [bad, afterBad] = road.run(corrupt);
        const bool scsi = std::string(road.name).rfind("SCSI", 0) == 0 || std::string(road.name).rfind("SAT", 0) == 0;
        const bool nvme = std::string(road.name).rfind("NVMe", 0) == 0;
        EXPECT_EQ(bad.verdict, scsi ? kParameterList : nvme ? kInvalidImage : kAbort);
        EXPECT_EQ(afterBad, "ZKS2");
        if (scsi && test::toolAvailable("sg_decode_sense")) {
            auto file = test::writeTemp("verdict_sense.hex", test::hexLines(bad.sense));
            const std::string text = test::run("sg_decode_sense --file=" + file.string() + " 2>&1");
            EXPECT_NE(text.find("Illegal Request"), std::string::npos) << text;
            EXPECT_NE(text.find("Invalid field in parameter list"), std::string::npos) << text;
        }
    }
}

}  // namespace image_verdict_test_file
}  // namespace sim::drives
