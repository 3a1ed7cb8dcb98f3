// ATA SMART against the simulated SATA drive: the commands on either path, the records and their
// verdicts, the failure paths and the timed-workload reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/smart/AtaSMART.h"
#include "dravo/features/smart/SMART.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/win/storage.h"
#include "tests/features/AtaRig.h"
#include "tests/health/SmartLookup.h"
#include "tests/support/DeviceDoubles.h"

namespace ata_smart_test_file {

using dravo::core::Status;
using dravo::features::smart::AtaSMART;
using dravo::features::smart::SmartAttributeList;
using featuretest::AtaRig;
using nlohmann::json;
namespace coreattrs = dravo::core::attributes;
namespace sa = dravo::features::smart::attributes;
namespace products = dravo::features::product_identifiers::products;

json attribute(int id, int flags, int current, int threshold, std::uint64_t raw)
{
    return {{"id", id}, {"flags", flags}, {"current", current}, {"threshold", threshold}, {"raw", raw}};
}

json driveWith(const json& attributes, const json& extra = json::object())
{
    json drive = featuretest::ataDrive(1000215216, {{"health", {{"smartAttributes", attributes}}}});
    drive.merge_patch(extra);
    return drive;
}

// The rig's device with SMART on, as identification leaves a drive whose word 85 says so.
struct Rig : AtaRig {
    explicit Rig(const json& drive) : AtaRig(featuretest::ataMachine(drive))
    {
        device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
    }
};

std::vector<std::uint8_t> commandsOf(const std::vector<featuretest::AtaRequest>& sent)
{
    std::vector<std::uint8_t> out;
    for (const auto& r : sent)
        if (r.command != 0xE5) out.push_back(r.command == 0xB0 ? r.features : r.command);
    return out;
}

std::string text(const dravo::features::smart::SmartAttributeRecord& r, const dravo::core::Attribute& d)
{
    return r.attributes.getString(d);
}

TEST(AtaSmart, OverAtaPassThroughADmaProbeComesFirst)
{
    Rig rig(driveWith(json::array({attribute(5, 0x33, 100, 10, 0)})));
    AtaSMART smart(rig.device);
    ASSERT_EQ(smart.readSmart(), Status());
    EXPECT_EQ(commandsOf(rig.sent()), (std::vector<std::uint8_t>{0xC8, 0xD0, 0xD1}));
    for (const auto& r : rig.sent()) {
        if (r.command == 0xB0) {
            EXPECT_EQ(r.lbaMid, 0x4F);
            EXPECT_EQ(r.lbaHigh, 0xC2);
        }
    }
    EXPECT_EQ(smart.getSmartPayloads().size(), 2u);
}

TEST(AtaSmart, OverTheSmartPathTheSmartCommandsAlone)
{
    json drive = driveWith(json::array({attribute(5, 0x33, 100, 10, 3)}));
    json document = featuretest::ataMachine(drive);
    document["disks"][0]["stack"] = "smart";
    testsupport::InstalledMachine machine(document);
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeBoolean(coreattrs::Quarnell(), true);
    device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
    auto connection = std::make_shared<dravo::connections::path::Connection>("\\\\.\\PHYSICALDRIVE0");
    connection->open();
    auto path = std::make_shared<dravo::command_paths::smart::msft::CommandPath>(connection);
    device->addCommandPath(path);
    device->setCommandSet("SMART", path->getName());

    dravo::features::smart::SMART smart(device);
    ASSERT_EQ(smart.readSmart(), Status());
    const auto received = sim::inbox::ioctls(*machine, SMART_RCV_DRIVE_DATA);
    ASSERT_EQ(received.size(), 2u);
    // SENDCMDINPARAMS: the buffer size, then the register block with Features first.
    EXPECT_EQ(received[0].input[4], 0xD0);
    EXPECT_EQ(received[1].input[4], 0xD1);
    EXPECT_TRUE(featuretest::ataRequests(*machine).empty());
    const SmartAttributeList list = smart.getSmartAttributes();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->attributes.getUInt64(sa::Raw()), 3u);
}

