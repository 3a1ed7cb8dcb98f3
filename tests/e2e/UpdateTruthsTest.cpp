// What `load` and `show` say of an update at the edges where they once said something untrue: a
// download that the driver turned away before the drive saw it, SMART that an interrupted update
// left off, a drive that the update and the activation refused with different statuses, an
// unknown outcome whose old revision was read, and a log or journal that stopped taking writes.
// Every case is judged by the drive's firmware and state in the machine file afterwards.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "tests/e2e/ProgramRig.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace update_truths_test_file {

using nlohmann::json;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

constexpr char kFailed[] = "Firmware update failed.";
constexpr char kUnknownOldRevision[] =
    "The firmware was sent, and the drive still reports the firmware it ran before, but whether it took the image "
    "is not known. Restart the system and run show to see which firmware it runs.";
constexpr char kSmartOff[] = "Unknown: SMART is not enabled.";
constexpr char kSmartLeftOff[] =
    "SMART was off before the update and was left off; enable it before relying on the drive's health data.";

std::string asText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string builtImage(const std::string& name)
{
    return testsupport::readFile(std::string(VANTREL_BINARY_DIR) + "/fwimages/" + name);
}

json stateOf(const Machine& machine, const std::string& serial)
{
    return programrig::driveOf(machine.document(), serial).value("state", json::object());
}

// The chunks the drive took, as the journal's details.
std::vector<std::string> chunksTaken(const Machine& machine, const std::string& serial)
{
    std::vector<std::string> chunks;
    for (const auto& line : machine.journal("drive.firmware")) {
        if (line.target == serial) chunks.push_back(line.detail);
    }
    return chunks;
}

// hdparm's reading of whether the drive's SMART feature set is enabled now ("*" before it), in
// the IDENTIFY DEVICE data the drive answers in the state the file holds.
bool hdparmSmartEnabled(const json& drive, bool& read)
{
    const sim::drives::AtaDrive engine(sim::drives::DriveProfile::fromJson(drive));
    const std::string identify = sim::drives::test::hdparmIdentify(engine.identifyDevice());
    read = identify.find("SMART feature set") != std::string::npos;
    return identify.find("*\tSMART feature set") != std::string::npos;
}

// A driver that carries no transfer as long as the image's one segment turns it away before the
// drive sees it: the image goes again one block at a time and takes. Where not even one block
// gets through, nothing reached the drive and the update fails with the old firmware, never an
// unknown outcome.
TEST(UpdateTruths, ADownloadTheDriverTurnedAwayIsSentAgainInTheSizeItTakesOrFailsWithTheOldFirmware)
{
    const std::string shortImage = asText(sim::drives::test::makeImage("Saldrick", "ZKS3", 102400));
    const json everyDownloadUnknownToTheLibrary = {
        {"type", 6}, {"command", 2}, {"device", 12}, {"opcode", 0x92}, {"returnCode", 1}};
    const struct Case {
        const char* label;
        const char* file;
        const char* serial;
        bool lsi;
        json inbox;    // the inbox driver's settings in the drive's profile (null: none)
        json adapter;  // the LSI adapter's faults (null: none)
        int code;
        const char* status;
        const char* firmware;
        std::size_t chunks;  // that the drive took, each of one block
    } cases[] = {
        {"inbox AHCI carrying at most 64 KiB", "app-ata.json", "QN545A000101", false, {{"maxTransfer", 65536}},
         nullptr, 0, programrig::kUpdated, "ZKS3", 200},
        {"an LSI library that knows no DOWNLOAD MICROCODE", "app-lsi.json", "QN545L000131", true, nullptr,
         json::array({everyDownloadUnknownToTheLibrary}), 53, kFailed, "ZKS2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile(c.file);
        if (!c.inbox.is_null()) programrig::driveIn(document, c.serial)["inbox"] = c.inbox;
        if (!c.adapter.is_null()) document["lsiAdapter"]["faults"] = c.adapter;
        auto machine = Machine::fromDocument(document);
        testsupport::writeFile(machine->directory() + "/img.bin", shortImage);
        const ProgramRun load = runByName(*machine, {"load", "-force", "-source", "img.bin", "-ssd", c.serial}, c.lsi);
        EXPECT_EQ(load.code, c.code) << load.out << load.err;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), c.status) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), c.firmware);
        const std::vector<std::string> chunks = chunksTaken(*machine, c.serial);
        ASSERT_EQ(chunks.size(), c.chunks) << load.out;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i], "chunk offset=" + std::to_string(i * 512) + " length=512");
        }
    }
}

// The state a kill leaves between the last segment and SMART ENABLE: the new firmware runs and
// SMART is off. `show` says the drive's health cannot be judged rather than calling it healthy;
// an update that finds SMART off (here a drive on its old firmware) leaves it off and says so.
TEST(UpdateTruths, SmartThatAnInterruptedUpdateLeftOffIsNeitherCalledHealthyNorSwitchedOn)
{
    const struct Road {
        const char* file;
        const char* serial;
    } roads[] = {{"app-ata.json", "QN545A000101"}, {"app-qurx.json", "QN545D000105"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.file);
        json killed = programrig::machineFile(road.file);
        programrig::driveIn(killed, road.serial)["state"] = {{"firmware", "ZKS3"}, {"smartEnabled", false}};
        auto machine = Machine::fromDocument(killed);
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, road.serial, "DeviceStatus"), kSmartOff) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, road.serial, "Firmware"), "ZKS3") << show.out;

        json offBefore = programrig::machineFile(road.file);
        programrig::driveIn(offBefore, road.serial)["state"] = {{"firmware", "ZKS2"}, {"smartEnabled", false}};
        auto updated = Machine::fromDocument(offBefore);
        const ProgramRun load = runByName(*updated, {"load", "-force", "-ssd", road.serial});
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, road.serial),
                  std::string(programrig::kUpdated) + " " + kSmartLeftOff)
            << load.out;
        EXPECT_EQ(programrig::runningFirmware(updated->document(), road.serial), "ZKS3");
        const json drive = programrig::driveOf(updated->document(), road.serial);
        EXPECT_FALSE(drive["state"].value("smartEnabled", true)) << drive.dump();
        if (sim::drives::test::toolAvailable("hdparm")) {
            bool read = false;
            EXPECT_FALSE(hdparmSmartEnabled(drive, read));
            EXPECT_TRUE(read);
        }
    }
}

