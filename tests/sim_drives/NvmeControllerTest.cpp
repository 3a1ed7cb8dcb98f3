/*
 * Drives a simulated NVMe controller through its admin commands and compares the returned bytes,
 * completion status and running firmware with fixed expectations. Most tests build a controller
 * from one shared JSON profile, sometimes with a few values changed, then submit commands made by
 * small builders and read fields at their offsets. Firmware tests follow a strict order: download
 * in pieces, commit to a slot, then reset, since the kind of reset decides when a new revision
 * starts. Others cover logs, features, namespaces, asynchronous events, recorded answers and state
 * carried into a second controller.
 */
#include <gtest/gtest.h>

#include "platform/sim/drives/NvmeController.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace nvme_controller_test_file {

using test::makeImage;

// Many expectations are derived from these values, so a change here ripples through the tests.
// Examples are the three firmware slots with slot 1 read-only, the transfer limit exponent 5, the
// limit of four namespaces, and a total capacity that leaves about 24 GB outside namespace 1.
constexpr const char* kProfile = R"({
  "protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV0001234", "firmware": "BRZKS1",
  "capacityBlocks": 1953525168, "logicalSectorSize": 512, "firmwareFamily": "Saldrick",
  "health": {"temperatureC": 40, "percentageUsed": 7, "availableSpare": 98, "availableSpareThreshold": 10,
             "powerOnHours": 4321, "powerCycles": 77, "unsafeShutdowns": 5, "dataUnitsWritten": 123456},
  "nvme": {"vid": "0xf2b0", "ssvid": "0xf2b1", "ieeeOui": "0xf2b0e2", "controllerId": 1, "mdts": 5,
           "fwug": 0, "frmw": {"slots": 3, "slot1ReadOnly": true, "activateWithoutReset": true},
           "oacs": "0x001e", "oncs": "0x005f", "lpa": "0x06", "maxNamespaces": 4,
           "totalCapacityBytes": 1024209543168, "subnqn": "nqn.2026-01.test:nvme:NV0001234",
           "namespaces": [{"nsid": 1, "blocks": 1953525168, "lbaSize": 512,
                           "eui64": "00a075013c5d0001", "nguid": "00112233445566778899aabbccddeeff"}],
           "features": {"0xC1": {"value": 5, "saveable": true}, "0xC2": {"value": 1, "changeable": false}},
           "vendorCommands": {"0xC2": {"data": "cafe", "dw0": 7}},
           "uuids": ["0123456789abcdef0123456789abcdef"]},
  "logs": {"0xCA": "01020304"}
})";

// The array starts at command dword 10, so cdw[2] is CDW12 and cdw[4] is CDW14. The fixed command
// identifier is looked for again when a completion is checked byte by byte.
NvmeCommand cmd(uint8_t opcode, uint32_t cdw10 = 0, uint32_t nsid = 0, uint32_t cdw11 = 0) {
    NvmeCommand c;
    c.opcode = opcode;
    c.cid = 0x1234;
    c.nsid = nsid;
    c.cdw[0] = cdw10;
    c.cdw[1] = cdw11;
    return c;
}

// The length travels as a zero-based dword count split over two dwords: 512 bytes give 127, so the
// health page is requested with CDW10 = 0x007F0002 and CDW11 = 0. `bytes` has to be a nonzero
// multiple of 4, because 0 would wrap to the largest count. The default namespace 0xFFFFFFFF
// addresses the whole controller.
NvmeCommand getLog(uint8_t lid, uint32_t bytes, uint64_t offset = 0, uint32_t nsid = 0xFFFFFFFF) {
    uint32_t numd = bytes / 4 - 1;
    NvmeCommand c = cmd(0x02, lid | ((numd & 0xFFFF) << 16), nsid, numd >> 16);
    c.cdw[2] = static_cast<uint32_t>(offset);
    c.cdw[3] = static_cast<uint32_t>(offset >> 32);
    return c;
}

// The buffer starts as 0xEE so that a zero found later was written by the controller and is not
// left over. A failed command is recorded but does not stop the caller, which still gets the
// buffer. The command goes in as encoded bytes, so its serialization is exercised too.
Bytes run(NvmeController& n, const NvmeCommand& c, std::size_t size = 4096) {
    Bytes b(size, 0xEE);
    NvmeResult r = n.submitAdmin(c.toBytes(), b);
    EXPECT_TRUE(r.ok()) << "opcode " << int(c.opcode) << " sct " << int(r.cqe.sct()) << " sc " << int(r.cqe.sc());
    return b;
}

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t width;
    uint64_t expected;
};

// Values are read little-endian, as NVMe stores them, and up to 8 bytes wide because the
// expectation is 64-bit. The name appears in the failure text, as one call checks a whole table.
void expectFields(const Bytes& b, std::initializer_list<Field> fields) {
    for (const Field& f : fields) EXPECT_EQ(getLe(b, f.offset, f.width), f.expected) << f.name;
}

TEST(NvmeIdentify, ControllerFieldsAtBaseSpecificationOffsets) {
    NvmeController n(test::profileFrom(kProfile));
    Bytes b = run(n, cmd(0x06, 0x01));
    EXPECT_EQ(getAscii(b, 4, 20), "NV0001234");
    EXPECT_EQ(getAscii(b, 24, 40), "Saldrick NVMe 1TB");
    EXPECT_EQ(getAscii(b, 64, 8), "BRZKS1");
    // The text comparison above would not show the padding. "BRZKS1" fills bytes 64 to 69, so byte
    // 70 is the first pad byte.
    EXPECT_EQ(b[64 + 6], ' ');  // space padded
    // FRMW is 0x17: bit 0 for the read-only slot 1, three slots in bits 3:1 (0x06), and bit 4
    // (0x10) for activation without reset. Temperatures are in kelvin, so 343 is 70 °C. AERL is
    // zero-based, so 3 allows four outstanding event requests. UNVMCAP is the total minus
    // namespace 1: 1024209543168 - 1000204886016 = 24004657152 bytes.
    expectFields(b, {{"VID", 0, 2, 0xf2b0},        {"SSVID", 2, 2, 0xf2b1},       {"IEEE", 73, 3, 0xf2b0e2},
                     {"MDTS", 77, 1, 5},           {"CNTLID", 78, 2, 1},          {"VER", 80, 4, 0x00010400},
                     {"CNTRLTYPE", 111, 1, 1},     {"OACS", 256, 2, 0x001e},      {"AERL", 259, 1, 3},
                     {"FRMW", 260, 1, 0x17},       {"LPA", 261, 1, 0x06},         {"ELPE", 262, 1, 63},
                     {"WCTEMP", 266, 2, 343},      {"CCTEMP", 268, 2, 355},       {"TNVMCAP", 280, 8, 1024209543168},
                     {"UNVMCAP", 296, 8, 1024209543168 - 1953525168ull * 512},
                     {"FWUG", 319, 1, 0},          {"SQES", 512, 1, 0x66},        {"CQES", 513, 1, 0x44},
                     {"NN", 516, 4, 4},            {"ONCS", 520, 2, 0x005f},      {"VWC", 525, 1, 1},
                     {"PSD0.MP", 2048, 2, 600}});
    // The string is built from a bare pointer, so it relies on a zero byte after the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[768])), "nqn.2026-01.test:nvme:NV0001234");
}

