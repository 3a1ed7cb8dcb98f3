// The capture tool keeps every captured byte, refuses what it cannot use before it touches
// anything, and never leaves behind (or destroys) a machine file on a capture that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/drives/AttachedDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace capture_tool_safety_test_file {

void writeBinary(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The IDENTIFY integrity word after an edit: A5h and the checksum that makes the 512 bytes sum
// to zero.
void resign(Bytes& id) {
    id[510] = 0xA5;
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + id[i]);
    id[511] = static_cast<uint8_t>(-sum);
}

class CaptureToolSafety : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = std::filesystem::path(VANTREL_BINARY_DIR) / "bin" / "drive_capture";
        if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "drive_capture not built";
        dir_ = std::filesystem::temp_directory_path() / ("sim_drives_capture_safety_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        out_ = dir_ / "machine.json";
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // What the tool printed on both streams, and its exit code as "rc=N".
    std::string runTool(const std::string& args) const {
        return test::run(tool_.string() + " " + args + " -o " + out_.string() + " 2>&1; echo rc=$?");
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Every file in the directory but the captured inputs: the output and any temporary left.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("machine.json", 0) == 0) names.push_back(entry.path().filename());
        return names;
    }

    std::filesystem::path tool_;
    std::filesystem::path dir_;
    std::filesystem::path out_;
};

// A model padded with FFh (ATA), a serial padded with FFh (NVMe) and a vendor with a byte past
// 7Fh (SCSI) are not UTF-8: the capture succeeds, the machine loads, and the drive answers the
// captured bytes and reads its identity from them.
TEST_F(CaptureToolSafety, TextThatIsNotUtf8IsKept) {
    AtaDrive ata(test::profileFrom(R"({"protocol": "ATA", "model": "ORVIK QN545", "serial": "QN545R000009",
                                       "firmware": "QN10", "capacityBlocks": 1000215216})"));
    Bytes id = ata.identifyDevice();
    for (std::size_t i = 11; i < 40; ++i) id[54 + (i ^ 1u)] = 0xFF;
    resign(id);
    writeBinary(dir_ / "identify.bin", id);

    NvmeController nvme(test::profileFrom(R"({"protocol": "NVMe", "model": "ORVIK QN760", "serial": "QN760",
        "firmware": "QN20", "nvme": {"namespaces": [{"nsid": 1, "blocks": 1000000, "lbaSize": 512}]}})"));
    Bytes controller = nvme.identifyController();
    for (std::size_t i = 4 + 5; i < 24; ++i) controller[i] = 0xFF;
    writeBinary(dir_ / "controller.bin", controller);
    writeBinary(dir_ / "ns1.bin", nvme.identifyNamespace(1));

    ScsiDrive scsi(test::profileFrom(R"({"protocol": "SCSI", "vendor": "ORVIK", "model": "QS900", "serial": "QS9",
                                         "firmware": "QS10", "capacityBlocks": 1000})"));
    Bytes inquiry = scsi.inquiryData();
    inquiry[8 + 5] = 0xE9;  // a Latin-1 letter, alone: not UTF-8
    writeBinary(dir_ / "inquiry.bin", inquiry);

    const struct {
        const char* what;
        std::string args;
        const char* key;
        std::string text;
    } cases[] = {
        {"ATA model", "--protocol ata --identify-device " + path("identify.bin"), "model",
         "ORVIK QN545" + std::string(29, '\xFF')},
        {"NVMe serial", "--protocol nvme --identify-controller " + path("controller.bin") + " --identify-namespace " +
                            path("ns1.bin"),
         "serial", "QN760" + std::string(15, '\xFF')},
        {"SCSI vendor", "--protocol scsi --inquiry " + path("inquiry.bin") + " --capacity 1000", "vendor",
         "ORVIK\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(out_);
        const std::string said = runTool(c.args);
        ASSERT_NE(said.find("rc=0"), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("the captured ") + c.key + " holds bytes that are not UTF-8 text"),
                  std::string::npos)
            << said;
        auto machine = Machine::fromFile(out_.string());
        auto drive = attachDrive(*machine, machine->disks().at(0));
        ASSERT_TRUE(drive);
        if (drive->ata()) {
            EXPECT_EQ(drive->ata()->identifyDevice(), id);
            EXPECT_EQ(drive->ata()->profile().model, c.text);
            if (test::toolAvailable("hdparm")) {
                const std::string decoded = test::hdparmIdentify(drive->ata()->identifyDevice());
                EXPECT_NE(decoded.find("Model Number:       ORVIK QN545\xFF"), std::string::npos) << decoded;
            }
        } else if (drive->nvme()) {
            EXPECT_EQ(drive->nvme()->identifyController(), controller);
            EXPECT_EQ(drive->nvme()->profile().serial, c.text);
        } else {
            ASSERT_TRUE(drive->scsi());
            EXPECT_EQ(drive->scsi()->inquiryData(), inquiry);
            EXPECT_EQ(drive->scsi()->profile().scsi.vendor, c.text);
        }
    }
}

