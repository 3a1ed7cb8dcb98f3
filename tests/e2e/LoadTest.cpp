// `load` through the built program and firmware module: eligibility, prompts, faults mid-update,
// the drive selectors and the request checks (the updates on every stack and in order are in
// LoadOrderTest.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace load_test_file {

using programrig::kFailedBanner;
using programrig::kSuccessBanner;
using programrig::Machine;
using programrig::makersDrives;
using programrig::outcomeOfTurn;
using programrig::ProgramRun;

// How a turn's refusal reads: its line in text; in JSON the description of the error document,
// which stands among the turns' other documents and text.
std::string refusalShown(const std::string& out, const std::string& format, const std::string& directory)
{
    if (format == "text") {
        const auto at = out.find("The drive could not be identified.");
        if (at == std::string::npos) return "<none>";
        const auto lineEnd = out.rfind('\n', at);
        const auto begin = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        return out.substr(begin, out.find('\n', at) - begin);
    }
    const auto start = out.find("{\n\t\"Error_Type\"");
    if (start == std::string::npos) return "<none>";
    const auto end = out.find("\n}", start);
    return programrig::jq(".Error_Description", out.substr(start, end + 2 - start), directory);
}

// Three of the twelve drives of app-twelve.json, QN545A000203, QN545A000205 and QN545A000207:
// a drive chosen among several by its serial number, and a choice that names none, need no more,
// and a run over three costs a third of one over twelve. The index just past the last drive keeps
// all twelve, whose Index 10 and 11 sort before 2.
std::unique_ptr<Machine> threeOfTwelve()
{
    nlohmann::json document = programrig::machineFile("app-twelve.json");
    const nlohmann::json disks = document["disks"];
    document["disks"] = nlohmann::json::array({disks[3], disks[5], disks[7]});
    document["description"] = "Three of the maker's SATA drives on ZKS2.";
    return Machine::fromDocument(document);
}

TEST(Load, AForeignDriveGetsItsLineAndNeverAFirmwareCommand)
{
    Machine machine("app-ata.json");
    const ProgramRun load = machine.run({"load", "-force"});
    EXPECT_EQ(load.code, 0);
    const auto foreign = load.out.find("- K2X000000005 -");
    ASSERT_NE(foreign, std::string::npos) << load.out;
    EXPECT_NE(load.out.find("No FW Update available for this drive: ", foreign), std::string::npos) << load.out;
    EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), std::vector<std::string>{"QN545A000101"});
    EXPECT_EQ(programrig::runningFirmware(machine.document(), "K2X000000005"), "K2.1");
}

TEST(Load, ThePromptDecidesEachDrive)
{
    struct Case {
        std::string input;
        bool updated;
    } cases[] = {{"y\n", true}, {"n\n", false}, {"", false}};
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.input);
        Machine machine("app-nvme.json");
        const ProgramRun load = machine.run({"load"}, c.input);
        EXPECT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_NE(load.err.find("Drive will be updated from ZKS1 to ZKS3\r\n\nProceed with the update? (Y|N): "),
                  std::string::npos)
            << load.err;
        EXPECT_NE(load.err.find("Press Enter to exit"), std::string::npos);
        EXPECT_EQ(!machine.journal("drive.firmware").empty(), c.updated);
        EXPECT_EQ(programrig::runningFirmware(machine.document(), "QN760B000102"), c.updated ? "ZKS3" : "ZKS1");
        if (!c.updated) {
            EXPECT_NE(load.out.find("Cancelled"), std::string::npos) << load.out;
        }
    });
    // The older drive form of the first argument selects by serial number too.
    {
        auto machine = threeOfTwelve();
        const ProgramRun load = machine->run({"/d:QN545A000203"}, "y\n");
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), std::vector<std::string>{"QN545A000203"});
    }
    // Silent writes nothing on standard output but still asks.
    Machine machine("app-nvme.json");
    const ProgramRun silent = machine.run({"-silent"}, "n\n");
    EXPECT_EQ(silent.code, 0);
    EXPECT_EQ(silent.out, "");
    EXPECT_NE(silent.err.find("Proceed with the update?"), std::string::npos);
}