TEST(AtaSmart, RecordsCarryTheSectorsValuesAndVerdicts)
{
    Rig rig(driveWith(json::array({
        attribute(0x05, 0x0033, 100, 100, 0x0000BBCCDDEEFFull),  // pre-failure at its threshold
        attribute(0x0C, 0x0033, 101, 100, 1),                    // pre-failure above it
        attribute(0xB8, 0x0032, 1, 50, 2),                       // B8 is judged without the flag
        attribute(0xC7, 0x0032, 1, 50, 3),                       // an advisory attribute is not
        attribute(0x09, 0x0032, 100, 0, 0x0000123456789Aull),
    })));
    AtaSMART smart(rig.device);
    ASSERT_EQ(smart.readSmart(), Status());
    const SmartAttributeList list = smart.getSmartAttributes();
    ASSERT_EQ(list.size(), 5u);
    const char* ids[] = {"05", "0C", "B8", "C7", "09"};
    const char* verdicts[] = {"Fail", "Pass", "Fail", "Pass", "Pass"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(list[i]->name, ids[i]);
        EXPECT_EQ(text(*list[i], sa::ID()), ids[i]);
        EXPECT_EQ(text(*list[i], sa::Action()), verdicts[i]);
    }
    const auto& first = *list[0];
    EXPECT_EQ(text(first, sa::Description()), "Re-allocated Sector Count");
    EXPECT_EQ(first.attributes.getUInt64(sa::Raw()), 0x0000BBCCDDEEFFull);
    EXPECT_EQ(first.attributes.getUInt32(sa::Normalized()), 100u);
    EXPECT_EQ(first.attributes.getUInt32(sa::Threshold()), 100u);
    EXPECT_EQ(first.attributes.getUInt32(dravo::core::Attribute("Status", "", "")), 0x33u);
    EXPECT_EQ(first.attributes.getUInt32(dravo::core::Attribute("Worst", "", "")), 100u);
    EXPECT_EQ(list[4]->attributes.getUInt64(sa::Raw()), 0x0000123456789Aull);
}