// A capture that fails, whether on a file it reads or on a machine the simulator would refuse
// (exit 78 of every run), exits 1 naming what is wrong, and leaves the existing machine file
// byte for byte as it was, with no temporary file beside it.
TEST_F(CaptureToolSafety, AFailedCaptureLeavesTheMachineFileAsItWas) {
    ScsiDrive scsi(test::profileFrom(R"({"protocol": "SCSI", "vendor": "ORVIK", "model": "QS900", "serial": "QS9",
                                         "firmware": "QS10", "capacityBlocks": 1000})"));
    writeBinary(dir_ / "inquiry.bin", scsi.inquiryData());
    Bytes rc520(8, 0), rc16Huge(32, 0);
    putBe(rc520, 0, 999, 4);
    putBe(rc520, 4, 520, 4);
    putBe(rc16Huge, 0, (1ull << 48) - 1, 8);  // 2^48 blocks
    putBe(rc16Huge, 8, 512, 4);
    writeBinary(dir_ / "rc520.bin", rc520);
    writeBinary(dir_ / "rc16huge.bin", rc16Huge);
    NvmeController nvme(test::profileFrom(R"({"protocol": "NVMe", "model": "ORVIK QN760", "serial": "QN760",
        "firmware": "QN20", "nvme": {"namespaces": [{"nsid": 1, "blocks": 1000, "lbaSize": 4096}]}})"));
    writeBinary(dir_ / "controller.bin", nvme.identifyController());
    Bytes ns = nvme.identifyNamespace(1);
    ns[128 + 4 * (ns[26] & 0x0F) + 2] = 17;  // LBADS: 128 KiB blocks
    writeBinary(dir_ / "ns128k.bin", ns);
    std::ofstream(dir_ / "bad.txt") << "standard INQUIRY:\n 00     00 00 05 12\n 08     00\n";

    const struct {
        const char* what;
        std::string args;
        std::string message;
    } cases[] = {
        {"a 520-byte block", "--protocol scsi --inquiry " + path("inquiry.bin") + " --read-capacity " + path("rc520.bin"),
         "the simulator refuses the machine file, which is not written: " + out_.string() + ": disks[0].sectorSize"},
        {"2^48 blocks", "--protocol scsi --inquiry " + path("inquiry.bin") + " --read-capacity " + path("rc16huge.bin"),
         "the simulator refuses the machine file, which is not written: " + out_.string() + ": disks[0].sectors"},
        {"an NVMe block of 128 KiB", "--protocol nvme --identify-controller " + path("controller.bin") +
                                         " --identify-namespace " + path("ns128k.bin"),
         "the simulator refuses the machine file, which is not written: " + out_.string() + ": disks[0].sectorSize"},
        {"a dump out of order", "--protocol scsi --inquiry " + path("bad.txt"),
         "--inquiry: " + path("bad.txt") + ": line 3: hex dump: the line at 8 is not the next one"},
        {"a missing file", "--protocol scsi --inquiry " + path("none.bin"), "--inquiry: cannot read " + path("none.bin")},
    };
    const std::string previous = "{\"description\": \"the machine captured last week\"}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(out_, std::ios::binary | std::ios::trunc) << previous;
        const std::string said = runTool(c.args);
        EXPECT_NE(said.find("drive_capture: " + c.message), std::string::npos) << said;
        EXPECT_NE(said.find("rc=1"), std::string::npos) << said;
        EXPECT_EQ(contentOf(out_), previous);
        EXPECT_EQ(outputs(), std::vector<std::string>{"machine.json"});
    }
    // Without an earlier file nothing is created.
    std::filesystem::remove(out_);
    EXPECT_NE(runTool(cases[0].args).find("rc=1"), std::string::npos);
    EXPECT_TRUE(outputs().empty());
}