TEST(Load, AFaultMidUpdateReportsTheDrivesCodeAndKeepsTheOldFirmware)
{
    const char* const names[] = {"app-fault-ata-chunk.json", "app-fault-ata-drop.json", "app-fault-nvme-chunk.json",
                                 "app-fault-nvme-commit.json", "app-fault-scsi-chunk.json"};
    programrig::eachCase(names, [&](const char* name) {
        SCOPED_TRACE(name);
        Machine machine(name);
        const std::string serial = makersDrives(machine.document()).front();
        const std::string old = programrig::runningFirmware(machine.document(), serial);
        const ProgramRun load = machine.run({"load", "-force"});
        EXPECT_NE(load.code, 0) << load.out;
        EXPECT_EQ(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        if (load.code == 53) {
            EXPECT_NE(load.out.find(kFailedBanner), std::string::npos) << load.out;
        }
        EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), old);
        const ProgramRun after = machine.run({"show"});
        const std::string shown = programrig::shownValue(after.out, serial, "Firmware");
        EXPECT_TRUE(shown == old || shown == "<no drive>") << shown;
    });
    // The second of two drives fails: the summary is the failure's code.
    Machine two("app-fault-second.json");
    const ProgramRun load = two.run({"load", "-force"});
    EXPECT_NE(load.code, 0) << load.out;
    EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos);
    EXPECT_NE(load.out.find(kFailedBanner), std::string::npos);
    EXPECT_EQ(programrig::runningFirmware(two.document(), "QN545A000112"), "ZKS3");
    EXPECT_EQ(programrig::runningFirmware(two.document(), "QN545A000113"), "ZKS2");
}

using programrig::kNotIdentified;
using programrig::kCurrent;
// The status code 1006 as a process exit status keeps it here: its low eight bits.
constexpr int kNotIdentifiedExit = 1006 % 256;


// The scan before a drive's own update identifies it again; when that fails, what the drive
// seems to be is the storage stack's identity (a padded revision, vendor and product run
// together), which the module took for current firmware. Faults are counted per run: each
// case's `after` lets the listing's commands pass and hits the update's identification, or (the
// counts that never end) every identification from the listing on. The storage stack's own
// requests fail too: the disk that cannot be opened to choose its transport, the NVMe disk whose
// port cannot be opened, so that no NVMe path reaches it.
TEST(Load, ADriveThatCannotBeIdentifiedBeforeItsUpdateFailsAndIsSentNothing)
{
    struct Case {
        const char* label;
        const char* machine;
        const char* serial;
        nlohmann::json fault;
        std::vector<std::string> arguments;
        const char* listed;  // what the listing offered the drive
        nlohmann::json machineFault = nullptr;
    } cases[] = {
        {"SAS: the standard INQUIRY of the identification", "scsi-firmware.json", "QN545S000031",
         {{"opcode", "0x12"}, {"subcode", 0}, {"after", 3}, {"times", 1}}, {"load", "-force"}, "ZKS3"},
        {"SAS: the INQUIRY that chooses the drive's transport", "scsi-firmware.json", "QN545S000031",
         {{"opcode", "0x12"}, {"subcode", 0}, {"after", 2}, {"times", 1}}, {"load", "-force"}, "ZKS3"},
        {"inbox NVMe: the Identify Controller of the identification", "app-nvme.json", "QN760B000102",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 20}, {"times", 1}}, {"load", "-force"}, "ZKS3"},
        {"inbox NVMe: every Identify Controller, the transport's test too", "app-nvme.json", "QN760B000102",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1000}}, {"load", "-force"}, kNotIdentified},
        // The card's components are current for the module (their configuration is not one it
        // updates), so only a component that cannot be identified reaches its update.
        {"a component of a multi-component card", "app-multi.json", "QN8MC0000141-2",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1000}},
         {"load", "-force", "-ssd", "QN8MC0000141-1"}, kNotIdentified},
        {"SAS: the disk cannot be opened to choose its transport", "scsi-firmware.json", "QN545S000031", nullptr,
         {"load", "-force"}, "ZKS3", {{"operation", "open"}, {"after", 9}, {"times", 1}, {"error", 2}}},
        {"inbox NVMe: the port cannot be opened", "app-nvme.json", "QN760B000102", nullptr, {"load", "-force"},
         "ZKS3", {{"operation", "open"}, {"after", 12}, {"times", 1}, {"error", 2}}},
        // The property query also carries the NVMe commands: only the SCSI translation answers.
        {"inbox NVMe: every storage property query from the update on", "app-nvme.json", "QN760B000102", nullptr,
         {"load", "-force"}, "ZKS3", {{"operation", "ioctl"}, {"ioctl", "0x2D1400"}, {"after", 6}, {"error", 1117}}},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults(c.machine, c.serial, c.fault, c.machineFault);
        const ProgramRun load = machine->run(c.arguments);
        EXPECT_EQ(load.code, kNotIdentifiedExit) << load.out;
        EXPECT_EQ(programrig::shownValue(load.out, c.serial, "FirmwareUpdateAvailable"), c.listed) << load.out;
        EXPECT_EQ(outcomeOfTurn(load.out, c.serial), kNotIdentified) << load.out;
        EXPECT_EQ(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        EXPECT_TRUE(machine->journal("drive.firmware").empty());
        EXPECT_TRUE(machine->journal("execution-state").empty()) << "no update was started";
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), "ZKS1");
    });
}

