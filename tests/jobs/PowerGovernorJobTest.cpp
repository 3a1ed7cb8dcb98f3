// The power governor job on the drive-controls machine: the maker's Gen3 SATA drive (mode 1,
// burst 4500 mW, average 3200 mW), its NVMe drive on its own driver (mode 0, "Pasquor") and
// another maker's NVMe drive, which has no power governor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/PowerGovernorJob.h"
#include "tests/features/SctRig.h"
#include "tests/jobs/ControlJobsRig.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/perf_features/PerfRigs.h"

namespace power_governor_job_test_file {

namespace dravoi = dravo::interfaces::dravoi;
namespace pgattrs = dravo::features::power_governor::attributes;
using controljobs::Found;
using dravo::core::Attribute;
using dravo::core::Status;
using Strings = std::vector<std::string>;

const char* const MODE = "Power Governor Mode";
const char* const BURST = "Power Governor Burst Power";
const char* const AVERAGE = "Power Governor Average Power";

// The modes the SATA drive was set to, in order (SCT feature control D001h writes).
std::vector<unsigned> sataModesSet(const sim::Machine& machine)
{
    std::vector<unsigned> modes;
    for (const auto& record : featuretest::sctRecords(machine)) {
        // The emptiness test comes first so that word() is not asked for words of a record that
        // carries no key sector. Words 0 to 2 must all match before word 3 is taken as the mode,
        // so other SCT traffic on the machine does not enter the list.
        if (!record.keySector.empty() && record.word(0) == 0x0004 && record.word(1) == 0x0001 &&
            record.word(2) == 0xD001) {
            modes.push_back(record.word(3));
        }
    }
    return modes;
}

// The NVMe counterpart of sataModesSet: it filters the Set Features calls by feature C6h and takes
// the whole of dword 11, so a stray high bit would also show up as a wrong mode.
std::vector<unsigned> nvmeModesSet(const sim::Machine& machine)
{
    std::vector<unsigned> modes;
    for (const auto& call : perftest::adminCalls(machine, perftest::SET_FEATURES)) {
        if (call.featureId() == 0xC6) modes.push_back(call.dword11);
    }
    return modes;
}

// Unnamed properties are listed only where the drive has them: the SATA drive gives three rows,
// the NVMe drive just its mode. Named ones are matched without regard to case, and burst power
// asked of the NVMe drive gives a "not supported" row and status 10/34. A drive that cannot be
// read or throws gives a string row holding the message, while the job goes on to the next drive
// and still ends with Status().
TEST(PowerGovernorJob, GetPropertiesByDriveAndByName)
{
    const Status unsupported(10, 34, "");
    struct Case {
        const char* name;
        Strings names;
        std::vector<std::string> serials;  // "" is a drive whose commands throw
        std::vector<Found> expected;
        Status result;
    } cases[] = {
        {"nothing named: ATA, then NVMe",
         {},
         {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL},
         {{"PowerGovernorAveragePower", AVERAGE, "uint16", "3200", "milliwatts"},
          {"PowerGovernorBurstPower", BURST, "uint16", "4500", "milliwatts"},
          {"PowerGovernorMode", MODE, "uint32", "1", "Typical"},
          {"PowerGovernorMode", MODE, "uint32", "0", "25W"}},
         Status()},
        {"burst power on NVMe, in lower case",
         {"powergovernorburstpower"},
         {perftest::QUARNVM_SERIAL},
         {{"PowerGovernorBurstPower", BURST, "string", "Feature is not supported.", ""}},
         unsupported},
        {"average power alone", {"PowerGovernorAveragePower"}, {perftest::SATA_SERIAL},
         {{"PowerGovernorAveragePower", AVERAGE, "uint16", "3200", "milliwatts"}}, Status()},
        {"only names it does not have", {"Temperature", "HMCStatus"}, {perftest::SATA_SERIAL}, {}, Status()},
        {"a mode that cannot be read, then a drive that answers",
         {},
         {perftest::FOREIGN_SERIAL, perftest::QUARNVM_SERIAL},
         {{"PowerGovernorMode", MODE, "string", "Device does not support this command set.", ""},
          {"PowerGovernorMode", MODE, "uint32", "0", "25W"}},
         Status()},
        {"a drive that throws, then one that answers",
         {},
         {"", perftest::QUARNVM_SERIAL},
         {{"PowerGovernorMode", MODE, "string", dravo::core::statuses::outOfBounds().message, ""},
          {"PowerGovernorMode", MODE, "uint32", "0", "25W"}},
         Status()},
    };
    // One scanned machine serves all the cases because they only read properties; the drive list
    // and the job are new for each case.
    perftest::ScannedMachine scanned(perftest::perfMachine());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controljobs::Drives drives;
        for (const auto& serial : c.serials) {
            // A serial that the scan did not find would give a null drive, so the assertion below
            // ends the test before the job is handed one.
            drives.push_back(serial.empty() ? std::make_shared<controljobs::ThrowingDrive>("T1")
                                            : scanned.device(serial));
            ASSERT_NE(drives.back(), nullptr);
        }
        dravoi::PowerGovernorJob job;
        const auto answer = controljobs::getProperties(job, drives, c.names);
        EXPECT_EQ(answer.result, c.result) << answer.result.toString();
        // The status kept in the job must agree with the one returned in the answer.
        EXPECT_EQ(job.getStatus(), c.result);
        EXPECT_EQ(controljobs::found(*answer.output), c.expected);
    }
}

