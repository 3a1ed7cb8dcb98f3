// A drive captured with hdparm, as hdparm prints it, is the drive it was captured from: through
// drive_capture and through a machine file that names the text, `vantrel show` finds its model,
// serial number and firmware, and the capture its size. hdparm itself reads the same text back
// to the same identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sim/drives/AtaDrive.h"
#include "tests/e2e/ProgramRig.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace captured_text_test_file {

namespace fs = std::filesystem;
using programrig::Machine;
using programrig::ProgramRun;

constexpr char kSerial[] = "QN545A000101";  // the maker's drive of app-ata.json
constexpr char kModel[] = "ORVIK SLDZK512G";
constexpr unsigned long long kBlocks = 1000215216;

TEST(CapturedText, WhatHdparmPrintsIsReadAsTheDriveItCameFrom)
{
    const auto tool = fs::path(VANTREL_BINARY_DIR) / "bin" / "drive_capture";
    if (!fs::exists(tool)) GTEST_SKIP() << "drive_capture not built";
    nlohmann::json document = programrig::machineFile("app-ata.json");
    nlohmann::json& drive = programrig::driveIn(document, kSerial);
    const sim::drives::AtaDrive source(sim::drives::DriveProfile::fromJson(drive));
    // What `hdparm --Istdout /dev/sda` prints: a blank line, the device's name, the words.
    const std::string text = "\n/dev/sda:\n" + sim::drives::test::hdparmWords(source.identifyDevice());
    if (sim::drives::test::toolAvailable("hdparm")) {
        const std::string decoded = sim::drives::test::hdparmIdentify(source.identifyDevice());
        EXPECT_NE(decoded.find(std::string("Model Number:       ") + kModel), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("LBA48  user addressable sectors:  " + std::to_string(kBlocks)), std::string::npos)
            << decoded;
    }

    // The machine file names the text for the drive's recorded IDENTIFY DEVICE.
    drive = {{"protocol", "ATA"}, {"firmwareFamily", "Saldrick"}, {"recorded", {{"identifyDevice", {{"file", "identify.txt"}}}}}};
    auto named = Machine::fromDocument(document);
    testsupport::writeFile(named->directory() + "/identify.txt", text);
    // The capture tool makes a machine of its own from the same text.
    auto captured = Machine::fromDocument(nlohmann::json::object());
    const std::string input = captured->directory() + "/identify.txt";
    testsupport::writeFile(input, text);
    const std::string said = sim::drives::test::run(tool.string() + " --protocol ata --family Saldrick --identify-device " +
                                                    input + " -o " + captured->file() + " 2>&1; echo rc=$?");
    ASSERT_NE(said.find("rc=0"), std::string::npos) << said;
    EXPECT_EQ(captured->document()["disks"][0]["sectors"], kBlocks);

    for (Machine* machine : {named.get(), captured.get()}) {
        SCOPED_TRACE(machine == named.get() ? "named by the machine file" : "captured");
        const ProgramRun show = machine->run({"show"});
        EXPECT_EQ(show.code, 0) << show.out << show.err;
        EXPECT_EQ(programrig::shownValue(show.out, kSerial, "ModelNumber"), kModel) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, kSerial, "Firmware"), "ZKS2") << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, kSerial, "FirmwareUpdateAvailable"), "ZKS3") << show.out;
    }
}

}  // namespace captured_text_test_file