TEST(NvmeIdentify, NamespaceFieldsListsAndDescriptors) {
    NvmeController n(test::profileFrom(kProfile));
    Bytes ns = run(n, cmd(0x06, 0x00, 1));
    // NLBAF is zero-based: 1 means two formats. Bits 23:16 of a format hold the block size as a
    // power of two, so 9 is 512 bytes and 0x0C is 4096. FLBAS 0 selects the first.
    expectFields(ns, {{"NSZE", 0, 8, 1953525168}, {"NCAP", 8, 8, 1953525168}, {"NUSE", 16, 8, 1953525168},
                      {"NLBAF", 25, 1, 1},         {"FLBAS", 26, 1, 0},         {"NVMCAP", 48, 8, 1953525168ull * 512},
                      {"LBAF0", 128, 4, 0x02090000}, {"LBAF1", 132, 4, 0x000C0000}});
    EXPECT_EQ(toHex(std::span<const uint8_t>(ns).subspan(104, 16)), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(toHex(std::span<const uint8_t>(ns).subspan(120, 8)), "00a075013c5d0001");

    // The list holds active namespaces above the given identifier, so 0 asks for all of them, and
    // a zero entry ends it.
    Bytes list = run(n, cmd(0x06, 0x02, 0));
    EXPECT_EQ(getLe(list, 0, 4), 1u);
    EXPECT_EQ(getLe(list, 4, 4), 0u);

    Bytes d = run(n, cmd(0x06, 0x03, 1));
    EXPECT_EQ(d[0], 0x01);  // EUI-64
    EXPECT_EQ(d[1], 8);
    EXPECT_EQ(d[12], 0x02);  // NGUID after 4 + 8 bytes
    EXPECT_EQ(d[13], 16);
    // Each descriptor is a 4-byte header plus its value: the NGUID at 12 takes 4 + 16 bytes, which
    // puts the next one at 32.
    EXPECT_EQ(d[32], 0x04);  // command set identifier

    // Identifier 3 lies within the limit of four but has no namespace, which is answered with
    // success and an all-zero page. Identifiers 5 and 0, tried below, are outside the range and
    // are refused.
    Bytes inactive = run(n, cmd(0x06, 0x00, 3));
    EXPECT_TRUE(std::all_of(inactive.begin(), inactive.end(), [](uint8_t x) { return x == 0; }));
    Bytes uuids = run(n, cmd(0x06, 0x17));
    // Entries are 32 bytes with the UUID in the upper half, and entry 0 is not used, so the first
    // UUID starts at 32 + 16 = 48.
    EXPECT_EQ(toHex(std::span<const uint8_t>(uuids).subspan(48, 16)), "0123456789abcdef0123456789abcdef");

    Bytes b(4096);
    EXPECT_EQ(n.submitAdmin(cmd(0x06, 0x00, 5).toBytes(), b).cqe.sc(), nvme::kScInvalidNamespace);
    EXPECT_EQ(n.submitAdmin(cmd(0x06, 0x00, 0).toBytes(), b).cqe.sc(), nvme::kScInvalidNamespace);
    NvmeResult bad = n.submitAdmin(cmd(0x06, 0x42).toBytes(), b);
    EXPECT_EQ(bad.cqe.sct(), nvme::kSctGeneric);
    EXPECT_EQ(bad.cqe.sc(), nvme::kScInvalidField);
}

TEST(NvmeLogs, HealthAndFirmwareSlotFields) {
    NvmeController n(test::profileFrom(kProfile));
    Bytes h = run(n, getLog(0x02, 512), 512);
    // The profile's 40 °C is reported as 40 + 273 = 313 K, both as the composite temperature and
    // as sensor 1.
    expectFields(h, {{"critical warning", 0, 1, 0}, {"composite temperature", 1, 2, 313}, {"available spare", 3, 1, 98},
                     {"spare threshold", 4, 1, 10}, {"percentage used", 5, 1, 7}, {"data units written", 48, 8, 123456},
                     {"power cycles", 112, 8, 77}, {"power on hours", 128, 8, 4321}, {"unsafe shutdowns", 144, 8, 5},
                     {"temperature sensor 1", 200, 2, 313}});

    Bytes fw = run(n, getLog(0x03, 512), 512);
    EXPECT_EQ(fw[0], 0x01);  // slot 1 active, nothing pending
    EXPECT_EQ(getAscii(fw, 8, 8), "BRZKS1");
    EXPECT_EQ(getAscii(fw, 16, 8), "");

    DriveProfile worn = test::profileFrom(kProfile);
    worn.health.availableSpare = 5;
    worn.health.percentageUsed = 100;
    worn.health.temperatureC = 85;
    NvmeController w(worn);
    // Three causes add up to 1 + 2 + 4: spare 5 is below its threshold of 10, 85 °C is 358 K and
    // above 343, and the rated endurance is fully used.
    EXPECT_EQ(run(w, getLog(0x02, 512), 512)[0], 0x07);  // spare, temperature, reliability
}

TEST(NvmeLogs, OffsetNumdAndRefusals) {
    NvmeController n(test::profileFrom(kProfile));
    // A short read returns the front of the page, and an offset moves the window: byte 128 of the
    // health page, where power-on hours live, becomes byte 0 of the answer.
    Bytes part = run(n, getLog(0x02, 8, 0), 8);
    EXPECT_EQ(getLe(part, 1, 2), 313u);
    Bytes tail = run(n, getLog(0x02, 16, 128), 16);
    EXPECT_EQ(getLe(tail, 0, 8), 4321u);
    Bytes vendor = run(n, getLog(0xCA, 8), 8);
    EXPECT_EQ(toHex(vendor), "0102030400000000");  // past the end of the page: zeros
    Bytes effects = run(n, getLog(0x05, 4096));
    // The page has one 4-byte entry per admin opcode, so the entry for 0x11 is at byte 68. Bit 0
    // says the command is supported. Commit adds bit 4, a change of controller capabilities, hence
    // 0x11. Opcode 0x18 is not implemented and reads as zero.
    EXPECT_EQ(getLe(effects, 4 * 0x11, 4) & 1, 1u);
    EXPECT_EQ(getLe(effects, 4 * 0x10, 4), 0x11u);
    EXPECT_EQ(getLe(effects, 4 * 0x18, 4), 0u);

    Bytes b(512);
    NvmeResult unknown = n.submitAdmin(getLog(0x7F, 512).toBytes(), b);
    EXPECT_EQ(unknown.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(unknown.cqe.sc(), nvme::kScInvalidLogPage);
    EXPECT_EQ(n.submitAdmin(getLog(0x02, 4, 2).toBytes(), b).cqe.sc(), nvme::kScInvalidField);   // unaligned
    // Offset 512 is the first byte past the 512-byte page: starting there is refused, whereas
    // running past the end of a page from a valid start is padded with zeros.
    EXPECT_EQ(n.submitAdmin(getLog(0x02, 4, 512).toBytes(), b).cqe.sc(), nvme::kScInvalidField); // beyond the log
    // LPA is 0x06, with bit 0 clear, so the health page exists for the whole controller but not
    // for namespace 1.
    EXPECT_EQ(n.submitAdmin(getLog(0x02, 512, 0, 1).toBytes(), b).cqe.sc(), nvme::kScInvalidField);  // no per-ns health
}

TEST(NvmeFeatures, CurrentDefaultSavedAndCapabilities) {
    NvmeController n(test::profileFrom(kProfile));
    // Bits 10:8 select which value is returned: 0 current, 1 default, 2 saved, 3 the capabilities.
    auto get = [&](uint8_t fid, uint8_t sel) {
        Bytes b(16);
        return n.submitAdmin(cmd(0x0A, fid | (sel << 8)).toBytes(), b);
    };
    // Bit 31 asks for the value to be saved as well as applied.
    auto set = [&](uint8_t fid, uint32_t value, bool save) {
        Bytes b(16);
        return n.submitAdmin(cmd(0x09, fid | (save ? 0x80000000u : 0), 0, value).toBytes(), b);
    };
    EXPECT_EQ(get(0xC1, 0).cqe.dw0, 5u);
    EXPECT_EQ(get(0xC1, 3).cqe.dw0, 0x5u);  // saveable, changeable
    ASSERT_TRUE(set(0xC1, 9, false).ok());
    EXPECT_EQ(get(0xC1, 0).cqe.dw0, 9u);
    EXPECT_EQ(get(0xC1, 1).cqe.dw0, 5u);
    // With nothing saved yet, the saved value reads as the default.
    EXPECT_EQ(get(0xC1, 2).cqe.dw0, 5u);
    n.reset(ResetKind::Controller);
    EXPECT_EQ(get(0xC1, 0).cqe.dw0, 5u);  // not saved: back to default
    ASSERT_TRUE(set(0xC1, 11, true).ok());
    // The saved value is part of the controller's state, which is why it outlives the power cycle
    // that follows.
    EXPECT_EQ(n.state().savedFeatures.at(0xC1), 11u);
    n.reset(ResetKind::PowerCycle);
    EXPECT_EQ(get(0xC1, 0).cqe.dw0, 11u);

    EXPECT_EQ(set(0xC2, 0, false).cqe.sc(), nvme::kScFeatureNotChangeable);
    NvmeResult notSaveable = set(0x07, 0x00030003, true);
    EXPECT_EQ(notSaveable.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(notSaveable.cqe.sc(), nvme::kScFeatureNotSaveable);
    // Both halves are zero-based queue counts, completion queues in the upper one. The request for
    // 256 completion and 4 submission queues is granted as 64 and 4, so 0xFF comes back as 0x3F
    // and 3 is unchanged.
    NvmeResult queues = set(0x07, 0x00FF0003, false);
    EXPECT_EQ(queues.cqe.dw0, 0x003F0003u);
    EXPECT_EQ(get(0x99, 0).cqe.sc(), nvme::kScInvalidField);
    // An untouched temperature threshold equals the warning temperature in the Identify data, 343
    // K.
    EXPECT_EQ(get(0x04, 0).cqe.dw0, 343u);
    ASSERT_TRUE(set(0x04, 300, false).ok());
    Bytes h = run(n, getLog(0x02, 512), 512);
    EXPECT_EQ(h[0] & 0x02, 0x02);  // 313 K is now above the threshold

    DriveProfile noSave = test::profileFrom(kProfile);
    // Clearing ONCS also clears bit 4, which announces the save and select fields, so asking for
    // the saved value becomes an invalid field even though the feature exists.
    noSave.nvme.oncs = 0;
    NvmeController ns(noSave);
    Bytes b(16);
    EXPECT_EQ(ns.submitAdmin(cmd(0x0A, 0xC1 | (2 << 8)).toBytes(), b).cqe.sc(), nvme::kScInvalidField);
}

// Downloads `img` in chunks of `chunk` bytes (the last zero-padded to a dword).
NvmeResult download(NvmeController& n, std::vector<uint8_t> img, std::size_t chunk = 4096) {
    // `img` is a copy, so padding it leaves the caller's image alone. An empty image sends no
    // command at all and returns a default-constructed result.
    img.resize((img.size() + 3) / 4 * 4, 0);
    NvmeResult r;
    for (std::size_t off = 0; off < img.size(); off += chunk) {
        // A 9000-byte image goes out as 4096, 4096 and 808 bytes; the last piece has a zero-based
        // count of 201 and a dword offset of 2048. Pieces are sent in ascending order without
        // gaps, as the controller demands, and the first refusal ends the download.
        std::size_t len = std::min(chunk, img.size() - off);
        r = n.submitAdmin(cmd(0x11, static_cast<uint32_t>(len / 4 - 1), 0, static_cast<uint32_t>(off / 4)).toBytes(),
                          std::span<uint8_t>(img.data() + off, len));
        if (!r.ok()) return r;
    }
    return r;
}

// The slot takes bits 2:0 and the action bits 5:3: slot 2 with action 3 is 0x1A. A slot above 7
// would spill into the action.
NvmeResult commit(NvmeController& n, uint8_t slot, uint8_t action) {
    return n.submitAdmin(cmd(0x10, static_cast<uint32_t>(slot | (action << 3))).toBytes(), {});
}

// One row states how the drive is set up, what is committed, the status expected and the revision
// running at three moments. `needs` is the weakest reset that can start a new image on that drive.
struct CommitCase {
    const char* name;
    uint8_t slot;
    uint8_t action;
    bool activateWithoutReset;
    ResetKind needs;
    uint8_t sct, sc;
    std::string runningAfterCommit;
    std::string runningAfterControllerReset;
    std::string runningAfterPowerCycle;
};

class NvmeCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(NvmeCommit, ActionsSlotsAndResets) {
    const CommitCase& c = GetParam();
    DriveProfile p = test::profileFrom(kProfile);
    p.nvme.activateWithoutReset = c.activateWithoutReset;
    p.nvme.activationReset = c.needs;
    NvmeController n(p);
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2", 9000)).ok());
    // A nonzero status does not always mean failure. Codes 0x0B, 0x10 and 0x11 accept the image
    // and tell the host that a reset is still required, so the revisions checked below decide
    // whether the commit took.
    NvmeResult r = commit(n, c.slot, c.action);
    EXPECT_EQ(r.cqe.sct(), c.sct);
    EXPECT_EQ(r.cqe.sc(), c.sc);
    EXPECT_EQ(n.runningFirmware(), c.runningAfterCommit);
    // The two resets run in sequence on the same controller, the weaker one first, so the power
    // cycle can start an image that the controller reset left waiting.
    n.reset(ResetKind::Controller);
    EXPECT_EQ(n.runningFirmware(), c.runningAfterControllerReset);
    n.reset(ResetKind::PowerCycle);
    EXPECT_EQ(n.runningFirmware(), c.runningAfterPowerCycle);
}

const std::string kOld = "BRZKS1", kNew = "BRZKS2";
// Action 0 fills the slot without selecting it, so "replace_only" stays on the old revision even
// after a power cycle. "needs_conventional_reset" answers 0x0B, ignores the controller reset and
// changes at the power cycle. With slot 0 the controller chooses. "activate_empty_slot" uses
// action 2, which activates what the slot already holds, so the downloaded image does not help and
// the commit fails with 0x07.
INSTANTIATE_TEST_SUITE_P(
    Cases, NvmeCommit,
    ::testing::Values(
        CommitCase{"replace_only", 2, 0, true, ResetKind::Controller, 0, 0, kOld, kOld, kOld},
        CommitCase{"replace_activate_at_reset", 2, 1, true, ResetKind::Controller, 0, 0, kOld, kNew, kNew},
        CommitCase{"replace_activate_now", 2, 3, true, ResetKind::Controller, 0, 0, kNew, kNew, kNew},
        CommitCase{"activate_now_needs_reset", 2, 3, false, ResetKind::Controller, 1, 0x11, kOld, kNew, kNew},
        CommitCase{"needs_conventional_reset", 2, 1, true, ResetKind::Conventional, 1, 0x0B, kOld, kOld, kNew},
        CommitCase{"needs_subsystem_reset", 3, 3, false, ResetKind::NvmSubsystem, 1, 0x10, kOld, kOld, kNew},
        CommitCase{"controller_picks_slot", 0, 1, true, ResetKind::Controller, 0, 0, kOld, kNew, kNew},
        CommitCase{"read_only_slot_1", 1, 1, true, ResetKind::Controller, 1, 0x06, kOld, kOld, kOld},
        CommitCase{"slot_beyond_frmw", 4, 1, true, ResetKind::Controller, 1, 0x06, kOld, kOld, kOld},
        CommitCase{"activate_empty_slot", 3, 2, true, ResetKind::Controller, 1, 0x07, kOld, kOld, kOld},
        CommitCase{"reserved_action", 2, 4, true, ResetKind::Controller, 0, 0x02, kOld, kOld, kOld}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NvmeFirmware, ActivateExistingSlotAndSlotLog) {
    NvmeController n(test::profileFrom(kProfile));
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2")).ok());
    ASSERT_TRUE(commit(n, 2, 0).ok());
    // Storing and selecting are separate commits here: action 0 filled the slot, and action 2 now
    // marks it for the next reset.
    ASSERT_TRUE(commit(n, 2, 2).ok());
    Bytes fw = run(n, getLog(0x03, 512), 512);
    // Bits 2:0 name the running slot and bits 6:4 the next one. After the reset the byte is 0x02:
    // slot 2 runs and the next-slot field is cleared.
    EXPECT_EQ(fw[0], 0x21);  // slot 1 running, slot 2 next
    EXPECT_EQ(getAscii(fw, 16, 8), "BRZKS2");
    EXPECT_EQ(getAscii(run(n, cmd(0x06, 0x01)), 64, 8), "BRZKS1");
    n.reset(ResetKind::Controller);
    EXPECT_EQ(run(n, getLog(0x03, 512), 512)[0], 0x02);
    EXPECT_EQ(getAscii(run(n, cmd(0x06, 0x01)), 64, 8), "BRZKS2");
    ASSERT_TRUE(commit(n, 1, 2).ok());  // a read-only slot can still be activated
    n.reset(ResetKind::Controller);
    EXPECT_EQ(n.runningFirmware(), "BRZKS1");
}

struct ImageCase {
    const char* name;
    std::vector<uint8_t> image;
};

class NvmeBadImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(NvmeBadImage, CommitRefusesAndOldFirmwareRuns) {
    NvmeController n(test::profileFrom(kProfile));
    // The controller takes any bytes during download and judges them at the commit, so this step
    // has to succeed for bad images too.
    ASSERT_TRUE(download(n, GetParam().image).ok());
    // Action 3 asks for activation at once, so an image that slipped through would show
    // immediately as the running revision.
    NvmeResult r = commit(n, 2, 3);
    EXPECT_EQ(r.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(r.cqe.sc(), nvme::kScInvalidFirmwareImage);
    EXPECT_EQ(n.runningFirmware(), "BRZKS1");
    // The slot array is zero-based, so index 1 is slot 2, which has to stay empty after a refusal.
    EXPECT_EQ(n.state().slots[1], "");
}

// The cut falls on a chunk boundary, so each download command is complete in itself and just the
// total falls short of the 9000 bytes the image was built with.
std::vector<uint8_t> truncated() {
    auto img = makeImage("Saldrick", "BRZKS2", 9000);
    img.resize(8192);
    return img;
}
std::vector<uint8_t> corrupt() {
    auto img = makeImage("Saldrick", "BRZKS2", 9000);
    // A single flipped bit, well away from the header and with the length unchanged, leaves the
    // checksum as the thing that can catch it.
    img[5000] ^= 1;
    return img;
}
INSTANTIATE_TEST_SUITE_P(Cases, NvmeBadImage,
                         ::testing::Values(ImageCase{"truncated", truncated()}, ImageCase{"corrupt", corrupt()},
                                           ImageCase{"foreign_family", makeImage("Vardeck", "BRZKS2")},
                                           ImageCase{"no_header", std::vector<uint8_t>(4096, 0x5A)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NvmeFirmware, DownloadOrderGranularityAndTransferLimits) {
    NvmeController n(test::profileFrom(kProfile));
    auto img = makeImage("Saldrick", "BRZKS2", 12288);
    auto chunk = [&](std::size_t off, std::size_t len) {
        return n.submitAdmin(cmd(0x11, static_cast<uint32_t>(len / 4 - 1), 0, static_cast<uint32_t>(off / 4)).toBytes(),
                             std::span<uint8_t>(img.data() + off, len));
    };
    ASSERT_TRUE(chunk(0, 4096).ok());
    // Bytes 2048 to 4095 were already received, so this range overlaps.
    NvmeResult overlap = chunk(2048, 4096);
    EXPECT_EQ(overlap.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(overlap.cqe.sc(), nvme::kScOverlappingRange);
    EXPECT_EQ(chunk(8192, 4096).cqe.sc(), nvme::kScInvalidField);  // gap
    // Neither refusal discarded what had been accepted: the download continues from 4096, and the
    // image is complete enough to commit.
    ASSERT_TRUE(chunk(4096, 4096).ok());
    ASSERT_TRUE(chunk(8192, 4096).ok());
    EXPECT_TRUE(commit(n, 2, 0).ok());
    // MDTS 5: at most 128 KiB in one command.
    std::vector<uint8_t> big(256 * 1024);
    // The limit is 2^5 units of 4 KiB. A zero-based count of 65535 asks for 65536 dwords, 256 KiB,
    // twice what is allowed.
    EXPECT_EQ(n.submitAdmin(cmd(0x11, 65535, 0, 0).toBytes(), big).cqe.sc(), nvme::kScInvalidField);

    DriveProfile g = test::profileFrom(kProfile);
    // The unit is 4 KiB, so pieces have to come in multiples of 8 KiB: a count of 1023 (4096
    // bytes) is refused and 2047 (8192 bytes) accepted. The buffer is larger than both, so the
    // command's count governs the transfer.
    g.nvme.fwug = 2;  // 8 KiB
    NvmeController gran(g);
    auto img2 = makeImage("Saldrick", "BRZKS2", 16384);
    EXPECT_EQ(gran.submitAdmin(cmd(0x11, 1023, 0, 0).toBytes(), img2).cqe.sc(), nvme::kScInvalidField);
    EXPECT_TRUE(gran.submitAdmin(cmd(0x11, 2047, 0, 0).toBytes(), img2).ok());
    EXPECT_EQ(getLe(run(gran, cmd(0x06, 0x01)), 319, 1), 2u);
}

TEST(NvmeFirmware, DropDuringDownloadKeepsOldFirmware) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // With "after" at 1 the first download command passes and the second makes the drive vanish,
    // partway through an image that needs three.
    j["faults"] = {{{"opcode", "0x11"}, {"after", 1}, {"times", 1}, {"action", "disappear"}}};
    NvmeController n(DriveProfile::fromJson(j));
    EXPECT_EQ(download(n, makeImage("Saldrick", "BRZKS2", 9000)).outcome, Outcome::Gone);
    EXPECT_EQ(n.submitAdmin(cmd(0x06, 1).toBytes(), {}).outcome, Outcome::Gone);
    n.reset(ResetKind::Controller);
    EXPECT_FALSE(n.present());  // only power brings a dropped drive back
    n.reset(ResetKind::PowerCycle);
    // The piece accepted before the drop is gone after the power cycle and slot 2 is empty, so
    // there is nothing to commit.
    EXPECT_EQ(commit(n, 2, 1).cqe.sc(), nvme::kScInvalidFirmwareImage);  // nothing survived the drop
    EXPECT_EQ(n.runningFirmware(), "BRZKS1");
}

TEST(NvmeFirmware, StatusFaultCarriesTheGivenCode) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["faults"] = {{{"opcode", "0x10"}, {"action", "status"}, {"sct", 1}, {"sc", "0x10"}}};
    NvmeController n(DriveProfile::fromJson(j));
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2")).ok());
    NvmeResult r = commit(n, 2, 1);
    EXPECT_EQ(r.cqe.sct(), 1);
    EXPECT_EQ(r.cqe.sc(), 0x10);
    auto bytes = r.cqe.toBytes();
    EXPECT_EQ(getLe(bytes, 12, 2), 0x1234u);  // CID
    // The upper half of the last completion dword starts with the phase bit, which is why the
    // status code is read from bit 1 and its type from bit 9.
    EXPECT_EQ((getLe(bytes, 14, 2) >> 1) & 0xFF, 0x10u);
    EXPECT_EQ((getLe(bytes, 14, 2) >> 9) & 7, 1u);
}

// The drive takes the commit and fills its slot; only the answer goes missing, so the slot page
// shows the image waiting for the reset that starts it.
TEST(NvmeFirmware, ALostCommitAnswerStillFillsTheSlot) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["faults"] = {{{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}}};
    NvmeController n(DriveProfile::fromJson(j));
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2", 9000)).ok());
    // A host that sees a timeout here cannot conclude that the commit failed; it has to read the
    // slot page to find out.
    EXPECT_EQ(commit(n, 2, 1).outcome, Outcome::TimedOut);
    const Bytes slots = run(n, getLog(0x03, 512), 512);
    EXPECT_EQ(slots[0], 0x21);  // slot 1 runs, slot 2 is next
    EXPECT_EQ(std::string(slots.begin() + 16, slots.begin() + 22), "BRZKS2");
    EXPECT_EQ(n.runningFirmware(), "BRZKS1");
    n.reset(ResetKind::Controller);
    EXPECT_EQ(n.runningFirmware(), "BRZKS2");
}

TEST(NvmeNamespaces, CreateAttachDetachDelete) {
    NvmeController n(test::profileFrom(kProfile));
    int changes = 0;
    n.setStateListener([&] { ++changes; });
    Bytes create(4096, 0);
    // Size and capacity are 1000 blocks each. With format 1 that is 4096000 bytes, which fits in
    // the roughly 24 GB left unallocated.
    putLe(create, 0, 1000, 8);
    putLe(create, 8, 1000, 8);
    create[26] = 1;  // 4 KiB format
    NvmeResult made = n.submitAdmin(cmd(0x0D, 0).toBytes(), create);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.cqe.dw0, 2u);
    // Creation does not attach. Namespace 2 is missing from the active list (CNS 0x02) and present
    // in the allocated list (CNS 0x10).
    EXPECT_EQ(getLe(run(n, cmd(0x06, 0x02)), 4, 4), 0u);   // allocated, not active
    EXPECT_EQ(getLe(run(n, cmd(0x06, 0x10)), 4, 4), 2u);
    Bytes list(4096, 0);
    // A controller list is a 16-bit count followed by 16-bit identifiers. This one names
    // controller 1, the profile's own, and serves for both attach (selector 0) and detach
    // (selector 1).
    putLe(list, 0, 1, 2);
    putLe(list, 2, 1, 2);
    ASSERT_TRUE(n.submitAdmin(cmd(0x15, 0, 2).toBytes(), list).ok());
    EXPECT_EQ(n.submitAdmin(cmd(0x15, 0, 2).toBytes(), list).cqe.sc(), nvme::kScNamespaceAlreadyAttached);
    Bytes ns2 = run(n, cmd(0x06, 0x00, 2));
    EXPECT_EQ(getLe(ns2, 0, 8), 1000u);
    EXPECT_EQ(ns2[26], 1);
    Bytes ctrls = run(n, cmd(0x06, 0x12, 2));
    EXPECT_EQ(getLe(ctrls, 0, 2), 1u);
    EXPECT_EQ(getLe(ctrls, 2, 2), 1u);

    Bytes other(4096, 0);
    putLe(other, 0, 1, 2);
    // Controller 9 does not exist, so the list is rejected and the namespace stays attached for
    // the valid detach that follows.
    putLe(other, 2, 9, 2);
    EXPECT_EQ(n.submitAdmin(cmd(0x15, 1, 2).toBytes(), other).cqe.sc(), nvme::kScControllerListInvalid);
    ASSERT_TRUE(n.submitAdmin(cmd(0x15, 1, 2).toBytes(), list).ok());
    ASSERT_TRUE(n.submitAdmin(cmd(0x0D, 1, 2).toBytes(), {}).ok());
    EXPECT_EQ(n.submitAdmin(cmd(0x0D, 1, 2).toBytes(), {}).cqe.sc(), nvme::kScInvalidNamespace);
    // Create, attach, detach and delete each notify the listener once; the refused commands in
    // between do not.
    EXPECT_EQ(changes, 4);

    // 2^40 blocks of 4 KiB far exceed the free capacity, even with namespace 2 deleted.
    putLe(create, 0, 1ull << 40, 8);
    putLe(create, 8, 1ull << 40, 8);
    EXPECT_EQ(n.submitAdmin(cmd(0x0D, 0).toBytes(), create).cqe.sc(), nvme::kScNamespaceInsufficientCapacity);
}

TEST(NvmeAsyncEvents, HeldUntilAnEventIsPosted) {
    NvmeController n(test::profileFrom(kProfile));
    NvmeCommand aer = cmd(0x0C);
    aer.cid = 77;
    EXPECT_EQ(n.submitAdmin(aer, {}).outcome, Outcome::Pending);
    EXPECT_TRUE(n.takeAsyncCompletions().empty());
    n.postAsyncEvent(1, 0x01, 0x02);  // SMART / health: temperature threshold
    auto done = n.takeAsyncCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].cid, 77);
    // The event type is in the low bits, the information in bits 15:8 and the log page in bits
    // 23:16: 1, 0x01 and 0x02 make 0x00020101.
    EXPECT_EQ(done[0].dw0, 0x00020101u);
    // An event with no request outstanding waits for the next one.
    n.postAsyncEvent(2, 0x00, 0x04);
    NvmeResult r = n.submitAdmin(aer, {});
    EXPECT_EQ(r.outcome, Outcome::Completed);
    EXPECT_EQ(r.cqe.dw0, 0x00040002u);
    // Both earlier requests were completed, so none is outstanding here. Four can be held,
    // matching AERL 3, and the fifth is refused.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.submitAdmin(aer, {}).outcome, Outcome::Pending);
    EXPECT_EQ(n.submitAdmin(aer, {}).cqe.sc(), nvme::kScAerLimitExceeded);
}

TEST(NvmeCommands, UnknownVendorAndPlaceholderCommands) {
    NvmeController n(test::profileFrom(kProfile));
    Bytes b(512);
    // The profile defines 0xC2 as its single vendor command, so 0xC0 and 0xC6 are unknown like the
    // rest. Opcode 0x81, Security Send, is among those refused because OACS bit 0 is clear.
    for (uint8_t opc : {0x03, 0x18, 0x7F, 0xC0, 0xC6, 0x81, 0x84}) {
        NvmeResult r = n.submitAdmin(cmd(opc).toBytes(), b);
        EXPECT_EQ(r.cqe.sct(), nvme::kSctGeneric) << int(opc);
        EXPECT_EQ(r.cqe.sc(), nvme::kScInvalidOpcode) << int(opc);
        EXPECT_TRUE(r.cqe.dnr());
    }
    DriveProfile tcg = test::profileFrom(kProfile);
    tcg.tcg = true;
    // The optional security commands need their OACS bit in addition to the TCG switch set above.
    tcg.nvme.oacs |= 0x0001;
    NvmeController t(tcg);
    // CDW10 carries the security protocol in bits 31:24 and its specific field in bits 23:8; CDW11
    // is the allocation length. Protocol 0 returns the supported list, whose entries start at byte
    // 8, so byte 9 is the second one: protocol 1.
    ASSERT_TRUE(t.submitAdmin(cmd(0x82, 0, 0, 512).toBytes(), b).ok());  // protocol list
    EXPECT_EQ(b[9], 0x01);
    ASSERT_TRUE(t.submitAdmin(cmd(0x82, 0x01000100u, 0, 512).toBytes(), b).ok());  // Level 0 Discovery
    // Discovery data has a 48-byte header, then descriptors that begin with a big-endian feature
    // code; 0x0001 puts its low byte at 49.
    EXPECT_EQ(b[48 + 1], 0x01) << "the TPer feature descriptor comes first";
    EXPECT_EQ(t.submitAdmin(cmd(0x82, 0x01000000u, 0, 512).toBytes(), b).cqe.sc(), nvme::kScInvalidField);

    NvmeResult v = n.submitAdmin(cmd(0xC2).toBytes(), b);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.cqe.dw0, 7u);
    EXPECT_EQ(b[0], 0xCA);
    EXPECT_EQ(b[1], 0xFE);

    // A vendor read that selects its page by CDW12 answers no other selector.
    DriveProfile selected = test::profileFrom(kProfile);
    // Setting a selector turns the match on. The same command without one, tested above, was
    // answered with CDW12 left alone.
    selected.nvme.vendorCommands[0xC2].cdw12 = 0x58;
    NvmeController s(selected);
    NvmeCommand page = cmd(0xC2);
    page.cdw[2] = 0x58;
    EXPECT_TRUE(s.submitAdmin(page.toBytes(), b).ok());
    page.cdw[2] = 0x57;
    EXPECT_EQ(s.submitAdmin(page.toBytes(), b).cqe.sc(), nvme::kScInvalidField);
}

TEST(NvmeRecorded, CapturedIdentifyAnsweredUnchangedButForFirmware) {
    NvmeController source(test::profileFrom(kProfile));
    Bytes ctrl = source.identifyController();
    ctrl[3500] = 0x42;  // vendor specific byte
    // FRMW 0x02 differs from the shared profile on purpose: the new controller gets no "nvme"
    // section, so its slot rules have to come from this byte.
    ctrl[260] = 0x02;   // one slot, no read-only slot, no activation without reset
    Bytes ns = source.identifyNamespace(1);
    nlohmann::json j = {{"protocol", "NVMe"}, {"firmwareFamily", "Saldrick"},
                        {"recorded", {{"identifyController", toHex(ctrl)}, {"identifyNamespace", toHex(ns)}}}};
    NvmeController n(DriveProfile::fromJson(j));
    EXPECT_EQ(run(n, cmd(0x06, 0x01)), ctrl);
    EXPECT_EQ(run(n, cmd(0x06, 0x00, 1)), ns);
    EXPECT_EQ(n.profile().model, "Saldrick NVMe 1TB");
    EXPECT_EQ(n.namespaces().at(0).sizeBlocks, 1953525168u);
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2")).ok());
    // Slot 1 accepts the image because the captured byte does not mark it read-only, and immediate
    // activation is turned into a wait for a reset.
    EXPECT_EQ(commit(n, 1, 3).cqe.sc(), nvme::kScActivationNeedsReset);  // derived from the captured FRMW
    n.reset(ResetKind::Controller);
    Bytes after = run(n, cmd(0x06, 0x01));
    EXPECT_EQ(getAscii(after, 64, 8), "BRZKS2");
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 64 || i >= 72) {
            ASSERT_EQ(after[i], ctrl[i]) << "byte " << i;
        }
}