// Options it does not know, options given twice and options that do not apply to the protocol
// are refused with exit 2 before any file is read (the named files do not exist) or written.
TEST_F(CaptureToolSafety, OptionsThatCannotApplyAreRefusedAtOnce) {
    const std::string none = path("none.bin");
    const struct {
        const char* what;
        std::string args;
        std::string message;
    } cases[] = {
        {"a misspelt option", "--protocol scsi --inquiry " + none + " --read-capcity " + none,
         "unknown option --read-capcity"},
        {"--capacity on ATA", "--protocol ata --identify-device " + none + " --capacity 1000",
         "--capacity does not apply to --protocol ata"},
        {"--capacity on NVMe", "--protocol nvme --identify-controller " + none + " --capacity 1000",
         "--capacity does not apply to --protocol nvme"},
        {"--inquiry on ATA", "--protocol ata --identify-device " + none + " --inquiry " + none,
         "--inquiry does not apply to --protocol ata"},
        {"--vpd on NVMe", "--protocol nvme --identify-controller " + none + " --vpd 80=" + none,
         "--vpd does not apply to --protocol nvme"},
        {"--identify-namespace on SCSI", "--protocol scsi --inquiry " + none + " --identify-namespace " + none,
         "--identify-namespace does not apply to --protocol scsi"},
        {"a file given twice", "--protocol ata --identify-device " + none + " --identify-device " + none,
         "--identify-device is given twice"},
        {"an unknown protocol", "--protocol sata --identify-device " + none, "--protocol sata: one of ata, nvme, scsi"},
        {"no answer to build from", "--protocol nvme", "--protocol nvme needs --identify-controller"},
    };
    const std::string previous = "{}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(out_, std::ios::binary | std::ios::trunc) << previous;
        const std::string said = runTool(c.args);
        EXPECT_NE(said.find("drive_capture: " + c.message), std::string::npos) << said;
        EXPECT_NE(said.find("rc=2"), std::string::npos) << said;
        EXPECT_EQ(said.find("cannot read"), std::string::npos) << said;
        EXPECT_EQ(contentOf(out_), previous);
    }
}

// -o names the file the capture replaces: a pipe, a device node or a directory there is no such
// file, and is refused with exit 2 before any input is read (the named one does not exist),
// left as it was. (As root, -o /dev/null would otherwise replace the null device; the node here
// is a null device of the scratch directory's own.)
TEST_F(CaptureToolSafety, AnOutputThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string none = path("none.bin");
    struct Case {
        const char* what;
        std::string name;
        bool made;
    } cases[] = {
        {"a pipe", path("fifo"), ::mkfifo(path("fifo").c_str(), 0600) == 0},
        {"a device node", path("null"), ::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0},
        {"a directory", path("directory"), std::filesystem::create_directory(dir_ / "directory")},
    };
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.made) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.what;
            continue;
        }
        const auto type = std::filesystem::symlink_status(c.name).type();
        const std::string said =
            test::run(tool_.string() + " --protocol scsi --inquiry " + none + " -o " + c.name + " 2>&1; echo rc=$?");
        EXPECT_NE(said.find("drive_capture: -o " + c.name + ": not a regular file"), std::string::npos) << said;
        EXPECT_NE(said.find("rc=2"), std::string::npos) << said;
        EXPECT_EQ(said.find("cannot read"), std::string::npos) << said;
        EXPECT_EQ(std::filesystem::symlink_status(c.name).type(), type);
    }
    // A new name and a link to a regular file are what -o takes.
    std::ofstream(dir_ / "target.json") << "{}\n";
    std::filesystem::create_symlink("target.json", dir_ / "link.json");
    for (const std::string& name : {path("new.json"), path("link.json")}) {
        const std::string said =
            test::run(tool_.string() + " --protocol scsi --inquiry " + none + " -o " + name + " 2>&1; echo rc=$?");
        EXPECT_NE(said.find("--inquiry: cannot read " + none), std::string::npos) << said;
        EXPECT_NE(said.find("rc=1"), std::string::npos) << said;
    }
    if (!notRun.empty()) GTEST_SKIP() << "not run: " << notRun << " (cannot be made here)";
}

}  // namespace capture_tool_safety_test_file
}  // namespace sim::drives
