// Which transport a disk keeps, by bus type and by what its driver answers, and what the drive
// saw while the candidates proved themselves.
#include <gtest/gtest.h>

#include <optional>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "tests/disk_finder/FinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace command_path_detection_test_file {

using namespace findertest;
namespace attributes = dravo::core::attributes;
using dravo::device_finders::disk_drives::DeviceFinder;

// Unanswered: no transport answered, so the drive is identified as not identified.
enum class Identifier { None, Ata, Scsi, Unanswered };

Identifier identifierOf(const dravo::core::Device& device)
{
    const auto& ids = device.getProtocolIdentifiers();
    if (ids.empty()) return Identifier::None;
    if (dynamic_cast<dravo::protocol_identifiers::ata::ProtocolIdentifier*>(ids.back().get())) return Identifier::Ata;
    if (dynamic_cast<dravo::protocol_identifiers::scsi::ProtocolIdentifier*>(ids.back().get())) return Identifier::Scsi;
    if (dynamic_cast<dravo::protocol_identifiers::unanswered::ProtocolIdentifier*>(ids.back().get())) {
        return Identifier::Unanswered;
    }
    return Identifier::None;
}

nlohmann::json refusing(const nlohmann::json& transports)
{
    return {{"inbox", {{"transports", transports}}}};
}