TEST(NvmeState, FirmwareSlotsAndNamespacesSurviveReload) {
    NvmeController n(test::profileFrom(kProfile));
    ASSERT_TRUE(download(n, makeImage("Saldrick", "BRZKS2")).ok());
    ASSERT_TRUE(commit(n, 2, 1).ok());
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // The state is added to an otherwise unchanged profile, so the filled slot and the pending
    // activation can come from nowhere else. Rebuilding the controller does not count as a reset,
    // hence the old revision at first.
    j["state"] = n.state().toJson();
    NvmeController reloaded(DriveProfile::fromJson(j));
    EXPECT_EQ(reloaded.runningFirmware(), "BRZKS1");
    EXPECT_EQ(run(reloaded, getLog(0x03, 512), 512)[0], 0x21);
    reloaded.reset(ResetKind::Controller);
    EXPECT_EQ(reloaded.runningFirmware(), "BRZKS2");
}

}  // namespace nvme_controller_test_file
}  // namespace sim::drives

namespace sim::drives {
namespace nvme_controller_test_file {

TEST(NvmeLogs, UuidIndexSelectsTheVendorPagesOnlyUnderTheirUuid) {
    DriveProfile p = test::profileFrom(kProfile);
    const Bytes vendorUuid = parseHex("b2bbf6874165aaaaad431bc16e581996");
    // Index 0 in a command means that no UUID is given, so list positions count from 1.
    p.nvme.uuids.push_back(vendorUuid);  // index 2; index 1 is another vendor's
    p.nvme.marketingName = "Orvik Quarnell 870 Series";
    NvmeController n(p);
    auto underIndex = [](NvmeCommand c, uint32_t index) {
        c.cdw[4] = index;
        return c;
    };
    struct Case {
        const char* what;
        uint8_t lid;
        uint32_t cdw14;
        bool ok;
    };
    const Case cases[] = {
        {"vendor page without a UUID", 0xDD, 0, true},
        {"vendor page under its own UUID", 0xDD, 2, true},
        {"bits above the index are not part of it", 0xDD, 0xFFFFFF82u, true},
        {"vendor page under another UUID", 0xDD, 1, false},
        {"index past the list", 0xDD, 3, false},
        {"standard page under any listed UUID", 0x02, 1, true},
        {"standard page past the list", 0x02, 9, false},
    };
    for (const Case& c : cases) {
        Bytes b(512, 0xEE);
        NvmeResult r = n.submitAdmin(underIndex(getLog(c.lid, 512), c.cdw14).toBytes(), b);
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(r.cqe.sc(), nvme::kScInvalidField) << c.what;
        }
        if (c.ok && c.lid == 0xDD) {
            EXPECT_EQ(getAscii(b, 0, 32), "Orvik Quarnell 870 Series") << c.what;
            // The name is 25 characters long, so byte 25 is the first one after it. Zeros there
            // and at the end show that the page is filled with zeros rather than spaces or the
            // 0xEE of the buffer.
            EXPECT_EQ(b[25], 0) << c.what;
            EXPECT_EQ(b[511], 0) << c.what;
        }
    }

