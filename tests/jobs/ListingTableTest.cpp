// The listing's computed properties: its rows and their children, and a listing of the
// drive-controls machine, whose four drives (the maker's Gen3 SATA drive, its NVMe drive on its
// own driver marked OCP, its NVMe drive on the inbox driver and another maker's NVMe drive) each
// get what the row's child answers for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/ListingRows.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/perf_features/PerfMachine.h"

namespace listing_table_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Status;
using Drives = std::vector<std::shared_ptr<dravo::core::Device>>;

struct Row {
    const char* name;
    const char* displayName;
    const char* type;
    const char* child;
};

// In the order the listing enters them.
const Row ROWS[] = {
    {"AggregationThreshold", "Aggregation Threshold", "uint32", "NVMeFeatures"},
    {"AggregationTime", "Aggregation Time", "uint32", "NVMeFeatures"},
    {"ArbitrationBurst", "Arbitration Burst", "uint32", "NVMeFeatures"},
    {"CoalescingDisable", "Coalescing Disable", "uint32", "NVMeFeatures"},
    {"HighPriorityWeightArbitration", "High Priority Weight Arbitration", "uint32", "NVMeFeatures"},
    {"InterruptVector", "Interrupt Vector", "uint32", "NVMeFeatures"},
    {"IOCompletionQueuesRequested", "IO Completion Queues Requested", "uint32", "NVMeFeatures"},
    {"IOSubmissionQueuesRequested", "IO Submission Queues Requested", "uint32", "NVMeFeatures"},
    {"LowPriorityWeightArbitration", "Low Priority Weight Arbitration", "uint32", "NVMeFeatures"},
    {"MediumPriorityWeightArbitration", "Medium Priority Weight Arbitration", "uint32", "NVMeFeatures"},
    {"NativeMaxLBA", "Native Max LBA", "uint64", "MaxAddress"},
    {"NVMePowerState", "NVMe Power State", "uint32", "NVMeFeatures"},
    {"SMARTHealthCriticalWarningsConfiguration", "SMART Health Critical Warnings Configuration", "uint8",
     "NVMeFeatures"},
    {"FirmwareActivationNoticesConfiguration", "Firmware Activation Notices Configuration", "boolean",
     "NVMeFeatures"},
    {"NamespaceAttributeNoticesConfiguration", "Namespace Attribute Notices Configuration", "boolean",
     "NVMeFeatures"},
    {"TelemetryLogNoticesConfiguration", "Telemetry Log Notices Configuration", "boolean", "NVMeFeatures"},
    {"SMBusAddress", "SM Bus Address", "uint32", "NVMeFeatures"},
    {"TempThreshold", "Temperature Threshold", "sint32", "NVMeFeatures"},
    {"DisableThermalThrottle", "Disable Thermal Throttle", "boolean", "NVMeFeatures"},
    {"TimeLimitedErrorRecovery", "Time Limited Error Recovery", "uint32", "NVMeFeatures"},
    {"VolatileWriteCacheEnabled", "Volatile Write Cache Enabled", "boolean", "NVMeFeatures"},
    {"WriteAtomicityDisableNormal", "Write Atomicity Disable Normal", "uint32", "NVMeFeatures"},
    {"PowerGovernorMode", "Power Governor Mode", "uint32", "PowerGovernor"},
    {"LatencyTrackingEnabled", "Latency Tracking Enabled", "boolean", "LatencyTracking"},
    {"FirmwareUpdateAvailable", "Firmware Update Available", "string", "FirmwareUpdate"},
    {"EnduranceAnalyzer", "Endurance Analyzer", "string", "EnduranceAnalyzer"},
    {"DeviceStatus", "Device Status", "string", "HealthMetrics"},
    {"TCGSecurityState", "TCG Security State", "string", "SecurityInformation"},
    {"HMCStatus", "Status of Host Memory Cache", "string", "HostMemoryCache"},
};

// Rows whose job has not landed yet; the listing has every other row. A branch that adds one
// of them takes it out of here.
const std::set<std::string> NOT_YET_BUILT = {};

