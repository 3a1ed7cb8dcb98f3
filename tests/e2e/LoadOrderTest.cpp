// `load -force` through the built program and firmware module: the updates on every stack, and
// the order of twelve drives. The heaviest cases of `load`, kept apart so that their file is a
// CTest test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace load_order_test_file {

using programrig::kSuccessBanner;
using programrig::Machine;
using programrig::makersDrives;
using programrig::ProgramRun;

std::vector<std::string> sorted(std::vector<std::string> serials)
{
    std::sort(serials.begin(), serials.end());
    return serials;
}

TEST(Load, ForcedUpdatesEveryEligibleDriveOnEveryStackAndLeavesTheRestAlone)
{
    struct Case {
        const char* name;
        bool lsi;
        bool again;  // also run once more when current (the eligibility is not the stack's)
    } cases[] = {{"app-ata.json", false, true},      {"app-nvme.json", false, true},
                 {"app-scsi.json", false, true},     {"app-miniport.json", false, true},
                 {"app-qurx.json", false, false},    {"app-csmi.json", false, false},
                 {"app-lsi.json", true, false}};
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.name);
        Machine machine(c.name);
        const auto serials = makersDrives(machine.document());
        ASSERT_FALSE(serials.empty());
        const ProgramRun before = machine.run({"show"}, "", c.lsi);
        for (const auto& serial : serials)
            EXPECT_EQ(programrig::shownValue(before.out, serial, "FirmwareUpdateAvailable"), "ZKS3") << before.out;

        const ProgramRun load = machine.run({"load", "-force"}, "", c.lsi);
        EXPECT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(load.err.find("Press Enter to exit"), std::string::npos) << "forced runs do not wait";
        // The order is the Index text order, which the twelve-drive machine shows.
        EXPECT_EQ(sorted(programrig::drivesSentFirmware(machine.journal())), sorted(serials));

        const ProgramRun after = machine.run({"show"}, "", c.lsi);
        for (const auto& serial : serials) {
            EXPECT_EQ(programrig::shownValue(after.out, serial, "Firmware"), "ZKS3") << serial;
            EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), "ZKS3") << serial;
        }
        if (!c.again) return;
        // Now current: nothing is offered and nothing is sent.
        const std::size_t chunks = machine.journal("drive.firmware").size();
        const ProgramRun again = machine.run({"load", "-force"}, "", c.lsi);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("No FW Update available for this drive: The selected drive contains current firmware"),
                  std::string::npos)
            << again.out;
        EXPECT_EQ(machine.journal("drive.firmware").size(), chunks);
    });
}

TEST(Load, TwelveDrivesAreUpdatedInTheTextOrderOfTheirIndex)
{
    Machine machine("app-twelve.json");
    const ProgramRun listing = machine.run({"show"});
    std::map<std::string, std::string> byIndexText;
    for (const auto& serial : makersDrives(machine.document()))
        byIndexText[programrig::shownValue(listing.out, serial, "Index")] = serial;
    ASSERT_EQ(byIndexText.size(), 12u);
    std::vector<std::string> expected;
    for (const auto& [index, serial] : byIndexText) expected.push_back(serial);

    const ProgramRun load = machine.run({"load", "-force"});
    EXPECT_EQ(load.code, 0) << load.out;
    EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), expected);
    // The close item is disabled once before the first drive and restored after the last.
    std::vector<std::string> closeItem;
    for (const auto& line : machine.journal("console.close-item")) closeItem.push_back(line.detail);
    EXPECT_EQ(closeItem, (std::vector<std::string>{"disabled", "enabled"}));
}

}  // namespace load_order_test_file