    // Without a marketing name the page does not exist, and the error is an invalid log page, not
    // an invalid field.
    DriveProfile unnamed = test::profileFrom(kProfile);
    NvmeController u(unnamed);
    Bytes b(512);
    EXPECT_EQ(u.submitAdmin(getLog(0xDD, 512).toBytes(), b).cqe.sc(), nvme::kScInvalidLogPage);
}

TEST(NvmeLogs, EffectsEntriesStatedByTheProfileReplaceTheComputedOnes) {
    DriveProfile p = test::profileFrom(kProfile);
    p.nvme.commandEffects[0xC2] = 0x00010001;  // supported, one command at a time
    p.nvme.commandEffects[0x06] = 0;           // withdrawn
    NvmeController n(p);
    Bytes effects = run(n, getLog(0x05, 4096));
    // Byte 776 is 4 * 0xC2. Opcode 0x02 has no entry in the profile and keeps its computed value.
    EXPECT_EQ(getLe(effects, 776, 4), 0x00010001u);
    EXPECT_EQ(getLe(effects, 4 * 0x06, 4), 0u);
    EXPECT_EQ(getLe(effects, 4 * 0x02, 4), 1u);

    const DriveProfile parsed = DriveProfile::fromJson(nlohmann::json::parse(R"({"protocol": "NVMe",
        "nvme": {"marketingName": "Quarnell", "commandEffects": {"0xC2": "0x00000003"},
                 "vendorLogUuid": "00112233445566778899aabbccddeeff"}})"));
    EXPECT_EQ(parsed.nvme.commandEffects.at(0xC2), 3u);
    EXPECT_EQ(parsed.nvme.marketingName, "Quarnell");
    EXPECT_EQ(toHex(parsed.nvme.vendorLogUuid), "00112233445566778899aabbccddeeff");
    // An opcode is one byte, so 0x100 is rejected while the profile is parsed.
    EXPECT_THROW(DriveProfile::fromJson(nlohmann::json::parse(
                     R"({"protocol": "NVMe", "nvme": {"commandEffects": {"0x100": 1}}})")),
                 std::invalid_argument);
}

TEST(NvmeIdentify, SubsystemControllersVirtualizationAndCommonNamespace) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // merge_patch merges objects key by key but replaces arrays whole, so the single namespace of
    // the base profile gives way to these two. OACS 0x008e has bit 3 for namespace management and
    // bit 7 for virtualization, both needed by the queries below.
    j["nvme"].merge_patch(nlohmann::json::parse(R"({
        "oacs": "0x008e", "controllerId": 1, "subsystemControllers": [1, 3],
        "namespaces": [{"nsid": 1, "blocks": 1000, "eui64": "00a075013c5d0001", "nguid": "00112233445566778899aabbccddeeff",
                        "uuid": "f0e0d0c0b0a090807060504030201000", "sharedWith": [5]},
                       {"nsid": 2, "blocks": 1000, "attached": false}],
        "primaryController": {"PORTID": 7, "VIGRAN": "0x1234"},
        "secondaryControllers": [{"SCID": 3, "PCID": 1, "SCS": 1}, {"SCID": 5, "PCID": 1, "VFN": 2}]})"));
    NvmeController n(DriveProfile::fromJson(j));
    // The first element is the list's own count and the identifiers follow, so {2, 1, 5} reads as
    // two controllers, 1 and 5.
    auto ids = [](const Bytes& b) {
        std::vector<uint64_t> out{getLe(b, 0, 2)};
        for (std::size_t i = 0; i < out[0]; ++i) out.push_back(getLe(b, 2 + 2 * i, 2));
        return out;
    };
    EXPECT_EQ(ids(run(n, cmd(0x06, 0x12, 1))), (std::vector<uint64_t>{2, 1, 5}));
    // The upper half of CDW10 is the lowest controller identifier wanted; starting at 2 drops
    // controller 1.
    EXPECT_EQ(ids(run(n, cmd(0x06, 0x12 | (2u << 16), 1))), (std::vector<uint64_t>{1, 5}));
    EXPECT_EQ(ids(run(n, cmd(0x06, 0x12, 2))), (std::vector<uint64_t>{0}));
    // Controller 5 is not in "subsystemControllers" but is named by the shared namespace and the
    // secondary list, and it is reported with the others.
    EXPECT_EQ(ids(run(n, cmd(0x06, 0x13))), (std::vector<uint64_t>{3, 1, 3, 5}));