// The order of work shows in the two mode lists. In the last case the SATA drive takes mode 0, its
// first member fails with 0/35, and the NVMe drive behind it is not reached, hence {0} and {}. The
// mode already set on the SATA drive is not rolled back.
TEST(PowerGovernorJob, SetPropertySetsTheDriveThenItsMembersUntilOneFails)
{
    // The cases copy this attribute with a new value; the first two build their own to vary the
    // spelling of the name and the type.
    const Attribute mode = pgattrs::PowerGovernorMode();
    struct Case {
        const char* name;
        Attribute property;
        std::string drive;
        Strings members;
        Status expected;
        std::vector<unsigned> sataModes, nvmeModes;
    } cases[] = {
        {"one drive, name in lower case", Attribute(Attribute("powergovernormode", "", "uint32"), 2u),
         perftest::SATA_SERIAL, {}, Status(), {2}, {}},
        {"typed uint8", Attribute(Attribute("PowerGovernorMode", MODE, "uint8"), 2u), perftest::SATA_SERIAL, {},
         Status(10, 36, ""), {}, {}},
        {"mode 3", Attribute(mode, 3u), perftest::SATA_SERIAL, {perftest::QUARNVM_SERIAL}, Status(10, 18, ""), {}, {}},
        {"the drive, then its member", Attribute(mode, 2u), perftest::QUARNVM_SERIAL, {perftest::SATA_SERIAL},
         Status(), {2}, {2}},
        {"a failing member stops the rest", Attribute(mode, 0u), perftest::SATA_SERIAL,
         {perftest::FOREIGN_SERIAL, perftest::QUARNVM_SERIAL}, Status(0, 35, ""), {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh machine, since adding members and setting modes both change its
        // state.
        perftest::ScannedMachine scanned(perftest::perfMachine());
        auto drive = scanned.device(c.drive);
        ASSERT_NE(drive, nullptr);
        for (const auto& member : c.members) drive->addMemberDevice(*scanned.device(member));
        // Clearing comes after the scan and the member setup, so what the journal holds below was
        // caused by the job alone.
        scanned.machine->clearJournal();
        dravoi::PowerGovernorJob job;
        const auto answer = controljobs::run(job, dravoi::SET_PROPERTY, {drive}, {c.property});
        EXPECT_EQ(answer.result, c.expected) << answer.result.toString();
        EXPECT_EQ(sataModesSet(*scanned.machine), c.sataModes);
        EXPECT_EQ(nvmeModesSet(*scanned.machine), c.nvmeModes);
        // Where no mode is expected on either drive, the check is stricter: a wrong type (uint8)
        // or value (3) has to be refused before a single command is sent, not merely before the
        // mode is written.
        if (c.sataModes.empty() && c.nvmeModes.empty()) {
            EXPECT_TRUE(scanned.machine->journal().empty());
        }
    }
}

}  // namespace power_governor_job_test_file
