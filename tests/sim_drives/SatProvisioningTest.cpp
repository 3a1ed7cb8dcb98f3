// What the SAT layer and a SCSI drive say of a drive's provisioning and shape, read back by
// sg3_utils: READ CAPACITY (16) and the VPD pages B0h, B1h and B2h must tell a host one story,
// and UNMAP and WRITE SAME with UNMAP, where they offer them, must be taken within the limits
// page B0h states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace sat_provisioning_test_file {

constexpr const char* kSata = R"({
  "protocol": "ATA", "model": "ORVIK SLDZK512G", "serial": "QN545B000001", "firmware": "ZKS2",
  "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick"
})";

// A drive whose IDENTIFY DEVICE is the built one with some words replaced, as a captured drive
// would answer it.
nlohmann::json profileWithWords(const std::map<std::size_t, uint16_t>& words) {
    Bytes id = AtaDrive(test::profileFrom(kSata)).identifyDevice();
    for (const auto& [word, value] : words) putLe(id, 2 * word, value, 2);
    nlohmann::json p = nlohmann::json::parse(kSata);
    p["recorded"]["identifyDevice"] = toHex(id);
    return p;
}

Bytes inquiryPage(ScsiTarget& t, uint8_t page) {
    Bytes data(255, 0);
    ScsiResult r = t.execute(Bytes{0x12, 0x01, page, 0x00, 0xFF, 0x00}, data);
    if (!r.ok()) return {};
    data.resize(r.bytesTransferred);
    return data;
}

Bytes readCapacity16(ScsiTarget& t) {
    Bytes cdb(16, 0), data(32, 0);
    cdb[0] = 0x9E;
    cdb[1] = 0x10;
    putBe(cdb, 10, 32, 4);
    EXPECT_TRUE(t.execute(cdb, data).ok());
    return data;
}

// sg_readcap reads only from a device: the answer reaches it through a preloaded library that
// answers its SG_IO request with these bytes.
std::string sgReadcap16(const Bytes& answer) {
    const auto file = test::writeTemp("readcap16.bin", std::string(answer.begin(), answer.end()));
    const auto device = test::writeTemp("readcap-device", "");
    return test::run("SGIO_REPLAY_DEVICE=" + device.string() + " SGIO_REPLAY_ANSWER=" + file.string() +
                     " LD_PRELOAD=" SGIO_REPLAY_LIBRARY " sg_readcap --16 " + device.string() + " 2>&1");
}

bool sg3Available() { return test::toolAvailable("sg_vpd") && test::toolAvailable("sg_readcap"); }

void expectIn(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "no \"" << part << "\" in\n" << text;
}