// A RAID volume whose identification failed is refused as a RAID volume by the update and by the
// activation alike: the two run one chain of preconditions, and neither sends anything.
TEST(UpdateTruths, TheUpdateAndTheActivationRefuseAnUnidentifiedRaidVolumeAlike)
{
    const std::string volume = "Volume0";
    const std::string raidVolume =
        "This feature cannot run on a RAID volume. Select a specific RAID member to run this feature.";
    json document = programrig::machineFile("app-csmi.json");
    programrig::driveIn(document, volume)["faults"] = json::array({{{"opcode", "0x12"}}});
    const struct Case {
        const char* label;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the update", {"load", "-force", "-ssd", volume}},
        {"the activation", {"load", "-force", "-ssd", volume, "Slot=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, c.arguments);
        EXPECT_EQ(load.code, 11) << load.out;
        EXPECT_EQ(programrig::shownValue(load.out, volume, "FirmwareUpdateAvailable"), programrig::kNotIdentified)
            << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, volume), raidVolume) << load.out;
        for (const std::string member : {"QN545R000121", "QN545R000122"}) {
            EXPECT_EQ(programrig::runningFirmware(machine->document(), member), "ZKS2");
        }
        EXPECT_TRUE(machine->journal("drive.firmware").empty());
    }
}

// The last segment of the caller's own image timed out unrun, so the drive gave no verdict on it
// and the image names no revision of its own. Read again, the drive reports the revision it ran
// before, which the outcome says; where it could not be read, the outcome says that instead. The
// exit status keeps the low eight bits of the code.
TEST(UpdateTruths, AnUnknownOutcomeSaysWhetherTheDriveStillReportsItsOldFirmware)
{
    const std::string serial = "QN545A000101";
    const std::string image = builtImage("ZKS3_QVL050b2PB_512");
    const std::size_t segments = (image.size() + 256 * 512 - 1) / (256 * 512);
    const json lastSegmentTimesOut = {{"opcode", "0x92"}, {"after", segments - 1}, {"times", 1}, {"action", "timeout"}};
    const json identifyFails = {{"opcode", "0xEC"}, {"afterOpcode", "0x92"}};
    const struct Case {
        const char* label;
        json faults;
        int exitCode;
        const char* status;
    } cases[] = {
        {"the old revision read", json::array({lastSegmentTimesOut}), 242, kUnknownOldRevision},
        {"no revision read", json::array({lastSegmentTimesOut, identifyFails}), 1007 % 256,
         "The firmware was sent, but the drive could not be read afterwards. Restart the system and run show to see "
         "which firmware it runs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-ata.json");
        programrig::driveIn(document, serial)["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        testsupport::writeFile(machine->directory() + "/image.bin", image);
        const ProgramRun load = runByName(*machine, {"load", "-force", "-source", "image.bin", "-ssd", serial});
        EXPECT_EQ(load.code, c.exitCode) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), c.status) << load.out;
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(load.out.find(programrig::kFailedBanner), std::string::npos) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS2");
        EXPECT_EQ(chunksTaken(*machine, serial).size(), segments - 1);

        json after = machine->document();
        programrig::driveIn(after, serial).erase("faults");
        testsupport::writeFile(machine->file(), after.dump(2));
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(programrig::shownValue(show.out, serial, "Firmware"), "ZKS2") << show.out;
    }
}

// A process's file-size limit that the debug log, or the simulator's journal, grows past: the
// write fails, the run says so once on standard error and goes on to update the drive, instead
// of ending with SIGXFSZ part way through the download.
TEST(UpdateTruths, ALogOrJournalPastTheFileSizeLimitIsSaidOnceAndTheUpdateGoesOn)
{
    const std::string serial = "QN545A000101";
    // Above what the run writes to its output, the machine file and a fresh journal; below the
    // debug log of an update.
    constexpr unsigned long long limit = 300000;
    const struct Case {
        const char* label;
        bool log;
        bool journalFull;
        std::string said;
    } cases[] = {
        {"the -log file grows past the limit", true, false, "The log file could not be written: File too large"},
        {"the journal is past the limit already", false, true, "(DRAVO_SIM_JOURNAL) could not be written: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto machine = Machine::fromDocument(programrig::machineFile("app-ata.json"));
        if (c.journalFull) {
            std::string lines;
            while (lines.size() <= limit) lines += "earlier\trun\tentry\n";
            testsupport::writeFile(machine->directory() + "/journal", lines);
        }
        Launch launch;
        launch.started = programrig::Started::ByNameThroughPath;
        launch.fileSizeLimit = limit;
        std::vector<std::string> arguments = {"load", "-force", "-ssd", serial};
        if (c.log) arguments.insert(arguments.end(), {"-log", "update.log"});
        const ProgramRun load = machine->run(arguments, launch);
        EXPECT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), programrig::kUpdated) << load.out;
        EXPECT_NE(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(programrig::occurrences(load.err, c.said), 1u) << load.err;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS3");
        if (c.log) {
            EXPECT_EQ(std::filesystem::file_size(machine->directory() + "/update.log"), limit);
        }
    }
}

}  // namespace update_truths_test_file
