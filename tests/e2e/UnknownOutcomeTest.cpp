// Updates whose outcome neither the drive's answer nor its revision tells: the answer to the
// command that completes or commits the image never came (the drive may have run it or not), or a WRITE
// BUFFER mode 07h download whose GOOD says nothing of an image cut short; and the revision cannot
// be read again afterwards. `load` says the outcome is unknown, exits non-zero and shows no
// banner; where the verdict or the revision is there, the outcome is the one it tells.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "tests/e2e/ProgramRig.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace unknown_outcome_test_file {

using nlohmann::json;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;
using programrig::turnOf;

constexpr char kUnknown[] =
    "\nStatus : The firmware was sent, but the drive could not be read afterwards. Restart the system and run show "
    "to see which firmware it runs.\n";

std::string wholeImage()
{
    return testsupport::readFile(std::string(VANTREL_BINARY_DIR) + "/fwimages/ZKS3_QVL050b2PB_512");
}

// The commands that carry the image: DOWNLOAD MICROCODE segments of 256 blocks of 512 bytes,
// WRITE BUFFER chunks of 4096 bytes.
std::size_t commandsFor(std::size_t bytes, std::size_t perCommand) { return (bytes + perCommand - 1) / perCommand; }

// The command that completes the image, picked by its opcode among those of the download.
json lastCommandOfTheImage(const char* opcode, std::size_t commands, const char* action)
{
    return {{"opcode", opcode}, {"after", commands - 1}, {"times", 1}, {"action", action}};
}

// Every read of the revision fails once the download has begun.
json revisionUnreadAfter(const char* readOpcode, const char* downloadOpcode)
{
    return {{"opcode", readOpcode}, {"afterOpcode", downloadOpcode}};
}

// hdparm's reading of the firmware revision in the IDENTIFY DEVICE data the drive answers now.
std::string hdparmRevision(const json& drive)
{
    const sim::drives::AtaDrive engine(sim::drives::DriveProfile::fromJson(drive));
    // The decoder's input is one scratch file of the test process.
    static std::mutex decoderLock;
    const std::lock_guard<std::mutex> guard(decoderLock);
    const std::string identify = sim::drives::test::hdparmIdentify(engine.identifyDevice());
    const auto at = identify.find("Firmware Revision:");
    if (at == std::string::npos) return identify;
    const auto start = identify.find_first_not_of(" \t", at + 18);
    const auto end = identify.find_last_not_of(" \t", identify.find('\n', start) - 1);
    return identify.substr(start, end + 1 - start);
}