// A drive that could not be identified while it was listed is offered no verdict on its
// firmware, so `load` takes its turn, and the update's own identification decides.
TEST(Load, ADriveNotIdentifiedInTheListingIsListedSoAndUpdatedWhenItsUpdateIdentifiesIt)
{
    struct Case {
        const char* label;
        const char* machine;
        const char* serial;
        nlohmann::json fault;
    } cases[] = {
        {"SAS: the standard INQUIRY", "scsi-firmware.json", "QN545S000031",
         {{"opcode", "0x12"}, {"subcode", 0}, {"after", 1}, {"times", 1}}},
        {"SAS: the INQUIRY that chooses the transport", "scsi-firmware.json", "QN545S000031",
         {{"opcode", "0x12"}, {"subcode", 0}, {"after", 0}, {"times", 1}}},
        {"inbox NVMe: the Identify Controller", "app-nvme.json", "QN760B000102",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1}}},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults(c.machine, c.serial, c.fault);
        const ProgramRun show = machine->run({"show"});
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, c.serial, "FirmwareUpdateAvailable"), kNotIdentified) << show.out;
        EXPECT_EQ(show.out.find(kCurrent), std::string::npos) << show.out;

        const ProgramRun load = machine->run({"load", "-force"});
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::shownValue(load.out, c.serial, "FirmwareUpdateAvailable"), kNotIdentified) << load.out;
        EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), "ZKS3");
    });
}

// What a drive is and how it is reached rests on one answer each while the drives are found:
// the disk's own handle and number, the storage stack's description of a disk (its bus type
// and address, which pair it with its NVMe controller), the IDENTIFY through the RAID driver
// that gives a member its road, the Identify through the adapter library. One such answer that
// fails is asked again, so the drive is listed once, with its own identity, and updated.
TEST(Load, ADiscoveryAnswerThatFailsOnceIsAskedAgain)
{
    struct Case {
        const char* label;
        const char* machine;
        const char* serial;
        nlohmann::json machineFault;
        nlohmann::json driveFault = nullptr;
        bool lsi = false;
    } cases[] = {
        {"inbox AHCI: the disk's interface cannot be opened", "app-ata.json", "QN545A000101",
         {{"operation", "open"}, {"after", 0}, {"times", 1}, {"error", 2}}},
        {"SAS: the disk's number is not answered", "app-scsi.json", "QN545S000103",
         {{"operation", "ioctl"}, {"ioctl", "0x2D1080"}, {"after", 0}, {"times", 1}, {"error", 1117}}},
        {"inbox NVMe: the address, while the drives are listed", "app-nvme.json", "QN760B000102",
         {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"after", 0}, {"times", 1}, {"error", 1117}}},
        {"inbox NVMe: the address, before the drive's update", "app-nvme.json", "QN760B000102",
         {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"after", 2}, {"times", 1}, {"error", 1117}}},
        {"a card's drive: the disk's handle, before the drive's update", "app-multi.json", "QN8MC0000141X",
         {{"operation", "open"}, {"after", 28}, {"times", 1}, {"error", 2}}},
        {"a CSMI member: the IDENTIFY that chooses its road fails", "app-csmi.json", "QN545R000122", nullptr,
         {{"opcode", "0xEC"}, {"after", 0}, {"times", 1}}},
        {"a CSMI member: the IDENTIFY that chooses its road is not answered", "app-csmi.json", "QN545R000121",
         nullptr, {{"opcode", "0xEC"}, {"after", 0}, {"times", 1}, {"action", "timeout"}}},
        {"LSI NVMe: the Identify that chooses its road fails", "app-lsi.json", "QN760L000132", nullptr,
         {{"opcode", "0x06"}, {"after", 0}, {"times", 1}}, true},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults(c.machine, c.serial, c.driveFault, c.machineFault);
        const ProgramRun load = machine->run({"load", "-force"}, "", c.lsi);
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::occurrences(load.out, std::string("- ") + c.serial + " -"), 1u) << load.out;
        EXPECT_EQ(outcomeOfTurn(load.out, c.serial), "Firmware updated successfully. Please reboot the system.")
            << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), "ZKS3");
    });
}

