// SCT feature control and data tables on drives found by discovery as the updater configures
// it: the maker's Gen3 SATA drive answers, a foreign one is refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/sct/DataTable.h"
#include "dravo/features/sct/FeatureControl.h"
#include "tests/features/AtaRig.h"
#include "tests/features/SctRig.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace sct_end_to_end_test_file {

using dravo::core::Status;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

// The foreign drive has the same SCT features and tables as the maker's and differs only in model,
// serial number and firmware. A refusal must therefore come from identification, not from a
// missing capability.
json twoDriveMachine()
{
    json doc = featuretest::ataMachine(featuretest::sctDrive());
    json foreign = featuretest::sctDrive({{"model", "KESTREL K2 SSD 240GB"}, {"serial", "K2X000000005"}, {"firmware", "K2.1"}});
    doc["disks"].push_back({{"controller", "sata0"}, {"stack", "ahci"}, {"drive", foreign}});
    return doc;
}

// Gives nullptr when discovery found no such drive, so callers assert on the result before using
// it.
std::shared_ptr<dravo::core::Device> bySerial(const dravo::core::DeviceManager& manager, const std::string& serial)
{
    for (const auto& device : manager.devices)
        if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
    return nullptr;
}

// Disks are named by position in the machine document: "disk0" is the maker's drive, "disk1" the
// foreign one.
std::size_t sctCommandsTo(const sim::Machine& machine, const std::string& disk)
{
    std::size_t n = 0;
    for (const auto& entry : machine.journal()) n += entry.action == "sct" && entry.target == disk;
    return n;
}

TEST(SctEndToEnd, MakersGen3DriveAnswersForeignDriveIsRefused)
{
    ::testsupport::InstalledMachine machine(twoDriveMachine());
    dravo::core::DeviceManager manager;
    // The configuration has to be in place before the scan, since the scan is what creates and
    // identifies the devices used below.
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();

    const auto gen3 = bySerial(manager, "QN545T000001");
    ASSERT_NE(gen3, nullptr);
    EXPECT_TRUE(gen3->getAttributeBoolean(attrs::QuarnellGen3SATA())) << "product identification";
    dravo::features::sct::feature_control::FeatureControl set(gen3, 0xD804);
    ASSERT_EQ(set.setValue(1), Status());
    std::uint16_t state = 0;
    // A second object does the reading, so the 1 has to come from the drive and not from state
    // kept by the setter. The profile starts this code at 0.
    dravo::features::sct::feature_control::FeatureControl read(gen3, 0xD804);
    ASSERT_EQ(read.readValue(state), Status());
    EXPECT_EQ(state, 1);
    dravo::features::sct::data_table::DataTable table(gen3);
    table.setTableId(0xC005);
    ASSERT_EQ(table.readDataTable(), Status());
    std::vector<std::uint8_t> expected = featuretest::latencyTable(5);
    // The table is 480 bytes long but travels as a whole 512-byte sector, so the expected bytes
    // are padded with zeros.
    expected.resize(512, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(table.sct.data.data(), table.sct.data.data() + table.sct.data.size()), expected);

    const auto foreign = bySerial(manager, "K2X000000005");
    ASSERT_NE(foreign, nullptr);
    // Forgets the commands sent to the maker's drive and during the scan, so the counts below
    // cover only the refused calls.
    machine->clearJournal();
    dravo::features::sct::data_table::DataTable foreignTable(foreign);
    foreignTable.setTableId(0xC005);
    EXPECT_EQ(foreignTable.readDataTable(), dravo::features::statuses::notQuarnellSsd());
    // The two features refuse with different statuses because feature control checks for a Gen3
    // SATA drive before it looks at the maker, while the data table reports the maker.
    EXPECT_EQ(dravo::features::sct::feature_control::FeatureControl(foreign, 0xD804).setValue(1),
              dravo::features::statuses::featureNotSupportedByDrive());
    EXPECT_EQ(sctCommandsTo(*machine, "disk1"), 0u);
    EXPECT_TRUE(machine->journal().empty() || sctCommandsTo(*machine, "disk0") == 0);
}

}  // namespace sct_end_to_end_test_file