TEST(ListingTable, TheRowsInTheirOrderEachWithAChildOfItsOwn)
{
    std::vector<Row> built;
    for (const auto& row : ROWS) {
        if (NOT_YET_BUILT.count(row.name) == 0) built.push_back(row);
    }
    const auto rows = dravoi::listingRows();
    ASSERT_EQ(rows.size(), built.size()) << "a row came or went: NOT_YET_BUILT says which are missing";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(built[i].name);
        EXPECT_EQ(rows[i].descriptor.getName(), built[i].name);
        EXPECT_EQ(rows[i].descriptor.getDisplayName(), built[i].displayName);
        EXPECT_EQ(rows[i].descriptor.getType(), built[i].type);
        EXPECT_EQ(rows[i].descriptor.getSize(), 0u);
        EXPECT_EQ(rows[i].makeChild()->getName(), built[i].child);
    }

    // The listing's table iterates by upper-cased name, and no two rows share a child, not even
    // the NVMe feature rows.
    std::vector<Attribute> sorted;
    for (const auto& row : built) sorted.emplace_back(row.name, row.displayName, row.type);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> byUpperCase;
    for (const auto& descriptor : sorted) byUpperCase.push_back(descriptor.getName());
    const dravoi::QuarnellSSDJob listing;
    std::vector<std::string> tableOrder;
    std::set<const dravoi::Job*> children;
    for (const auto& [descriptor, child] : listing.getPropertyTable()) {
        tableOrder.push_back(descriptor.getName());
        children.insert(child.get());
    }
    EXPECT_EQ(tableOrder, byUpperCase);
    EXPECT_EQ(children.size(), built.size());
}

// What the row's child answers for the drive when asked alone, as the listing would ask it.
AttributeCollection childAnswer(const dravoi::ListingRow& row, const std::shared_ptr<dravo::core::Device>& drive)
{
    auto child = row.makeChild();
    dravoi::createJobRequest(child->request, child->getName(), dravoi::GET_PROPERTIES, "");
    dravoi::addRequestProperty(*child->request, row.descriptor);
    child->devices = {drive};
    auto output = xml::createObject();
    child->run(*output);
    return *xml::convert::toAttributeCollection(*output);
}

std::unique_ptr<xml::XmlObject> listing(const Drives& drives, const std::vector<std::string>& names = {})
{
    dravoi::QuarnellSSDJob job;
    dravoi::createJobRequest(job.request, "QuarnellSSD", dravoi::GET_PROPERTIES, "");
    for (const auto& name : names) dravoi::addRequestProperty(*job.request, Attribute(name, "", "string"));
    job.devices = drives;
    auto output = xml::createObject();
    EXPECT_EQ(job.run(*output), Status());
    return output;
}

// The four drives, each holding a NativeMaxLBA of its own that the listing must not show.
struct ListedMachine {
    ListedMachine() : scanned(perftest::perfMachine({{"nvme", {{"ocp", true}}}}))
    {
        for (const char* serial :
             {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL, perftest::INBOX_SERIAL, perftest::FOREIGN_SERIAL}) {
            drives.push_back(scanned.device(serial));
        }
        for (const auto& drive : drives) {
            if (drive) drive->setAttributeUInt64(attrs::NativeMaxLBA(), OWN_NATIVE_MAX);
        }
        if (drives[1]) drives[1]->setAttributeBoolean(attrs::OCPSupported(), true);
    }
    static constexpr std::uint64_t OWN_NATIVE_MAX = 123456789;
    perftest::ScannedMachine scanned;
    Drives drives;
};

TEST(ListingTable, AListingNamingNothingGivesEachDriveWhatItsChildrenAnswer)
{
    ListedMachine machine;
    for (const auto& drive : machine.drives) ASSERT_NE(drive, nullptr);
    const auto output = listing(machine.drives);
    ASSERT_EQ(output->objects.size(), machine.drives.size());
    const char* const kinds[] = {"ATA", "OCP NVMe", "non-OCP NVMe", "foreign NVMe"};
    for (std::size_t i = 0; i < machine.drives.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        const auto listed = xml::convert::toAttributeCollection(*output->objects[i]);
        for (const auto& row : dravoi::listingRows()) {
            SCOPED_TRACE(row.descriptor.getName());
            const AttributeCollection answer = childAnswer(row, machine.drives[i]);
            const auto expected = answer.find(row.descriptor);
            const auto got = listed->find(row.descriptor);
            ASSERT_EQ(got != listed->end(), expected != answer.end());
            if (got == listed->end()) continue;
            EXPECT_EQ(got->second.getType(), expected->second.getType());
            EXPECT_EQ(got->second.getDisplayName(), expected->second.getDisplayName());
            EXPECT_EQ(got->second.toString(), expected->second.toString());
        }
    }
}

