/*
 * Sends built firmware images through the ATA and NVMe download commands in chunks, and runs the
 * capture tool as a separate process on answers taken from simulated drives. In the capture tests
 * a source drive's data is written to a temporary directory as binary, hex or a tool's dump, the
 * tool turns it into a machine file, and the drive attached from that file must answer like the
 * source. Where sg3_utils is installed, its decoders give a second opinion on the SCSI bytes. The
 * tests for bad arguments expect exit code 2 and no machine file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace sim::drives {
namespace capture_and_images_test_file {

// A file that cannot be opened gives an empty vector and no error, which the image test takes as a
// sign that the images were not generated. The stream iterators read raw bytes, so whitespace
// values are kept.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The images the firmware module ships, as the build generates them, go through each engine's
// download path and run.
TEST(GeneratedImages, AcceptedByEveryEngine) {
    const std::filesystem::path dir = std::filesystem::path(VANTREL_BINARY_DIR) / "fwimages";
    const auto ataImage = readFile(dir / "ZKS3_QVL050b2PB_512");
    const auto nvmeImage = readFile(dir / "BRZKS1_QVL049b2PB_512");
    if (ataImage.empty() || nvmeImage.empty()) GTEST_SKIP() << "firmware images not generated in " << dir;

    AtaDrive ata(test::profileFrom(R"({"protocol": "ATA", "firmware": "ZKS2", "capacityBlocks": 1000,
                                       "firmwareFamily": "Saldrick"})"));
    std::vector<uint8_t> padded = ataImage;
    padded.resize((padded.size() + 511) / 512 * 512, 0);
    const std::size_t blocks = padded.size() / 512;
    // The block count is split over count and LBA low, so a full chunk of 256 is sent as count 0
    // and LBA low 1. The offset, also in blocks, goes into LBA mid and high: the second chunk
    // starts at block 256, sent as 0 and 1.
    for (std::size_t b = 0; b < blocks; b += 256) {
        std::size_t n = std::min<std::size_t>(256, blocks - b);
        AtaTaskFile t;
        t.command = 0x92;
        t.features = 0x03;
        t.count = static_cast<uint8_t>(n);
        t.lbaLow = static_cast<uint8_t>(n >> 8);
        t.lbaMid = static_cast<uint8_t>(b);
        t.lbaHigh = static_cast<uint8_t>(b >> 8);
        ASSERT_TRUE(ata.execute(t, std::span<uint8_t>(padded.data() + b * 512, n * 512)).ok()) << "block " << b;
    }
    // Mode 03h needs no activation command; the image runs once its last chunk has arrived.
    EXPECT_EQ(ata.runningFirmware(), "ZKS3");

    NvmeController nvme(test::profileFrom(R"({"protocol": "NVMe", "firmware": "BRZKS0", "capacityBlocks": 1000,
                                              "firmwareFamily": "Saldrick", "nvme": {"frmw": {"slots": 2}}})"));
    std::vector<uint8_t> dw = nvmeImage;
    dw.resize((dw.size() + 3) / 4 * 4, 0);
    // Length and offset are in dwords, the length counted from zero: a full chunk has 1023 in
    // CDW10 and the second chunk has 1024 in CDW11. The padding above makes the last chunk a whole
    // number of dwords too.
    for (std::size_t off = 0; off < dw.size(); off += 4096) {
        std::size_t len = std::min<std::size_t>(4096, dw.size() - off);
        NvmeCommand c;
        c.opcode = 0x11;
        c.cdw[0] = static_cast<uint32_t>(len / 4 - 1);
        c.cdw[1] = static_cast<uint32_t>(off / 4);
        ASSERT_TRUE(nvme.submitAdmin(c, std::span<uint8_t>(dw.data() + off, len)).ok());
    }
    NvmeCommand commit;
    commit.opcode = 0x10;
    // Slot 2 with action 1, together 0x0A: the image is activated by the next reset, so the reset
    // below has to come before the revision is checked.
    commit.cdw[0] = 2 | (1 << 3);
    ASSERT_TRUE(nvme.submitAdmin(commit, {}).ok());
    nvme.reset(ResetKind::Controller);
    EXPECT_EQ(nvme.runningFirmware(), "BRZKS1");
}

// Gives each test a path to the built tool and an empty directory for dumps and the machine file.
// The directory goes away after each test, so a machine.json found in it was written by the test
// that is running.
class CaptureTool : public ::testing::Test {
protected:
    // The tool is looked for before dir_ is set. TearDown also runs after a skip, and an empty
    // dir_ tells it that there is nothing to remove. The process id keeps test processes that run
    // side by side out of each other's directory.
    void SetUp() override {
        tool_ = std::filesystem::path(VANTREL_BINARY_DIR) / "bin" / "drive_capture";
        if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "drive_capture not built";
        dir_ = std::filesystem::temp_directory_path() / ("sim_drives_capture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Returns what std::system gives, which on POSIX is a wait status and not the exit code: exit
    // 2 comes back as 512. Compare it with 0 only; tests that need the exact code let the shell
    // print it. Error output is dropped.
    int runTool(const std::string& args) { return std::system((tool_.string() + " " + args + " 2>/dev/null").c_str()); }

    std::filesystem::path tool_;
    std::filesystem::path dir_;
};

TEST_F(CaptureTool, AtaCaptureBecomesAMachineThatReplaysIt) {
    AtaDrive source(test::profileFrom(R"({"protocol": "ATA", "model": "Captured SSD", "serial": "CAP77",
                                          "firmware": "ZKS1", "capacityBlocks": 500118192})"));
    Bytes id = source.identifyDevice();
    // The temporary stream is closed at the end of this statement, so the dump is complete on disk
    // before the tool reads it. A named stream would have to be closed first.
    std::ofstream(dir_ / "identify.txt") << test::hexLines(id);
    const auto machineFile = dir_ / "machine.json";
    ASSERT_EQ(runTool("--protocol ata --identify-device " + (dir_ / "identify.txt").string() +
                      " --family Saldrick -o " + machineFile.string()),
              0);
    auto machine = Machine::fromFile(machineFile.string());
    ASSERT_EQ(machine->disks().size(), 1u);
    // No capacity was given on the command line, so this number was read out of the IDENTIFY data.
    EXPECT_EQ(machine->disks()[0].sectors, 500118192u);
    auto drive = attachDrive(*machine, machine->disks()[0]);
    ASSERT_TRUE(drive && drive->ata());
    Bytes answered(512);
    AtaTaskFile t;
    // IDENTIFY DEVICE is sent as a command here, so the comparison covers what a host would
    // receive and not just an accessor.
    t.command = 0xEC;
    ASSERT_TRUE(drive->ata()->execute(t, answered).ok());
    EXPECT_EQ(answered, id);
    EXPECT_NE(runTool("--protocol ata -o " + machineFile.string()), 0);  // nothing captured
}

TEST_F(CaptureTool, ScsiCaptureKeepsIdentityForIndependentDecoder) {
    ScsiDrive source(test::profileFrom(R"({"protocol": "SCSI", "vendor": "SALDRICK", "model": "SAS SSD 1600",
                                           "serial": "SASCAP9", "firmware": "ZKS1", "capacityBlocks": 3125627568})"));
    Bytes inq = source.inquiryData();
    Bytes serial = source.vpdPage(0x80);
    std::ofstream(dir_ / "inquiry.bin", std::ios::binary).write(reinterpret_cast<const char*>(inq.data()),
                                                                 static_cast<std::streamsize>(inq.size()));
    std::ofstream(dir_ / "vpd80.txt") << test::hexLines(serial);
    const auto machineFile = dir_ / "machine.json";
    // The INQUIRY data goes in as binary and the page as hex text, so one run covers both input
    // forms, and the page code is written with its 0x prefix.
    ASSERT_EQ(runTool("--protocol scsi --inquiry " + (dir_ / "inquiry.bin").string() + " --vpd 0x80=" +
                      (dir_ / "vpd80.txt").string() + " --capacity 3125627568 -o " + machineFile.string()),
              0);
    auto machine = Machine::fromFile(machineFile.string());
    auto drive = attachDrive(*machine, machine->disks()[0]);
    ASSERT_TRUE(drive && drive->scsi());
    EXPECT_EQ(drive->scsi()->inquiryData(), inq);
    EXPECT_EQ(drive->scsi()->vpdPage(0x80), serial);
    EXPECT_EQ(drive->scsi()->profile().serial, "SASCAP9");
    // The skip comes after the byte comparisons, so a machine without sg3_utils still checks the
    // capture itself.
    if (!test::toolAvailable("sg_inq")) GTEST_SKIP() << "sg3_utils not installed";
    std::string out = test::sg3Decode("sg_inq", drive->scsi()->inquiryData());
    EXPECT_NE(out.find("Vendor identification: SALDRICK"), std::string::npos) << out;
    EXPECT_NE(out.find("Product identification: SAS SSD 1600"), std::string::npos) << out;
    EXPECT_NE(out.find("Product revision level: ZKS1"), std::string::npos) << out;
}


// A capture of a simulated drive, as hdparm --Istdout prints it, goes through the tool and
// back: the written machine loads, the device manager finds and identifies the drive with the
// source's identity, and the replayed IDENTIFY keeps the integrity word the capture had.
TEST_F(CaptureTool, AtaRoundTripThroughTheDeviceManager) {
    AtaDrive source(test::profileFrom(R"({"protocol": "ATA", "model": "ORVIK QN545 SATA 512GB",
                                          "serial": "QN545R000001", "firmware": "QN10", "capacityBlocks": 1000215216,
                                          "ata": {"identify": {"signature": 0}}})"));
    const Bytes id = source.identifyDevice();
    // Word 255 starts at byte 510. A zero there is the precondition of this test: if the source
    // wrote an integrity word, the message and the final comparison would prove nothing about a
    // capture without one.
    ASSERT_EQ(id[510], 0);
    // The lines before the words imitate a saved terminal session; the tool has to pass over them
    // and find the 256 words.
    std::ofstream(dir_ / "identify.txt") << "\n/dev/sda:\n# hdparm --Istdout\n" << test::hdparmWords(id);
    const auto machineFile = dir_ / "machine.json";
    const std::string said = test::run(tool_.string() + " --protocol ata --identify-device " +
                                       (dir_ / "identify.txt").string() + " -o " + machineFile.string());
    EXPECT_NE(said.find("no integrity word (word 255 is 0000h)"), std::string::npos) << said;

    // The machine is installed before the scan because the manager is given no machine; the scan
    // has to find the drive through the installed one.
    testsupport::InstalledMachine machine(Machine::fromFile(machineFile.string()));
    const Disk& disk = machine->disks().at(0);
    EXPECT_EQ(disk.friendlyName, "ORVIK QN545 SATA 512GB");
    // The instance id has underscores where the model name has spaces.
    EXPECT_NE(disk.instanceId.find("ORVIK_QN545_SATA"), std::string::npos) << disk.instanceId;
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    ASSERT_EQ(manager.devices.size(), 1u);
    namespace attributes = dravo::core::attributes;
    const auto& device = *manager.devices[0];
    EXPECT_EQ(device.getAttributeString(attributes::ModelNumber()), "ORVIK QN545 SATA 512GB");
    EXPECT_EQ(device.getAttributeString(attributes::SerialNumber()), "QN545R000001");
    EXPECT_EQ(device.getAttributeString(attributes::Firmware()), "QN10");
    // The capacity is a count and MaximumLBA an address, so 1000215216 blocks end at 1000215215.
    EXPECT_EQ(device.getAttributeUInt64(attributes::MaximumLBA()), 1000215216u - 1);
    auto drive = attachDrive(*machine, disk);
    ASSERT_TRUE(drive && drive->ata());
    // The whole sector must match, including the zero in word 255: replaying must not add an
    // integrity word that the capture lacked.
    EXPECT_EQ(drive->ata()->identifyDevice(), id);
}

// Two namespaces of 512 B and 4 KiB blocks each keep their namespace id; the controller data
// comes as an sg3_utils -H dump.
TEST_F(CaptureTool, NvmeCaptureKeepsEveryNamespace) {
    // The ids 1 and 3 leave a gap on purpose. A tool that numbered namespaces by their order would
    // turn 3 into 2.
    NvmeController source(test::profileFrom(R"({"protocol": "NVMe", "model": "ORVIK QN760 NVMe 1TB",
        "serial": "QN760R000002", "firmware": "QN20", "nvme": {"vid": "0x2B1B", "maxNamespaces": 4, "namespaces": [
          {"nsid": 1, "blocks": 1000000, "lbaSize": 512}, {"nsid": 3, "blocks": 20000, "lbaSize": 4096}]}})"));
    std::ofstream(dir_ / "controller.txt") << test::sg3Dump(source.identifyController());
    const Bytes ns1 = source.identifyNamespace(1), ns3 = source.identifyNamespace(3);
    std::ofstream(dir_ / "ns1.bin", std::ios::binary).write(reinterpret_cast<const char*>(ns1.data()),
                                                             static_cast<std::streamsize>(ns1.size()));
    std::ofstream(dir_ / "ns3.txt") << test::hexLines(ns3);
    const auto machineFile = dir_ / "machine.json";
    // The first namespace file has no id in front and is expected as namespace 1; the prefix 3=
    // names the id of the second.
    ASSERT_EQ(runTool("--protocol nvme --identify-controller " + (dir_ / "controller.txt").string() +
                      " --identify-namespace " + (dir_ / "ns1.bin").string() + " --identify-namespace 3=" +
                      (dir_ / "ns3.txt").string() + " -o " + machineFile.string()),
              0);
    auto machine = Machine::fromFile(machineFile.string());
    EXPECT_EQ(machine->disks().at(0).friendlyName, "ORVIK QN760 NVMe 1TB");
    // The disk entry takes its size from the first namespace and does not add up the two.
    EXPECT_EQ(machine->disks().at(0).sectors, 1000000u);
    auto drive = attachDrive(*machine, machine->disks()[0]);
    ASSERT_TRUE(drive && drive->nvme());
    EXPECT_EQ(drive->nvme()->identifyController(), source.identifyController());
    EXPECT_EQ(drive->nvme()->identifyNamespace(1), ns1);
    EXPECT_EQ(drive->nvme()->identifyNamespace(3), ns3);
    ASSERT_EQ(drive->nvme()->namespaces().size(), 2u);
    // The list is indexed by position and not by id, so entry 1 is namespace 3 with its 4096-byte
    // blocks.
    EXPECT_EQ(drive->nvme()->namespaces()[1].lbaSize, 4096u);
}

namespace {

void writeBinary(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The page as the drive answers INQUIRY with EVPD for it.
Bytes answeredPage(ScsiTarget& drive, uint8_t page) {
    // The allocation length in the command is 04h 00h, big-endian 1024, and has to fit this
    // buffer.
    Bytes data(1024, 0);
    ScsiResult r = drive.execute(Bytes{0x12, 0x01, page, 0x04, 0x00, 0x00}, data);
    // A refused page becomes an empty result, which callers use to tell that the drive does not
    // have the page. An answered one is cut to the bytes transferred, so a comparison also catches
    // a wrong length.
    if (!r.ok()) return {};
    data.resize(r.bytesTransferred);
    return data;
}

// The physical sector of 4096 bytes differs from the logical block, so a capture that mixed up the
// two would miss the 512 bytes the capacity test expects.
constexpr const char* kScsiSource = R"({"protocol": "SCSI", "vendor": "SALDRICK", "model": "SAS SSD 1600",
    "serial": "SASCAP9", "firmware": "ZKS1", "capacityBlocks": 3125627568, "physicalSectorSize": 4096,
    "features": {"trim": true}})";

}  // namespace

// Page codes are hexadecimal as every storage tool writes them: "80", "83" and "b0" record the
// serial number, device identification and block limits pages, which the loaded drive answers
// byte for byte, as sg_vpd reads them.
TEST_F(CaptureTool, VpdPagesAreNamedInHex) {
    ScsiDrive source(test::profileFrom(kScsiSource));
    writeBinary(dir_ / "inquiry.bin", source.inquiryData());
    std::string args = "--protocol scsi --inquiry " + (dir_ / "inquiry.bin").string();
    const struct {
        const char* code;
        uint8_t page;
        const char* decoded;
    } pages[] = {{"80", 0x80, "Unit serial number: SASCAP9"},
                 {"83", 0x83, "SALDRICK"},
                 {"b0", 0xB0, "Maximum unmap LBA count"}};
    for (const auto& p : pages) {
        const auto file = dir_ / (std::string("vpd") + p.code + ".txt");
        std::ofstream(file) << test::hexLines(source.vpdPage(p.page));
        // The codes are passed without 0x here; the prefixed form is covered by the serial number
        // capture above.
        args += std::string(" --vpd ") + p.code + "=" + file.string();
    }
    const auto machineFile = dir_ / "machine.json";
    ASSERT_EQ(runTool(args + " --capacity 3125627568 -o " + machineFile.string()), 0);
    auto machine = Machine::fromFile(machineFile.string());
    auto drive = attachDrive(*machine, machine->disks()[0]);
    ASSERT_TRUE(drive && drive->scsi());
    // Read as decimal, "80" and "83" would have recorded pages 50h and 53h.
    EXPECT_EQ(drive->scsi()->profile().recorded.vpd.count(0x50), 0u);
    EXPECT_EQ(drive->scsi()->profile().recorded.vpd.count(0x53), 0u);
    for (const auto& p : pages) {
        SCOPED_TRACE(p.code);
        EXPECT_EQ(drive->scsi()->profile().recorded.vpd.count(p.page), 1u);
        const Bytes answered = answeredPage(*drive->scsi(), p.page);
        EXPECT_EQ(answered, source.vpdPage(p.page));
        // The loop goes on instead of skipping, so the remaining pages still get their byte
        // comparison without sg_vpd. The skip after the loop then reports that nothing was
        // decoded.
        if (!test::toolAvailable("sg_vpd")) continue;
        const std::string decoded = test::sg3Decode("sg_vpd", answered);
        // Equal decodings alone could be two equal error messages, so the text is also searched
        // for a phrase that belongs to the page.
        EXPECT_EQ(decoded, test::sg3Decode("sg_vpd", source.vpdPage(p.page)));
        EXPECT_NE(decoded.find(p.decoded), std::string::npos) << decoded;
    }
    // A page that was not recorded must be refused, not answered with made-up data.
    EXPECT_TRUE(answeredPage(*drive->scsi(), 0x50).empty());
    if (!test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed: the pages were not decoded";
}

// A page code that is not hex, or past FFh, is refused before any file is read or written.
TEST_F(CaptureTool, ABadPageCodeIsRefusedAtOnce) {
    ScsiDrive source(test::profileFrom(kScsiSource));
    writeBinary(dir_ / "inquiry.bin", source.inquiryData());
    // The page file is valid, which leaves the code as the one thing to complain about.
    std::ofstream(dir_ / "page.txt") << test::hexLines(source.vpdPage(0x80));
    // The values cover different slips: "8g" starts with a good digit, "100" is 256 and just past
    // FFh, "0x" has a prefix and no digits. "-1" and " 80" are forms that the standard number
    // parsers would accept.
    for (const char* code : {"zz", "8g", "100", "0x", "", "-1", "0x1FF", " 80"}) {
        SCOPED_TRACE(std::string("'") + code + "'");
        const auto machineFile = dir_ / "machine.json";
        // The single quotes keep an empty code or one with a space inside a single argument. The
        // shell prints the exit code into the output, so one string holds both the message and the
        // code to check.
        const std::string said =
            test::run(tool_.string() + " --protocol scsi --inquiry " + (dir_ / "inquiry.bin").string() + " --vpd '" +
                      code + "=" + (dir_ / "page.txt").string() + "' -o " + machineFile.string() + " 2>&1; echo rc=$?");
        EXPECT_NE(said.find("is not a page code (hexadecimal, 00 to FF)"), std::string::npos) << said;
        EXPECT_NE(said.find("rc=2"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(machineFile));
    }
    // The same page twice, once with 0x, is one page given twice.
    const std::string twice = test::run(tool_.string() + " --protocol scsi --inquiry " +
                                        (dir_ / "inquiry.bin").string() + " --vpd 80=" + (dir_ / "page.txt").string() +
                                        " --vpd 0x80=" + (dir_ / "page.txt").string() + " -o " +
                                        (dir_ / "machine.json").string() + " 2>&1");
    // The message shows the parsed number, not the spelling, because 80 and 0x80 have to meet as
    // the same page. Neither copy wins: no machine file is written.
    EXPECT_NE(twice.find("page 0x80 is given twice"), std::string::npos) << twice;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "machine.json"));
}

// A block count that is no unsigned number is refused before anything is written; stoull alone
// read "-1" as 2^64-1 blocks and "12GB" as 12.
TEST_F(CaptureTool, ABadCapacityIsRefusedAtOnce) {
    ScsiDrive source(test::profileFrom(kScsiSource));
    writeBinary(dir_ / "inquiry.bin", source.inquiryData());
    // The long number is past 2^64-1 and has to be refused, not wrapped or clamped. Zero is
    // refused as well; a capture of unknown size leaves the option out. " 5" is here because
    // stoull skips leading spaces.
    for (const char* capacity : {"-1", "12GB", "0", "", "0x", "99999999999999999999999", " 5"}) {
        SCOPED_TRACE(std::string("'") + capacity + "'");
        const auto machineFile = dir_ / "machine.json";
        const std::string said = test::run(tool_.string() + " --protocol scsi --inquiry " +
                                           (dir_ / "inquiry.bin").string() + " --capacity '" + capacity + "' -o " +
                                           machineFile.string() + " 2>&1; echo rc=$?");
        EXPECT_NE(said.find("--capacity"), std::string::npos) << said;
        EXPECT_NE(said.find("not a number of blocks"), std::string::npos) << said;
        EXPECT_NE(said.find("rc=2"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(machineFile));
    }
    const auto machineFile = dir_ / "machine.json";
    // The counterpart to the refusals: a 0x prefix followed by digits is a valid count, so 0x1000
    // gives 4096 blocks.
    ASSERT_EQ(runTool("--protocol scsi --inquiry " + (dir_ / "inquiry.bin").string() + " --capacity 0x1000 -o " +
                      machineFile.string()),
              0);
    EXPECT_EQ(Machine::fromFile(machineFile.string())->disks()[0].sectors, 0x1000u);
}

// Without --capacity the size comes from what was captured: IDENTIFY DEVICE, Identify
// Namespace, READ CAPACITY (16) or (10); the identified drive's MaximumLBA is the last block.
// A capture that holds none says so.
TEST_F(CaptureTool, CapacityComesFromTheCapturedAnswers) {
    AtaDrive ata(test::profileFrom(R"({"protocol": "ATA", "model": "ORVIK QN545 SATA 256GB", "serial": "CAPATA1",
                                       "firmware": "QN10", "capacityBlocks": 500118192})"));
    NvmeController nvme(test::profileFrom(R"({"protocol": "NVMe", "model": "ORVIK QN760 NVMe 512GB",
        "serial": "CAPNVM1", "firmware": "QN20", "nvme": {"namespaces": [{"nsid": 1, "blocks": 7814037, "lbaSize": 4096}]}})"));
    ScsiDrive scsi(test::profileFrom(kScsiSource));
    writeBinary(dir_ / "identify.bin", ata.identifyDevice());
    writeBinary(dir_ / "controller.bin", nvme.identifyController());
    writeBinary(dir_ / "ns1.bin", nvme.identifyNamespace(1));
    writeBinary(dir_ / "inquiry.bin", scsi.inquiryData());
    Bytes rc16(32, 0), rc10(8, 0), big10(8, 0);
    // READ CAPACITY (16) is service action 10h of command 9Eh, with its allocation length in bytes
    // 10 to 13; 32 matches the size of rc16.
    ASSERT_TRUE(scsi.execute(Bytes{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, rc16).ok());
    // READ CAPACITY returns the address of the last block, so 999999 has to be recorded as 1000000
    // blocks.
    putBe(rc10, 0, 999999, 4);
    putBe(rc10, 4, 512, 4);
    // FFFFFFFFh is how the 10-byte command says that the size does not fit. Adding one as usual
    // would record 2^32 blocks, so the tool has to treat this answer as no capacity.
    putBe(big10, 0, 0xFFFFFFFF, 4);
    putBe(big10, 4, 512, 4);
    std::ofstream(dir_ / "rc16.txt") << test::hexLines(rc16);
    writeBinary(dir_ / "rc10.bin", rc10);
    writeBinary(dir_ / "big10.bin", big10);
    const std::string d = dir_.string() + "/";
    // A block count of 0 marks a case where the tool must find no capacity; its block size is not
    // checked. The NVMe case counts blocks of 4096 bytes, so a count converted to 512-byte units
    // would fail.
    const struct {
        const char* what;
        std::string args;
        uint64_t blocks;
        uint32_t blockSize;
    } cases[] = {
        {"IDENTIFY DEVICE", "--protocol ata --identify-device " + d + "identify.bin", 500118192, 512},
        {"Identify Namespace", "--protocol nvme --identify-controller " + d + "controller.bin --identify-namespace " + d +
                                   "ns1.bin", 7814037, 4096},
        {"READ CAPACITY (16)", "--protocol scsi --inquiry " + d + "inquiry.bin --read-capacity " + d + "rc16.txt",
         3125627568u, 512},
        {"READ CAPACITY (10)", "--protocol scsi --inquiry " + d + "inquiry.bin --read-capacity " + d + "rc10.bin",
         1000000, 512},
        {"READ CAPACITY (10) past its range", "--protocol scsi --inquiry " + d + "inquiry.bin --read-capacity " + d +
                                                  "big10.bin", 0, 512},
        {"no READ CAPACITY", "--protocol scsi --inquiry " + d + "inquiry.bin", 0, 512},
        {"no Identify Namespace", "--protocol nvme --identify-controller " + d + "controller.bin", 0, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto machineFile = dir_ / "machine.json";
        // All cases share one file name. Without this removal the file of the previous case would
        // satisfy the existence check even if the tool wrote nothing.
        std::filesystem::remove(machineFile);
        const std::string said = test::run(tool_.string() + " " + c.args + " -o " + machineFile.string());
        ASSERT_TRUE(std::filesystem::exists(machineFile)) << said;
        // Checks both directions: the notice has to appear when no size was found and must be
        // absent when one was. A missing capacity is no failure, since the machine file is written
        // either way.
        EXPECT_EQ(said.find("no capacity recorded") != std::string::npos, c.blocks == 0) << said;
        if (c.blocks == 0) continue;
        // The machine and the manager live for one pass, so each scan starts fresh and finds
        // exactly the one drive of its case.
        testsupport::InstalledMachine machine(Machine::fromFile(machineFile.string()));
        EXPECT_EQ(machine->disks().at(0).sectors, c.blocks);
        EXPECT_EQ(machine->disks().at(0).sectorSize, c.blockSize);
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
        ASSERT_EQ(manager.devices.size(), 1u);
        // Follows the size through to the identified device: the READ CAPACITY (10) case goes from
        // 999999 in the answer to 1000000 sectors on the disk and back to 999999 here.
        EXPECT_EQ(manager.devices[0]->getAttributeUInt64(dravo::core::attributes::MaximumLBA()), c.blocks - 1);
    }
}

}  // namespace capture_and_images_test_file
}  // namespace sim::drives