// Unplugged after the listing: the scan before its own update no longer finds it, so that
// drive's turn sends nothing and says why (1006). When the first drive goes, the second moves up to
// the first one's index; it must not be flashed under the first drive's header, and is updated
// under its own, found by its serial number where it stands now.
TEST(Load, ADriveGoneBeforeItsUpdateFailsAndNoOtherDriveTakesItsTurn)
{
    struct Case {
        const char* label;
        const char* instance;
        std::vector<std::string> sent;
        bool refusalLast;  // the refusal is the run's last result, in the format asked for
        std::string gone;  // the drive that went, as the refusal names it
    } cases[] = {
        {"the second drive goes", "4&706E293F&0&000100", {"QN545A000114"}, true,
         "QN545A000115 at \\\\.\\PHYSICALDRIVE1"},
        {"the first drive goes", "4&706E293F&0&000000", {"QN545A000115"}, false,
         "QN545A000114 at \\\\.\\PHYSICALDRIVE0"},
    };
    const std::string formats[] = {"text", "json"};
    programrig::eachPair(cases, formats, [&](const Case& c, const std::string& format) {
        SCOPED_TRACE(std::string(c.label) + ", " + format);
        nlohmann::json document = programrig::machineFile("app-gone.json");
        document["faults"][0]["path"] = std::string("SCSI\\DISK&VEN_&PROD_ORVIK_SLDZK512G\\") + c.instance;
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = machine->run({"load", "-force", "-output", format});
        EXPECT_EQ(load.code, 1006 % 256) << load.out;
        EXPECT_EQ(refusalShown(load.out, c.refusalLast ? format : "text", machine->directory()),
                  "Error: The drive could not be identified. The listed drive " + c.gone +
                      " is not found any more.")
            << load.out;
        EXPECT_EQ(load.out.find(kSuccessBanner) != std::string::npos, !c.sent.empty()) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), c.sent);
        for (const char* serial : {"QN545A000114", "QN545A000115"}) {
            const bool sent = std::find(c.sent.begin(), c.sent.end(), serial) != c.sent.end();
            EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), sent ? "ZKS3" : "ZKS2") << serial;
        }
    });
}

// An image cut 4 KiB short never completes the length its header states, so no drive judges
// it; a corrupt one fails the drive's checksum at the last chunk. Either way the drive keeps
// its firmware and the turn ends with 53, on every stack that carries DOWNLOAD MICROCODE or
// WRITE BUFFER; the same file whole updates the drive.
TEST(Load, AnImageCutShortOrCorruptFailsWith53AndKeepsTheFirmware)
{
    const std::string whole = testsupport::readFile(std::string(VANTREL_BINARY_DIR) + "/fwimages/ZKS3_QVL050b2PB_512");
    ASSERT_GT(whole.size(), 8192u);
    std::string corrupt = whole;
    corrupt[5000] = static_cast<char>(corrupt[5000] ^ 0xFF);
    const struct Image {
        const char* what;
        std::string bytes;
        bool takes;
    } images[] = {{"whole", whole, true},
                  {"cut 4 KiB short", whole.substr(0, whole.size() - 4096), false},
                  {"corrupt checksum", corrupt, false}};
    const struct Road {
        const char* machine;
        const char* serial;
        bool lsi;
    } roads[] = {{"app-ata.json", "QN545A000101", false},  {"app-qurx.json", "QN545D000105", false},
                 {"app-csmi.json", "QN545R000121", false}, {"app-lsi.json", "QN545L000131", true},
                 {"app-scsi.json", "QN545S000103", false}};
    programrig::eachPair(roads, images, [&](const Road& road, const Image& image) {
        SCOPED_TRACE(std::string(road.machine) + ", " + image.what);
        Machine machine(road.machine);
        const std::string old = programrig::runningFirmware(machine.document(), road.serial);
        testsupport::writeFile(machine.directory() + "/image.bin", image.bytes);
        const ProgramRun load =
            machine.run({"load", "-force", "-source", "image.bin", "-ssd", road.serial}, "", road.lsi);
        EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), std::vector<std::string>{road.serial});
        EXPECT_EQ(programrig::runningFirmware(machine.document(), road.serial), image.takes ? "ZKS3" : old);
        EXPECT_EQ(programrig::driveOf(machine.document(), road.serial).value("state", nlohmann::json::object())
                      .value("pendingFirmware", ""),
                  "");
        if (image.takes) {
            EXPECT_EQ(load.code, 0) << load.out;
            EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos) << load.out;
            return;
        }
        EXPECT_EQ(load.code, 53) << load.out;
        EXPECT_NE(load.out.find("Status : Firmware update failed."), std::string::npos) << load.out;
        EXPECT_NE(load.out.find(kFailedBanner), std::string::npos) << load.out;
        const ProgramRun after = machine.run({"show"}, "", road.lsi);
        EXPECT_EQ(programrig::shownValue(after.out, road.serial, "Firmware"), old.substr(0, 4));
    });
}

