// `-ssd` in a scan that could not read some disk or controller: a position is one of that
// scan's list, which the user's own listing need not share, so `load` sends nothing for it; a
// serial number or a CSMI address still names its drive. Either way the run names what could not
// be read and ends incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace unread_selector_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;

using programrig::kIncomplete;
using programrig::kUnreadExit;

// The device list fails twice: the first two disks are not read.
const json kListFault = {{"operation", "SetupDiEnumDeviceInfo"}, {"error", 1117}, {"times", 2}};

// The foreign disk of app-csmi.json answers no device number.
const json kForeignDiskUnread = {
    {"operation", "ioctl"},
    {"ioctl", "0x2D1080"},
    {"path", "\\\\?\\scsi#disk&ven_&prod_kestrel_k2_ssd_2#4&81b405f2&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"},
    {"error", 1117}};

std::unique_ptr<Machine> faulted(const std::string& name, const json& fault)
{
    json document = programrig::machineFile(name);
    document["faults"] = json::array({fault});
    return Machine::fromDocument(document);
}

// The errors a listing gives for what its scan could not read, one line each.
std::vector<std::string> unreadErrors(const std::string& listing)
{
    std::vector<std::string> errors;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error: ", 0) == 0) errors.push_back(line);
    }
    return errors;
}

// The serial number of the drive that a listing shows at that Index.
std::string atIndex(const std::string& listing, const json& machine, const std::string& index)
{
    for (const auto& serial : programrig::makersDrives(machine)) {
        if (programrig::shownValue(listing, serial, "Index") == index) return serial;
    }
    return {};
}

// A card's component brings its card's other components into the same run.
bool sameCard(const std::string& named, const std::string& serial)
{
    const auto dash = named.find('-');
    return serial == named || (dash != std::string::npos && serial.rfind(named.substr(0, dash + 1), 0) == 0);
}

TEST(UnreadSelector, APositionInAnIncompleteListFlashesNoOtherDriveThanTheUsersListingShowedThere)
{
    for (const char* name : {"app-twelve.json", "app-multi.json"}) {
        SCOPED_TRACE(name);
        Machine plain(name);
        const std::string named = atIndex(runByName(plain, {"show"}).out, plain.document(), "0");
        ASSERT_FALSE(named.empty());

        auto machine = faulted(name, kListFault);
        const json before = machine->document();
        const ProgramRun show = runByName(*machine, {"show"});
        const std::vector<std::string> unread = unreadErrors(show.out);
        ASSERT_FALSE(unread.empty()) << show.out;

        const ProgramRun load = runByName(*machine, {"load", "-force", "-ssd", "0"});
        const auto sent = programrig::drivesSentFirmware(machine->journal());
        for (const auto& serial : sent) EXPECT_TRUE(sameCard(named, serial)) << serial << " flashed\n" << load.out;
        for (const auto& serial : programrig::makersDrives(before)) {
            if (std::find(sent.begin(), sent.end(), serial) == sent.end()) {
                EXPECT_EQ(programrig::runningFirmware(machine->document(), serial),
                          programrig::runningFirmware(before, serial))
                    << serial;
            }
        }
        // Nothing sent: the run names what it could not read and ends incomplete.
        if (sent.empty()) {
            EXPECT_EQ(load.code, kUnreadExit) << load.out;
            for (const auto& error : unread) EXPECT_EQ(occurrences(load.out, error + "\n"), 1u) << error << load.out;
            EXPECT_EQ(load.out.find("Updating firmware..."), std::string::npos) << load.out;
        }
    }
}

TEST(UnreadSelector, ADriveNamedByItsSerialOrCsmiAddressIsUpdatedAndTheRunNamesWhatWasNotRead)
{
    const struct Case {
        const char* label;
        const char* machine;
        json fault;
        std::vector<std::string> arguments;
        std::string flashed;  // "" for a listing
    } cases[] = {
        {"load by serial number", "app-twelve.json", kListFault, {"load", "-force", "-ssd", "QN545A000203"},
         "QN545A000203"},
        {"load by CSMI address", "app-csmi.json", kForeignDiskUnread, {"load", "-force", "-ssd", "2,5000C50012345679"},
         "QN545R000122"},
        {"show by serial number", "app-twelve.json", kListFault, {"show", "-ssd", "QN545A000203"}, ""},
        {"show by position", "app-twelve.json", kListFault, {"show", "-ssd", "0"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto machine = faulted(c.machine, c.fault);
        const json before = machine->document();
        const std::vector<std::string> unread = unreadErrors(runByName(*machine, {"show"}).out);
        ASSERT_FALSE(unread.empty());

        const ProgramRun run = runByName(*machine, c.arguments);
        EXPECT_EQ(run.code, kUnreadExit) << run.out;
        for (const auto& error : unread) EXPECT_EQ(occurrences(run.out, error + "\n"), 1u) << error << run.out;

        const auto sent = programrig::drivesSentFirmware(machine->journal());
        if (c.flashed.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_EQ(sent, std::vector<std::string>{c.flashed});
        EXPECT_EQ(programrig::outcomeOfTurn(run.out, c.flashed), programrig::kUpdated) << run.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.flashed), "ZKS3");
        // The unread devices stand before the drive's turn and the run's status after it.
        EXPECT_LT(run.out.find(unread.front()), run.out.find("- " + c.flashed + " -")) << run.out;
        EXPECT_GT(run.out.rfind(kIncomplete), run.out.rfind("- " + c.flashed + " -")) << run.out;
        for (const auto& serial : programrig::makersDrives(before)) {
            if (serial != c.flashed) {
                EXPECT_EQ(programrig::runningFirmware(machine->document(), serial),
                          programrig::runningFirmware(before, serial))
                    << serial;
            }
        }
    }
}

}  // namespace unread_selector_test_file