    Bytes primary = run(n, cmd(0x06, 0x14));
    expectFields(primary, {{"CNTLID", 0, 2, 1}, {"PORTID", 2, 2, 7}, {"VIGRAN", 78, 2, 0x1234}});
    // Starting at 4 skips the entry for controller 3, leaving one. Entries are 32 bytes and follow
    // a 32-byte header, so the zero at 64 shows that nothing comes after it.
    Bytes secondary = run(n, cmd(0x06, 0x15 | (4u << 16)));
    expectFields(secondary, {{"NUMID", 0, 1, 1}, {"SCID", 32, 2, 5}, {"PCID", 34, 2, 1}, {"VFN", 40, 2, 2}, {"next", 64, 2, 0}});

    Bytes d = run(n, cmd(0x06, 0x03, 1));
    EXPECT_EQ(d[0], 0x01);
    EXPECT_EQ(d[12], 0x02);
    EXPECT_EQ(d[32], 0x03);  // UUID after the NGUID
    EXPECT_EQ(d[33], 16);
    EXPECT_EQ(toHex(std::span<const uint8_t>(d).subspan(36, 16)), "f0e0d0c0b0a090807060504030201000");
    EXPECT_EQ(run(n, cmd(0x06, 0x00, 0xFFFFFFFF))[25], 1);  // the formats namespaces share