// IDENTIFY word 69 bit 5 is a deterministic read of zeros after TRIM, word 169 bit 0 TRIM, word
// 168 bits 3:0 the nominal form factor in the codes page B1h uses.
TEST(SatProvisioning, ReadCapacityAndProvisioningPagesAgreeAsSgUtilsReadThem) {
    if (!sg3Available()) GTEST_SKIP() << "sg3_utils not installed";
    struct Case {
        const char* what;
        uint16_t word69, word168, word169;
        bool lbpme, lbprz;
        const char* formFactor;
    } cases[] = {
        {"TRIM reading zeros, 2.5 inch", 0x4028, 0x0003, 0x0001, true, true, ": 2.5 inch"},
        {"TRIM without zeros, form factor not reported", 0x4008, 0x0000, 0x0001, true, false, " not reported"},
        {"zeros after TRIM but no TRIM, 3.5 inch", 0x4028, 0x0002, 0x0000, false, false, ": 3.5 inch"},
        {"TRIM reading zeros, 1.8 inch", 0x4028, 0x0004, 0x0001, true, true, ": 1.8 inch"},
        {"TRIM, smaller than 1.8 inch", 0x4008, 0x0005, 0x0001, true, false, ": less then 1.8 inch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AtaDrive ata(DriveProfile::fromJson(profileWithWords({{69, c.word69}, {168, c.word168}, {169, c.word169}})));
        SatLayer sat(ata);

        const std::string capacity = sgReadcap16(readCapacity16(sat));
        expectIn(capacity, std::string("lbpme=") + (c.lbpme ? "1" : "0") + ", lbprz=" + (c.lbprz ? "1" : "0"));
        expectIn(capacity, "Number of logical blocks=1000215216");

        const std::string characteristics = test::sg3Decode("sg_vpd", inquiryPage(sat, 0xB1));
        expectIn(characteristics, std::string("Nominal form factor") + c.formFactor);

        const std::string limits = test::sg3Decode("sg_vpd", inquiryPage(sat, 0xB0));
        expectIn(limits, c.lbpme ? "Maximum unmap block descriptor count: 64"
                                 : "Maximum unmap block descriptor count: 0 [Unmap command not implemented]");

        const Bytes provisioning = inquiryPage(sat, 0xB2);
        ASSERT_EQ(provisioning.empty(), !c.lbpme);
        if (provisioning.empty()) continue;
        const std::string b2 = test::sg3Decode("sg_vpd", provisioning);
        expectIn(b2, "Unmap command supported (LBPU): 1");
        expectIn(b2, std::string("(LBPRZ): ") + (c.lbprz ? "1" : "0"));
    }
}

Bytes unmapCdb(std::size_t parameterLength, bool anchor = false) {
    Bytes cdb(10, 0);
    cdb[0] = 0x42;
    cdb[1] = anchor ? 0x01 : 0x00;
    putBe(cdb, 7, parameterLength, 2);
    return cdb;
}

// An UNMAP parameter list: the header, then one 16-byte descriptor per range.
Bytes unmapList(const std::vector<std::pair<uint64_t, uint32_t>>& ranges) {
    Bytes list(8 + 16 * ranges.size(), 0);
    putBe(list, 0, list.size() - 2, 2);
    putBe(list, 2, 16 * ranges.size(), 2);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        putBe(list, 8 + 16 * i, ranges[i].first, 8);
        putBe(list, 8 + 16 * i + 8, ranges[i].second, 4);
    }
    return list;
}

void expectSense(const ScsiResult& r, uint8_t key, uint8_t asc) {
    ASSERT_EQ(r.status, scsi::kCheckCondition);
    EXPECT_EQ(r.senseKey().key, key);
    EXPECT_EQ(r.senseKey().asc, asc);
}