// The card's components share a serial base and a dash; a drive whose serial number only
// starts with that base is not one of them.
TEST(Load, ASelectedMultiComponentDriveBringsInItsComponents)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> turns;
        std::vector<std::string> updated;
    } cases[] = {
        {{"load", "-force", "-ssd", "QN8MC0000141-1"}, {"QN8MC0000141-1", "QN8MC0000141-2"}, {}},
        {{"load", "-force", "-source", "image.bin", "-ssd", "QN8MC0000141-1"}, {"QN8MC0000141-1"}, {}},
        {{"load", "-force", "-ssd", "QN8MC0000141X"}, {"QN8MC0000141X"}, {"QN8MC0000141X"}},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.arguments[2] + " " + c.arguments.back());
        Machine machine("app-multi.json");
        testsupport::writeFile(machine.directory() + "/image.bin", std::string(4096, '\0'));
        const ProgramRun load = machine.run(c.arguments);
        EXPECT_EQ(load.code, 0) << load.out;
        std::vector<std::string> turns;
        for (const char* serial : {"QN8MC0000141-1", "QN8MC0000141-2", "QN8MC0000141X"}) {
            if (load.out.find(std::string("- ") + serial + " -") != std::string::npos) turns.push_back(serial);
        }
        EXPECT_EQ(turns, c.turns) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), c.updated);
    });
}

TEST(Load, SelectorsAndRequestChecks)
{
    static constexpr char kThree[] = "three of app-twelve.json";
    struct Case {
        const char* machine;
        std::vector<std::string> arguments;
        int code;
        std::vector<std::string> updated;
    } cases[] = {
        {kThree, {"load", "-force", "-ssd", "QN545A000205"}, 0, {"QN545A000205"}},
        {kThree, {"load", "-force", "-ssd", "qn545a000207"}, 0, {"QN545A000207"}},
        {kThree, {"load", "-force", "-ssd", "NOSUCHDRIVE"}, 7, {}},
        {"app-twelve.json", {"load", "-force", "-ssd", "12"}, 7, {}},
        {kThree, {"load", "-force", "-ssd", "1,2,3"}, 7, {}},
        {"app-nvme.json", {"load", "-force", "-ssd", "0", "Action=1"}, 6, {}},
        // A CSMI drive by its SCSI port and SAS address, most significant byte first.
        {"app-csmi.json", {"load", "-force", "-ssd", "2,5000C50012345679"}, 0, {"QN545R000122"}},
        {"app-csmi.json", {"load", "-force", "-ssd", "3,5000C50012345678"}, 7, {}},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        std::string line;
        for (const auto& word : c.arguments) line += word + " ";
        SCOPED_TRACE(std::string(c.machine) + ": " + line);
        auto machine = c.machine == std::string(kThree) ? threeOfTwelve() : std::make_unique<Machine>(c.machine);
        const ProgramRun run = machine->run(c.arguments);
        if (c.code >= 0) {
            EXPECT_EQ(run.code, c.code) << run.out;
        }
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), c.updated) << run.out;
        if (c.code == 7) {
            EXPECT_NE(run.out.find("Provided device ID is invalid. Device could not be found."), std::string::npos);
        }
        if (c.code == 6) {
            EXPECT_NE(run.out.find("Must specify slot number with activate action property."), std::string::npos);
        }
    });
}

TEST(Load, ASlotWithoutASourceActivatesOnly)
{
    Machine machine("app-nvme.json");
    const ProgramRun run = machine.run({"load", "-force", "-ssd", "0", "-log", "activate.log", "Slot=2"});
    EXPECT_TRUE(machine.journal("drive.firmware").empty()) << run.out;
    const std::string log = testsupport::readFile(machine.directory() + "/activate.log");
    EXPECT_NE(log.find("FirmwareActivate"), std::string::npos);
}

}  // namespace load_test_file