    // Without namespace management or virtualization those CNS values are refused.
    j["nvme"]["oacs"] = "0x0006";
    NvmeController plain(DriveProfile::fromJson(j));
    Bytes b(4096);
    EXPECT_EQ(plain.submitAdmin(cmd(0x06, 0x00, 0xFFFFFFFF).toBytes(), b).cqe.sc(), nvme::kScInvalidNamespace);
    // Namespace 1 exists, so these refusals come from the CNS value and not from the namespace
    // identifier.
    for (uint32_t cns : {0x14u, 0x15u, 0x12u, 0x05u}) EXPECT_EQ(plain.submitAdmin(cmd(0x06, cns, 1).toBytes(), b).cqe.sc(), nvme::kScInvalidField) << cns;
}

TEST(NvmeIdentify, NamedFieldsAndRecordedAnswersByCns) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // Named fields override what the profile would otherwise give: LPA was 0x06 and the serial
    // NV0001234. TNVMCAP is 16 bytes wide, so its upper half at 288 has to be zero.
    j["nvme"]["identifyFields"] = {{"RAB", 9}, {"LPA", "0x0e"}, {"SN", "NAMED01"}, {"TNVMCAP", 4096}};
    j["recorded"] = {{"identify", {{"0x15", "c8"}}}};
    NvmeController n(DriveProfile::fromJson(j));
    Bytes c = run(n, cmd(0x06, 0x01));
    expectFields(c, {{"RAB", 72, 1, 9}, {"LPA", 261, 1, 0x0E}, {"TNVMCAP", 280, 8, 4096}, {"TNVMCAP high", 288, 8, 0}});
    EXPECT_EQ(getAscii(c, 4, 20), "NAMED01");
    EXPECT_EQ(n.profile().serial, "NAMED01");  // the controller follows its named fields
    Bytes raw(4096, 0xEE);
    // The base profile's OACS has no virtualization bit, yet CNS 0x15 succeeds because a recorded
    // answer exists for it. One recorded byte is sent as one byte, without padding to a full page.
    NvmeResult r = n.submitAdmin(cmd(0x06, 0x15).toBytes(), raw);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bytesTransferred, 1u);
    EXPECT_EQ(raw[0], 0xC8);

    // An unknown name, a value of 256 for a one-byte field and a serial of 21 characters for a
    // 20-byte field are each rejected at parsing instead of being dropped or cut.
    for (const char* bad : {R"({"NOSUCH": 1})", R"({"RAB": 256})", R"({"SN": "123456789012345678901"})"}) {
        nlohmann::json k = nlohmann::json::parse(kProfile);
        k["nvme"]["identifyFields"] = nlohmann::json::parse(bad);
        EXPECT_THROW(DriveProfile::fromJson(k), std::invalid_argument) << bad;
    }
}

}  // namespace nvme_controller_test_file
}  // namespace sim::drives