TEST(Load, AnImageWithoutTheDrivesVerdictOrARevisionReadAfterwardsIsReportedUnknown)
{
    const std::string whole = wholeImage();
    ASSERT_GT(whole.size(), 600000u);
    const std::string cut = whole.substr(0, 600000);
    const std::size_t segments = commandsFor(whole.size(), 256 * 512);
    const std::size_t chunks = commandsFor(whole.size(), 4096);
    const json identifyFails = revisionUnreadAfter("0xEC", "0x92");
    const json inquiryFails = revisionUnreadAfter("0x12", "0x3B");
    const json segmentLost = lastCommandOfTheImage("0x92", segments, "lost");
    const json segmentTimesOut = lastCommandOfTheImage("0x92", segments, "timeout");
    const json chunkLost = lastCommandOfTheImage("0x3B", chunks, "lost");
    // The commit runs and stores the image for the next reset; its answer is lost, and neither
    // the slot page nor the Identify Controller can be read after it.
    const json commitLost = {{"opcode", "0x10"}, {"times", 1}, {"action", "lost"}};
    const json slotsUnread = {{"opcode", "0x02"}, {"afterOpcode", "0x10"}};
    const json controllerUnread = {{"opcode", "0x06"}, {"afterOpcode", "0x10"}};
    const std::string success = "\nStatus : Firmware updated successfully. Please reboot the system.\n";
    const std::string failed = "\nStatus : Firmware update failed.\n";
    // `stale`: the storage stack keeps the revision it read when the disk arrived, as Windows'
    // descriptor does until the disk is enumerated again; else it reads the drive's revision now.
    const struct Case {
        const char* label;
        const char* file;
        const char* serial;
        bool lsi;
        json faults;
        bool stale;
        const std::string* source;  // null: the module's image
        int code;
        std::string status;
        const char* firmware;
    } cases[] = {
        {"inbox AHCI: the last segment ran, its answer lost, no revision", "app-ata.json", "QN545A000101", false,
         json::array({segmentLost, identifyFails}), true, nullptr, 1007, kUnknown, "ZKS3"},
        {"inbox AHCI: the last segment timed out unrun, no revision", "app-ata.json", "QN545A000101", false,
         json::array({segmentTimesOut, identifyFails}), true, nullptr, 1007, kUnknown, "ZKS2"},
        {"inbox AHCI: the last segment's answer lost, IDENTIFY fails, the stack shows the new revision",
         "app-ata.json", "QN545A000101", false, json::array({segmentLost, identifyFails}), false, nullptr, 0, success,
         "ZKS3"},
        {"inbox AHCI: the last segment's answer lost, the new revision read", "app-ata.json", "QN545A000101", false,
         json::array({segmentLost}), true, nullptr, 0, success, "ZKS3"},
        {"inbox AHCI: the last segment timed out unrun, the old revision read", "app-ata.json", "QN545A000101",
         false, json::array({segmentTimesOut}), true, nullptr, 53, failed, "ZKS2"},
        {"chipset RAID SATA: the last segment ran, its answer lost, no revision", "app-qurx.json", "QN545D000105",
         false, json::array({segmentLost, identifyFails}), true, nullptr, 1007, kUnknown, "ZKS3"},
        {"chipset RAID SATA: the last segment's answer lost, the new revision read", "app-qurx.json",
         "QN545D000105", false, json::array({segmentLost}), true, nullptr, 0, success, "ZKS3"},
        {"CSMI member: the last segment ran, its answer lost, no revision", "app-csmi.json", "QN545R000121", false,
         json::array({segmentLost, identifyFails}), true, nullptr, 1007, kUnknown, "ZKS3"},
        {"CSMI member: the last segment's answer lost, the new revision read", "app-csmi.json", "QN545R000121",
         false, json::array({segmentLost}), true, nullptr, 0, success, "ZKS3"},
        {"LSI SATA: the last segment ran, its answer lost, no revision", "app-lsi.json", "QN545L000131", true,
         json::array({segmentLost, identifyFails}), false, nullptr, 1007, kUnknown, "ZKS3"},
        {"LSI SATA: the last segment's answer lost, the new revision read", "app-lsi.json", "QN545L000131", true,
         json::array({segmentLost}), false, nullptr, 0, success, "ZKS3"},
        {"SAS: an image cut short, no revision", "app-scsi.json", "QN545S000103", false,
         json::array({inquiryFails}), true, &cut, 1007, kUnknown, "ZKS1"},
        {"SAS: an image cut short, INQUIRY fails, the stack shows the old revision", "app-scsi.json", "QN545S000103",
         false, json::array({inquiryFails}), false, &cut, 1007, kUnknown, "ZKS1"},
        {"SAS: an image cut short, the old revision read", "app-scsi.json", "QN545S000103", false, json::array(),
         true, &cut, 53, failed, "ZKS1"},
        {"SAS: the whole image, no revision", "app-scsi.json", "QN545S000103", false, json::array({inquiryFails}),
         true, &whole, 1007, kUnknown, "ZKS3"},
        {"SAS: the whole image, INQUIRY fails, the stack shows the new revision", "app-scsi.json", "QN545S000103",
         false, json::array({inquiryFails}), false, &whole, 0, success, "ZKS3"},
        {"SAS: the last chunk ran, its answer lost, no revision", "app-scsi.json", "QN545S000103", false,
         json::array({chunkLost, inquiryFails}), true, nullptr, 1007, kUnknown, "ZKS3"},
        {"SAS: the last chunk's answer lost, the new revision read", "app-scsi.json", "QN545S000103", false,
         json::array({chunkLost}), true, nullptr, 0, success, "ZKS3"},
        {"NVMe miniport: the commit's answer lost, no slot page, no revision", "app-miniport.json", "QN860C000104",
         false, json::array({commitLost, slotsUnread, controllerUnread}), false, nullptr, 1007, kUnknown, "ZKS1"},
        {"chipset RAID NVMe: the commit's answer lost, no slot page, no revision", "app-qurx-nvme.json",
         "QN760D000106", false, json::array({commitLost, slotsUnread, controllerUnread}), false, nullptr, 1007,
         kUnknown, "ZKS1"},
        {"LSI NVMe: the commit's answer lost, no slot page, no revision", "app-lsi.json", "QN760L000132", true,
         json::array({commitLost, slotsUnread, controllerUnread}), false, nullptr, 1007, kUnknown, "ZKS1"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile(c.file);
        json& profile = programrig::driveIn(document, c.serial);
        profile["faults"] = c.faults;
        if (c.stale) profile["storage"] = {{"revision", profile["firmware"]}};
        auto machine = Machine::fromDocument(document);
        // The drive by name: one that cannot be identified afterwards moves the later drives'
        // numbers, and their turns would end the run with codes of their own.
        std::vector<std::string> arguments = {"load", "-force"};
        if (c.source != nullptr) {
            testsupport::writeFile(machine->directory() + "/image.bin", *c.source);
            arguments.insert(arguments.end(), {"-source", "image.bin"});
        }
        arguments.insert(arguments.end(), {"-ssd", c.serial});
        const ProgramRun load = runByName(*machine, arguments, c.lsi);
        EXPECT_EQ(load.code, c.code % 256) << load.out;
        const std::string turn = turnOf(load.out, c.serial);
        EXPECT_NE(turn.find(c.status), std::string::npos) << load.out;
        EXPECT_EQ(turn.find(programrig::kSuccessBanner) != std::string::npos, c.code == 0) << load.out;
        if (c.code == 1007) {
            EXPECT_EQ(turn.find(programrig::kFailedBanner), std::string::npos) << load.out;
        }
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), c.firmware);
        if (std::string(c.label).find("commit") != std::string::npos) {
            // The image that the unanswered commit stored waits for the next reset.
            const json state = programrig::driveOf(machine->document(), c.serial).value("state", json::object());
            EXPECT_EQ(state.value("slots", json::array()), json::array({"ZKS3"})) << state.dump();
        }
        json drive = programrig::driveOf(machine->document(), c.serial);
        if (drive.value("protocol", "") == "ATA" && sim::drives::test::toolAvailable("hdparm")) {
            EXPECT_EQ(hdparmRevision(drive), c.firmware);
        }

        // What the message asks for: after a restart, with the drive readable again and the
        // stack's copy read anew, `show` tells.
        json after = machine->document();
        programrig::driveIn(after, c.serial).erase("faults");
        programrig::driveIn(after, c.serial).erase("storage");
        testsupport::writeFile(machine->file(), after.dump(2));
        const ProgramRun show = runByName(*machine, {"show"}, c.lsi);
        EXPECT_EQ(programrig::shownValue(show.out, c.serial, "Firmware"), c.firmware) << show.out;
    });
}

}  // namespace unknown_outcome_test_file