TEST(ListingTable, WhatTheChildrenAnswerOnEachKindOfDrive)
{
    const std::string unsupported = "Device does not support this command set.";
    const std::string notHisDriver = "This feature cannot be run with the current driver.";
    const std::string foreign = "Drive is not a Quarnell SSD.";
    enum Drive { Ata, Ocp, NotOcp, Foreign };
    struct Case {
        Drive drive;
        const char* property;
        const char* type;  // "" when the property is absent
        std::string value;
    } cases[] = {
        // The native maximum of the SATA drive's 1000215216 sectors; the OCP drive refuses the
        // max address commands; the inbox driver's drive cannot be asked, which stays silent.
        {Ata, "NativeMaxLBA", "uint64", "1000215215"},
        {Ocp, "NativeMaxLBA", "string", "Max address command not supported on this drive, use namespace management instead."},
        {NotOcp, "NativeMaxLBA", "", ""},
        {Foreign, "NativeMaxLBA", "string", foreign},
        // NVMe feature fields: refused off NVMe, read on both of the maker's NVMe drives.
        {Ata, "ArbitrationBurst", "string", unsupported},
        {Ocp, "TempThreshold", "sint32", "70"},
        {Ocp, "VolatileWriteCacheEnabled", "boolean", "True"},
        {NotOcp, "IOSubmissionQueuesRequested", "uint32", "63"},
        {Foreign, "ArbitrationBurst", "string", foreign},
        {Ata, "PowerGovernorMode", "uint32", "1"},
        {NotOcp, "PowerGovernorMode", "string", unsupported},
        {Foreign, "PowerGovernorMode", "string", unsupported},
        {Ata, "LatencyTrackingEnabled", "boolean", "False"},
        {Ocp, "LatencyTrackingEnabled", "boolean", "False"},
        {NotOcp, "LatencyTrackingEnabled", "string", unsupported},
        {Foreign, "LatencyTrackingEnabled", "string", unsupported},
        {Ata, "EnduranceAnalyzer", "string", "The selected drive does not support this feature."},
        {Foreign, "EnduranceAnalyzer", "string", foreign},
        {Ata, "HMCStatus", "string", notHisDriver},
        {Ocp, "HMCStatus", "string", "Disabled in metadata."},
        {NotOcp, "HMCStatus", "string", notHisDriver},
        {Foreign, "HMCStatus", "string", notHisDriver},
        {Foreign, "TCGSecurityState", "string", foreign},
    };
    ListedMachine machine;
    for (const auto& drive : machine.drives) ASSERT_NE(drive, nullptr);
    const auto output = listing(machine.drives);
    ASSERT_EQ(output->objects.size(), machine.drives.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.drive) + " " + c.property);
        const auto listed = xml::convert::toAttributeCollection(*output->objects[c.drive]);
        const auto found = listed->find(c.property);
        ASSERT_EQ(found != listed->end(), *c.type != 0);
        if (found == listed->end()) continue;
        EXPECT_EQ(found->second.getType(), c.type);
        EXPECT_EQ(found->second.toString(), c.value);
    }
}

TEST(ListingTable, NativeMaxLBAIsTheChildsAnswerEvenWhenNamed)
{
    ListedMachine machine;
    ASSERT_NE(machine.drives[0], nullptr);
    const auto output = listing({machine.drives[0]}, {"nativemaxlba"});
    ASSERT_EQ(output->objects.size(), 1u);
    const auto listed = xml::convert::toAttributeCollection(*output->objects[0]);
    const auto found = listed->find("NativeMaxLBA");
    ASSERT_NE(found, listed->end());
    EXPECT_NE(found->second.getUInt64(), ListedMachine::OWN_NATIVE_MAX);
}

}  // namespace listing_table_test_file