TEST(CommandPathDetection, FirstAnsweringCandidateOfTheBusTypesListIsKept)
{
    struct Case {
        const char* what;
        nlohmann::json disk;
        std::optional<std::int32_t> busType;
        bool accepted;
        std::string path;       // the one registered, "" for none
        std::string commandSet; // mapped to it
        Identifier identifier;
        std::vector<std::string> seen;
    };
    auto sataSmartOnly = ahciDisk("SMRT0001");
    sataSmartOnly["drive"].update(refusing({{"ata", false}, {"scsi", false}}));
    auto deaf = ahciDisk("DEAF0001");
    deaf["drive"].update(refusing({{"ata", false}, {"scsi", false}, {"smart", false}}));
    auto usbNoInquiry = nlohmann::json{{"controller", "sata0"}, {"stack", "sat"}, {"sectors", 4096},
                                       {"drive", ataDrive("USB00001")}};
    usbNoInquiry["drive"].update(refusing({{"scsi", false}}));
    auto bridge = nlohmann::json{{"controller", "sata0"}, {"stack", "sat"}, {"sectors", 4096},
                                 {"drive", ataDrive("BRDG0001")}};
    auto sas = nlohmann::json{{"controller", "sas0"}, {"stack", "sas"}, {"sectors", 4096},
                              {"drive", scsiDrive("SAS00001")}};
    Case cases[] = {
        {"SATA with ATA pass-through", ahciDisk("AHCI0001"), 11, true, "ata::msft", "ATA", Identifier::Ata,
         {"ata:E5", "ata:EC"}},
        {"SATA answering only SMART", sataSmartOnly, 11, true, "smart::msft", "SMART", Identifier::Ata,
         {"ata:E5", "ata:EC", "sat:E5", "sat:EC", "smart:EC"}},
        {"ATA bus type on a bridge", bridge, 3, true, "ata::scsi_msft", "ATA", Identifier::Ata,
         {"ata:E5", "ata:EC", "sat:E5", "sat:EC"}},
        {"USB bridge rejecting INQUIRY", usbNoInquiry, 7, false, "", "", Identifier::Unanswered, {"scsi:12"}},
        {"USB bridge", bridge, 7, true, "scsi::msft", "SCSI", Identifier::Scsi, {"scsi:12"}},
        {"SAS drive", sas, 10, true, "scsi::msft", "SCSI", Identifier::Scsi, {"sat:E5", "sat:EC", "scsi:12"}},
        {"RAID volume answering only SCSI", sas, 8, true, "scsi::msft", "SCSI", Identifier::Scsi,
         {"ata:E5", "ata:EC", "sat:E5", "sat:EC", "scsi:12"}},
        {"Storage Spaces sends nothing", ahciDisk("POOL0001"), 16, false, "", "", Identifier::None, {}},
        {"NVMe bus type, only INQUIRY answers", sas, 17, true, "scsi::msft", "SCSI", Identifier::Scsi,
         {"ata:E5", "ata:EC", "sat:E5", "sat:EC", "scsi:12"}},
        {"no bus type takes the default list", ahciDisk("AHCI0002"), std::nullopt, true, "ata::msft", "ATA",
         Identifier::Ata, {"ata:E5", "ata:EC"}},
        {"nothing answers on the default list", deaf, 0, false, "", "", Identifier::Unanswered,
         {"ata:E5", "ata:EC", "sat:E5", "sat:EC", "scsi:12", "smart:EC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine machine(machineWith({c.disk}));
        dravo::core::Device device;
        device.setAttributeString(attributes::DevicePath(), "\\\\.\\PHYSICALDRIVE0");
        if (c.busType) device.getAttributes().setUInt32(attributes::BusType(), static_cast<std::uint32_t>(*c.busType));
        dravo::testsupport::LogCapture log;

        EXPECT_EQ(DeviceFinder().detectCommandPath(device), c.accepted);

        EXPECT_EQ(transportsSeen(*machine, 0), c.seen);
        std::vector<std::string> paths;
        for (const auto& [name, path] : device.getCommandPaths()) paths.push_back(name);
        EXPECT_EQ(paths, c.path.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.path});
        auto sets = device.getCommandSets();
        if (c.path.empty()) {
            EXPECT_TRUE(sets.empty());
        } else {
            EXPECT_EQ(sets.size(), 1u);
            EXPECT_EQ(sets[c.commandSet], c.path);
        }
        EXPECT_EQ(identifierOf(device), c.identifier);
        EXPECT_EQ(device.getProtocolIdentifiers().size(), c.identifier == Identifier::None ? 0u : 1u);
        if (c.identifier == Identifier::Unanswered) {
            device.identify();
            EXPECT_EQ(device.getIdentificationStatus(), dravo::core::statuses::driveNotIdentified());
        }
        EXPECT_TRUE(log.hasMessageContaining("Bus type: " + std::to_string(c.busType.value_or(-1))));
        EXPECT_TRUE(log.hasMessageContaining(std::string("Detect command path result: ") +
                                             (c.accepted ? "True" : "False")));
    }
}

// No transport could be tried, so the drive keeps the storage stack's identity and must count
// as not identified.
TEST(CommandPathDetection, UnopenablePathAddsNoPathAndLeavesTheDriveNotIdentified)
{
    testsupport::InstalledMachine machine(machineWith({ahciDisk("AHCI0001")}));
    dravo::core::Device device;
    device.setAttributeString(attributes::DevicePath(), "\\\\.\\PHYSICALDRIVE7");
    device.getAttributes().setUInt32(attributes::BusType(), 11);
    dravo::testsupport::LogCapture log;

    EXPECT_FALSE(DeviceFinder().detectCommandPath(device));

    EXPECT_TRUE(log.hasMessageContaining("Unable to open the connection: 2"));
    EXPECT_TRUE(log.hasMessageContaining("Detect command path result: False"));
    EXPECT_FALSE(log.hasMessageContaining("Bus type: "));
    EXPECT_TRUE(device.getCommandPaths().empty());
    EXPECT_TRUE(device.getCommandSets().empty());
    EXPECT_EQ(device.getProtocolIdentifiers().size(), 1u);
    EXPECT_EQ(identifierOf(device), Identifier::Unanswered);
    device.identify();
    EXPECT_EQ(device.getIdentificationStatus(), dravo::core::statuses::driveNotIdentified());
}

TEST(CommandPathDetection, KeptPathHoldsItsConnectionOpenAndARejectedListClosesIt)
{
    testsupport::InstalledMachine machine(machineWith({ahciDisk("AHCI0001")}));
    const std::string path = "\\\\.\\PHYSICALDRIVE0";
    {
        dravo::core::Device device;
        device.setAttributeString(attributes::DevicePath(), path);
        device.getAttributes().setUInt32(attributes::BusType(), 16);
        DeviceFinder().detectCommandPath(device);
        EXPECT_EQ(sim::openDeviceHandles(path), 0u);
    }
    dravo::core::Device device;
    device.setAttributeString(attributes::DevicePath(), path);
    device.getAttributes().setUInt32(attributes::BusType(), 11);
    DeviceFinder().detectCommandPath(device);
    EXPECT_EQ(sim::openDeviceHandles(path), 1u);
}


// SMART carries no firmware. When it answers only because the drive failed the roads that do,
// the drive is marked so that an update says it could not be reached instead of blaming its
// driver; a driver that refuses those roads itself leaves no mark.
TEST(CommandPathDetection, SmartKeptAfterTheDriveFailedTheFirmwareRoadsMarksTheDrive)
{
    struct Case {
        const char* what;
        nlohmann::json drive;  // merged into the drive profile
        bool marked;
    } cases[] = {
        {"the driver refuses ATA and SCSI pass-through", refusing({{"ata", false}, {"scsi", false}}), false},
        {"the driver refuses them as not supported and with a bad parameter",
         refusing({{"ata", 50}, {"scsi", 87}}), false},
        {"the driver fails them with a device error", refusing({{"ata", 1117}, {"scsi", 1117}}), true},
        {"IDENTIFY DEVICE aborts twice", {{"faults", {{{"opcode", "0xEC"}, {"after", 0}, {"times", 2}}}}}, true},
        {"IDENTIFY DEVICE times out twice",
         {{"faults", {{{"opcode", "0xEC"}, {"after", 0}, {"times", 2}, {"action", "timeout"}}}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto disk = ahciDisk("SMRT0002");
        disk["drive"].update(c.drive);
        testsupport::InstalledMachine machine(machineWith({disk}));
        dravo::core::Device device;
        device.setAttributeString(attributes::DevicePath(), "\\\\.\\PHYSICALDRIVE0");
        device.getAttributes().setUInt32(attributes::BusType(), 11);

        EXPECT_TRUE(DeviceFinder().detectCommandPath(device));

        EXPECT_EQ(device.getCommandSets(), (dravo::core::Device::CommandSetMap{{"SMART", "smart::msft"}}));
        EXPECT_EQ(device.getAttributeBoolean(attributes::FirmwarePathFailed()), c.marked);
    }
}

}  // namespace command_path_detection_test_file