// A drive that takes one block of range entries per DATA SET MANAGEMENT command (word 105 = 1)
// and aborts the second such command: an UNMAP that needs two commands fails, one that fits in
// 64 entries passes.
TEST(SatUnmap, TranslatedToTrimInCommandsTheDriveTakes) {
    struct Case {
        const char* what;
        uint32_t blocks;
        bool taken;
    } cases[] = {
        {"64 entries of 65535 blocks: one command", 64u * 65535u, true},
        {"one block more: a second command", 64u * 65535u + 1u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json p = profileWithWords({{169, 0x0001}, {105, 0x0001}});
        p["faults"] = {{{"opcode", 6}, {"after", 1}, {"action", "status"}, {"ataStatus", 0x51}, {"ataError", 0x04}}};
        AtaDrive ata(DriveProfile::fromJson(p));
        SatLayer sat(ata);
        Bytes list = unmapList({{1000, c.blocks}});
        ScsiResult r = sat.execute(unmapCdb(list.size()), list);
        if (c.taken) EXPECT_TRUE(r.ok());
        else expectSense(r, scsi::kAbortedCommand, 0x00);
    }
}

TEST(SatUnmap, RefusalsAsTheBlockCommandsSay) {
    AtaDrive ata(DriveProfile::fromJson(profileWithWords({{169, 0x0001}})));
    SatLayer sat(ata);
    const uint64_t blocks = 1000215216;
    Bytes pastTheEnd = unmapList({{blocks - 1, 2}});
    expectSense(sat.execute(unmapCdb(pastTheEnd.size()), pastTheEnd), scsi::kIllegalRequest, 0x21);
    Bytes lastBlock = unmapList({{blocks - 1, 1}});
    EXPECT_TRUE(sat.execute(unmapCdb(lastBlock.size()), lastBlock).ok());
    Bytes header = unmapList({});
    expectSense(sat.execute(unmapCdb(4), header), scsi::kIllegalRequest, 0x1A);
    EXPECT_TRUE(sat.execute(unmapCdb(0), {}).ok());
    expectSense(sat.execute(unmapCdb(lastBlock.size(), true), lastBlock), scsi::kIllegalRequest, 0x24);
    Bytes tooMany = unmapList(std::vector<std::pair<uint64_t, uint32_t>>(65, {0, 1}));
    expectSense(sat.execute(unmapCdb(tooMany.size()), tooMany), scsi::kIllegalRequest, 0x26);

    // A drive without TRIM offers no UNMAP and knows no such command.
    AtaDrive plain(DriveProfile::fromJson(profileWithWords({{169, 0x0000}})));
    SatLayer plainSat(plain);
    expectSense(plainSat.execute(unmapCdb(lastBlock.size()), lastBlock), scsi::kIllegalRequest, 0x20);
}

// Page B0h of a SATA drive with TRIM states no UNMAP LBA count limit, and the layer sets none:
// two descriptors of FFFFFFFFh blocks each on a drive of 2^34 blocks are taken.
TEST(SatUnmap, NoLbaCountLimitIsStatedAndNoneIsEnforced) {
    nlohmann::json p = nlohmann::json::parse(kSata);
    p["capacityBlocks"] = 1ull << 34;
    AtaDrive ata(DriveProfile::fromJson(p));
    SatLayer sat(ata);
    if (sg3Available()) expectIn(test::sg3Decode("sg_vpd", inquiryPage(sat, 0xB0)), "Maximum unmap LBA count: -1 [unbounded]");
    Bytes list = unmapList({{0, 0xFFFFFFFFu}, {0x100000000ull, 0xFFFFFFFFu}});
    EXPECT_TRUE(sat.execute(unmapCdb(list.size()), list).ok());
}

Bytes writeSameCdb(bool sixteen, uint64_t lba, uint32_t blocks, bool unmap) {
    Bytes cdb(sixteen ? 16 : 10, 0);
    cdb[0] = sixteen ? 0x93 : 0x41;
    cdb[1] = unmap ? 0x08 : 0x00;
    if (sixteen) {
        putBe(cdb, 2, lba, 8);
        putBe(cdb, 10, blocks, 4);
    } else {
        putBe(cdb, 2, lba, 4);
        putBe(cdb, 7, blocks, 2);
    }
    return cdb;
}

// A SCSI drive takes what its pages offer and nothing else, within the limits its page B0h
// states: UNMAP where B0h states descriptors (the built page with TRIM) or B2h sets LBPU, WRITE
// SAME with UNMAP where B2h sets LBPWS (16) or LBPWS10 (10). sg_vpd and sg_readcap read the
// offer; the commands are answered as it says.
TEST(ScsiUnmap, TheDriveTakesWhatItsPagesOfferWithinTheirLimits) {
    // B0h: at most 1000 blocks and 2 descriptors an UNMAP, WRITE SAME of at most 2048 blocks.
    Bytes limits(64, 0);
    limits[1] = 0xB0;
    putBe(limits, 2, 0x3C, 2);
    putBe(limits, 20, 1000, 4);
    putBe(limits, 24, 2, 4);
    putBe(limits, 36, 2048, 8);
    const Bytes provisioning{0x00, 0xB2, 0x00, 0x04, 0x00, 0xC4, 0x02, 0x00};  // LBPU, LBPWS, LBPRZ
    struct Command {
        Bytes cdb;
        Bytes list;
        int asc;  // -1 for GOOD
    };
    const uint64_t blocks = 1ull << 34;
    const Bytes two = unmapList({{0, 0xFFFFFFFFu}, {0x100000000ull, 0xFFFFFFFFu}});
    struct Case {
        const char* what;
        const char* profile;
        std::vector<const char*> pages;  // what sg_vpd and sg_readcap say
        std::vector<Command> commands;
    } cases[] = {
        {"TRIM, the built page B0h", R"({"features": {"trim": true}})",
         {"Maximum unmap LBA count: -1 [unbounded]", "Maximum unmap block descriptor count: 64", "lbpme=0"},
         {{unmapCdb(two.size()), two, -1},
          {unmapCdb(8 + 16 * 65), unmapList(std::vector<std::pair<uint64_t, uint32_t>>(65, {0, 1})), 0x26},
          {unmapCdb(24), unmapList({{blocks - 1, 2}}), 0x21},
          {writeSameCdb(true, 0, 8, true), {}, 0x20}}},
        {"pages B0h and B2h given", "given",
         {"Maximum unmap LBA count: 1000", "Maximum unmap block descriptor count: 2", "Maximum write same length: 0x800 blocks",
          "lbpme=1, lbprz=1"},
         {{unmapCdb(40), unmapList({{0, 500}, {4096, 500}}), -1},
          {unmapCdb(40), unmapList({{0, 500}, {4096, 501}}), 0x26},
          {unmapCdb(56), unmapList({{0, 1}, {8, 1}, {16, 1}}), 0x26},
          {writeSameCdb(true, 0, 2048, true), {}, -1},
          {writeSameCdb(true, 0, 2049, true), {}, 0x24},
          {writeSameCdb(true, blocks - 8, 16, true), {}, 0x21},
          {writeSameCdb(false, 0, 8, true), {}, 0x20}}},
        {"no TRIM", R"({"features": {"trim": false}})",
         {"Maximum unmap block descriptor count: 0 [Unmap command not implemented]", "lbpme=0"},
         {{unmapCdb(24), unmapList({{0, 8}}), 0x20}, {writeSameCdb(true, 0, 8, true), {}, 0x20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json p = {{"protocol", "SCSI"}, {"vendor", "ORVIK"}, {"model", "QS900"}, {"serial", "QS9"},
                            {"firmware", "QS10"}, {"capacityBlocks", blocks}};
        if (std::string(c.profile) == "given") {
            p["scsi"]["vpd"] = {{"0xB0", toHex(limits)}, {"0xB2", toHex(provisioning)}};
        } else {
            p.update(nlohmann::json::parse(c.profile));
        }
        ScsiDrive drive(DriveProfile::fromJson(p));
        if (sg3Available()) {
            const std::string said = test::sg3Decode("sg_vpd", inquiryPage(drive, 0xB0)) + sgReadcap16(readCapacity16(drive));
            for (const char* part : c.pages) expectIn(said, part);
        }
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            SCOPED_TRACE(i);
            Bytes list = c.commands[i].list;
            const ScsiResult r = drive.execute(c.commands[i].cdb, list);
            if (c.commands[i].asc < 0) EXPECT_TRUE(r.ok());
            else expectSense(r, scsi::kIllegalRequest, static_cast<uint8_t>(c.commands[i].asc));
        }
    }
}

// WSNZ (page B0h byte 4 bit 0) and ANC_SUP (page B2h byte 5 bit 1) as the drive's own pages
// state them, read back by sg_vpd and sg_readcap: a WRITE SAME of 0 blocks is refused where
// WSNZ is set, and ANCHOR (UNMAP byte 1 bit 0; WRITE SAME byte 1 bit 4, with UNMAP only) is
// taken exactly where ANC_SUP is set. Bit 0 of WRITE SAME (16) is NDOB, not ANCHOR.
TEST(ScsiWriteSame, WriteSameNonZeroAndAnchorAsThePagesStateThem) {
    constexpr uint8_t kAnchor = 0x10;
    constexpr uint8_t kNdob = 0x01;
    auto withBits = [](Bytes cdb, uint8_t bits) {
        cdb[1] |= bits;
        return cdb;
    };
    const Bytes one = unmapList({{0, 8}});
    struct Command {
        const char* what;
        Bytes cdb;
        Bytes list;
        bool takenWithBoth;     // WSNZ=1, ANC_SUP=1
        bool takenWithNeither;  // WSNZ=0, ANC_SUP=0
    } commands[] = {
        {"WRITE SAME (16) of 0 blocks", writeSameCdb(true, 0, 0, true), {}, false, true},
        {"WRITE SAME (10) of 0 blocks", writeSameCdb(false, 0, 0, true), {}, false, true},
        {"WRITE SAME (16) of 8 blocks", writeSameCdb(true, 0, 8, true), {}, true, true},
        {"WRITE SAME (16) with ANCHOR", withBits(writeSameCdb(true, 0, 8, true), kAnchor), {}, true, false},
        {"WRITE SAME (10) with ANCHOR", withBits(writeSameCdb(false, 0, 8, true), kAnchor), {}, true, false},
        {"WRITE SAME (16) with ANCHOR and no UNMAP", withBits(writeSameCdb(true, 0, 8, false), kAnchor), {}, false, false},
        {"WRITE SAME (16) with NDOB", withBits(writeSameCdb(true, 0, 8, true), kNdob), {}, true, true},
        {"UNMAP with ANCHOR", unmapCdb(one.size(), true), one, true, false},
        {"UNMAP", unmapCdb(one.size()), one, true, true},
    };
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both ? "WSNZ=1, ANC_SUP=1" : "WSNZ=0, ANC_SUP=0");
        Bytes limits(64, 0);
        limits[1] = 0xB0;
        putBe(limits, 2, 0x3C, 2);
        limits[4] = both ? 0x01 : 0x00;
        putBe(limits, 24, 8, 4);
        // LBPU, LBPWS, LBPWS10, LBPRZ, and ANC_SUP or not; thin provisioned.
        const Bytes provisioning{0x00, 0xB2, 0x00, 0x04, 0x00, static_cast<uint8_t>(0xE4 | (both ? 0x02 : 0x00)), 0x02, 0x00};
        nlohmann::json p = {{"protocol", "SCSI"}, {"vendor", "ORVIK"}, {"model", "QS900"}, {"serial", "QS9"},
                            {"firmware", "QS10"}, {"capacityBlocks", 1u << 20}, {"features", {{"trim", true}}}};
        p["scsi"]["vpd"] = {{"0xB0", toHex(limits)}, {"0xB2", toHex(provisioning)}};
        ScsiDrive drive(DriveProfile::fromJson(p));
        if (sg3Available()) {
            expectIn(test::sg3Decode("sg_vpd", inquiryPage(drive, 0xB0)),
                     std::string("Write same non-zero (WSNZ): ") + (both ? "1" : "0"));
            expectIn(test::sg3Decode("sg_vpd", inquiryPage(drive, 0xB2)),
                     std::string("Anchored LBAs supported (ANC_SUP): ") + (both ? "1" : "0"));
            expectIn(sgReadcap16(readCapacity16(drive)), "lbpme=1");
        }
        for (const auto& c : commands) {
            SCOPED_TRACE(c.what);
            Bytes list = c.list;
            const ScsiResult r = drive.execute(c.cdb, list);
            if (both ? c.takenWithBoth : c.takenWithNeither) EXPECT_TRUE(r.ok());
            else expectSense(r, scsi::kIllegalRequest, 0x24);
        }
    }
}

}  // namespace sat_provisioning_test_file
}  // namespace sim::drives