TEST(AtaSmart, AFullTableTheVolkettRuleAndLsiPowerOnHours)
{
    json table = json::array();
    for (int i = 0; i < 27; ++i) table.push_back(attribute(0x10 + i, 0x32, 100, 0, i));
    for (int id : {0xE2, 0xE3}) table.push_back(attribute(id, 0x32, 100, 0, 1));
    table.push_back(attribute(0xE4, 0x32, 100, 0, 1));
    table[0] = attribute(0x09, 0x32, 100, 0, 0x00AB12345678ull);
    struct Case {
        const char* name;
        std::string product;
        bool lsi;
        std::size_t records;
        std::uint64_t powerOnHours;
    } cases[] = {
        {"all thirty", "Gorvaine", false, 30, 0x00AB12345678ull},
        {"Volkett SLC drops the timed workload", products::VolkettSLC, false, 27, 0x00AB12345678ull},
        {"the rule is case-sensitive", "volkett", false, 30, 0x00AB12345678ull},
        {"behind LSI 09 keeps 32 bits", "Gorvaine", true, 30, 0x12345678ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(driveWith(table));
        rig.device->setAttributeString(coreattrs::Product(), c.product);
        rig.device->setAttributeBoolean(coreattrs::LSI(), c.lsi);
        AtaSMART smart(rig.device);
        ASSERT_EQ(smart.readSmart(), Status());
        const SmartAttributeList list = smart.getSmartAttributes();
        EXPECT_EQ(list.size(), c.records);
        EXPECT_EQ(list.front()->attributes.getUInt64(sa::Raw()), c.powerOnHours);
        EXPECT_EQ(smart.getSmartAttribute("E4") != nullptr, c.records == 30);
    }
}

// One identifier looked up gives the record the whole list holds first under it, field for
// field: with an identifier twice in the table, with the identifiers a product drops, and with
// one the table lacks.
TEST(AtaSmart, ALookupGivesTheListsFirstRecordOfThatIdentifier)
{
    json table = json::array({attribute(0x05, 0x33, 90, 10, 7), attribute(0xC2, 0x22, 40, 0, 0x1234),
                              attribute(0x05, 0x33, 80, 10, 8), attribute(0xE2, 0x32, 100, 0, 5),
                              attribute(0x09, 0x32, 100, 0, 0x00AB12345678ull)});
    for (const std::string& product : {std::string("Gorvaine"), std::string(products::VolkettSLC)}) {
        for (const bool lsi : {false, true}) {
            SCOPED_TRACE(product + (lsi ? " behind LSI" : ""));
            Rig rig(driveWith(table));
            rig.device->setAttributeString(coreattrs::Product(), product);
            rig.device->setAttributeBoolean(coreattrs::LSI(), lsi);
            AtaSMART smart(rig.device);
            ASSERT_EQ(smart.readSmart(), Status());
            smart_lookup::expectLookupsMatchTheList(smart, {"05", "C2", "E2", "09", "0A"});
        }
    }
}

TEST(AtaSmart, PreconditionsStopBeforeAnyCommand)
{
    struct Case {
        const char* name;
        bool smartEnabled, raid;
        std::string errorText;
        Status expected;
    } cases[] = {
        {"SMART off", false, false, "", Status(10, 60, "")},
        {"RAID volume", true, true, "", Status(10, 11, "")},
        {"failed self-check", true, false, "FAILED", Status(10, 2, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(driveWith(json::array({attribute(5, 0x33, 100, 10, 0)})));
        rig.device->setAttributeBoolean(coreattrs::SMARTEnabled(), c.smartEnabled);
        rig.device->setAttributeBoolean(coreattrs::RAID(), c.raid);
        rig.device->setAttributeString(coreattrs::ErrorString(), c.errorText);
        AtaSMART smart(rig.device);
        EXPECT_EQ(smart.readSmart(), c.expected);
        EXPECT_EQ(smart.resetTimedWorkloadAttributes(), c.expected);
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_TRUE(smart.getSmartAttributes().empty());
        EXPECT_TRUE(smart.getSmartPayloads().empty());
    }
}

TEST(AtaSmart, FailedThresholdsReadForgetsTheOldThresholds)
{
    json drive = driveWith(json::array({attribute(5, 0x33, 100, 10, 0)}),
                           {{"faults", json::array({{{"opcode", 0xB0}, {"subcode", 0xD1}, {"after", 1}}})}});
    Rig rig(drive);
    AtaSMART smart(rig.device);
    ASSERT_EQ(smart.readSmart(), Status());
    ASSERT_EQ(smart.getSmartAttributes().size(), 1u);
    EXPECT_NE(smart.readSmart(), Status());
    EXPECT_TRUE(smart.getSmartAttributes().empty());
    EXPECT_EQ(smart.getSmartAttribute("05"), nullptr);
    const auto payloads = smart.getSmartPayloads();
    EXPECT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads.count("SMART_Attributes"), 1u);
}

TEST(AtaSmart, ASectorTooShortForTheTableGivesNoRecords)
{
    using dravo::testsupport::ScriptedCommandPath;
    auto path = std::make_shared<ScriptedCommandPath>("ata");
    auto device = std::make_shared<dravo::core::Device>();
    device->addCommandPath(path);
    device->setCommandSet("ATA", path->getName());
    device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
    dravo::core::CommandResult probe, data, thresholds;
    data.outputPayload = dravo::core::Payload(300);
    data.outputPayload.data()[2] = 0x05;
    thresholds.outputPayload = dravo::core::Payload(512);
    for (auto* r : {&probe, &data, &thresholds}) path->script->results.push_back(*r);
    AtaSMART smart(device);
    ASSERT_EQ(smart.readSmart(), Status());
    EXPECT_TRUE(smart.getSmartAttributes().empty());
    EXPECT_EQ(smart.getSmartAttribute("05"), nullptr);
}

TEST(AtaSmart, ResetRestartsTheTimedWorkloadAndLeavesTheDriveInStandby)
{
    Rig rig(driveWith(json::array({attribute(0xE2, 0x32, 100, 0, 4096), attribute(0xE3, 0x32, 100, 0, 30),
                                   attribute(0xE4, 0x32, 100, 0, 600)})));
    AtaSMART smart(rig.device);
    ASSERT_EQ(smart.resetTimedWorkloadAttributes(), Status());
    const auto sent = rig.sent();
    std::vector<featuretest::AtaRequest> commands;
    for (const auto& r : sent)
        if (r.command != 0xE5) commands.push_back(r);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, 0xB0);
    EXPECT_EQ(commands[0].features, 0xD4);
    EXPECT_EQ(commands[0].lbaLow, 0x40);
    EXPECT_EQ(commands[0].device & 0x40, 0x40);
    EXPECT_EQ(commands[1].command, 0xE0);

    // CHECK POWER MODE: a Count of 00h is standby.
    const auto power = rig.device->sendCommand(dravo::commands::ata::CheckPowerMode());
    const auto* registers = dynamic_cast<const dravo::protocol_results::ata::ProtocolResult*>(power.protocolResult.get());
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(registers->currentTaskFile.sectorCount, 0x00);

    ASSERT_EQ(smart.readSmart(), Status());
    EXPECT_EQ(smart.getSmartAttribute("E2")->attributes.getUInt64(sa::Raw()), 0xFFFFu);
    EXPECT_EQ(smart.getSmartAttribute("E3")->attributes.getUInt64(sa::Raw()), 0xFFFFu);
    EXPECT_EQ(smart.getSmartAttribute("E4")->attributes.getUInt64(sa::Raw()), 0u);
}

}  // namespace ata_smart_test_file
