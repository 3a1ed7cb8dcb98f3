// A SATA drive on the AHCI stack identified by Device::identify with the System and the ATA
// identifier over the real ATA pass-through path; values compared with the drive's profile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace id_ata_end_to_end_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::Device;
using nlohmann::json;

// A 28-bit count ends at 268435455, so the full size can only come from the 48-bit one. The
// highest address is one less than this value, which is why the tests compare with kCapacity - 1.
constexpr std::uint64_t kCapacity = 1000215216;  // beyond 28-bit addressing

// The profile the expected values go back to. A change here has to be carried over to the checks,
// for example the erase times 2 and 4, which are expected as 240 and 480 below.
json sataDrive()
{
    return {{"protocol", "ATA"},
            {"model", "Orvik Aster SATA SSD 512GB"},
            {"serial", "S4EVNF0M123456"},
            {"firmware", "ASTR0107"},
            {"capacityBlocks", kCapacity},
            {"features", {{"security", true}, {"tcg", true}, {"sanitize", true}}},
            {"ata",
             {{"sataGenerations", {1, 2, 3}},
              {"negotiatedSpeed", 3},
              {"dipm", {{"supported", true}, {"enabled", false}}},
              {"securityErase", {{"normal", 2}, {"enhanced", 4}}},
              {"trimMaxBlocks", 8},
              {"vendor", {{"sscEnabled", true}, {"phyConfig", "0x00A5"}, {"digitalFence", true}}}}}};
}

// One controller with one disk on it. The disk refers to its controller by the name "sata0", so
// both places have to agree. The stack argument selects which driver stack answers, "ahci" unless
// a test asks for "smart".
json machine(const json& drive, const std::string& stack = "ahci")
{
    return {{"controllers",
             {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
               {"personality", "inbox"}, {"port", 2}}}},
            {"disks",
             {{{"controller", "sata0"}, {"stack", stack}, {"address", {{"path", 0}, {"target", 5}, {"lun", 0}}},
               {"drive", drive}}}}};
}

// A device as the disk-drive finder leaves it: its path, the ATA pass-through path for the
// "ATA" command set (or the SMART path for "SMART"), the System identifier and then the ATA
// identifier.
Device sataDevice(bool smartOnly = false)
{
    // The machine has a single disk, so it is drive 0. A test must install its machine before
    // calling this function, because the connection is opened here.
    const std::string devicePath = "\\\\.\\PHYSICALDRIVE0";
    Device device;
    device.setAttributeString(attrs::DevicePath(), devicePath);
    auto connection = std::make_shared<dravo::connections::path::Connection>(devicePath);
    connection->open();
    if (smartOnly) {
        auto path = std::make_shared<dravo::command_paths::smart::msft::CommandPath>(connection);
        device.addCommandPath(path);
        // A command set is bound to a path by the path's name, so the path is added to the device
        // first. Only one of the two sets is registered, which leaves the identifiers no other way
        // to reach the drive.
        device.setCommandSet("SMART", path->getName());
    } else {
        auto path = std::make_shared<dravo::command_paths::ata::msft::CommandPath>(connection);
        device.addCommandPath(path);
        device.setCommandSet("ATA", path->getName());
    }
    // The order matters: the identifiers run as they were added, and the ATA one overwrites what
    // the System one wrote. Swapped, the short model from the descriptor would replace the full
    // one.
    device.addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
    device.addProtocolIdentifier(dravo::protocol_identifiers::ata::ProtocolIdentifier());
    return device;
}

bool flag(const Device& d, const char* key) { return d.getAttributeBoolean(Attribute(key, key, "boolean")); }

TEST(SataEndToEnd, SystemThenAtaGiveTheProfilesValues)
{
    testsupport::InstalledMachine m(machine(sataDrive()));
    Device device = sataDevice();
    ASSERT_EQ(device.identify().code, 0);

    // The descriptor's 16-character model is replaced by the drive's own 40 characters.
    EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), "Orvik Aster SATA SSD 512GB");
    EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "S4EVNF0M123456");
    EXPECT_EQ(device.getAttributeString(attrs::Firmware()), "ASTR0107");
    // Addresses start at 0, so the last one is 1000215215.
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), kCapacity - 1);
    EXPECT_EQ(device.getAttributeUInt64(attrs::SectorSize()), 512u);
    // 1000215216 blocks of 512 bytes are 512110190592 bytes, more than 32 bits can hold.
    EXPECT_EQ(device.getAttributeUInt64(Attribute("PhysicalSize", "", "sint64")), kCapacity * 512);
    // 11 is the value Windows uses for the SATA bus type.
    EXPECT_EQ(device.getAttributeInt32(attrs::BusType()), 11);
    EXPECT_TRUE(device.getAttributeBoolean(attrs::Orvik()));
    EXPECT_EQ(device.getAttributeString(attrs::DeviceStatus()), "Healthy");

    // The attributes are checked by name in a loop, with the key added to the message, since a
    // bare failure would not tell which one was wrong.
    for (const char* key : {"SecuritySupported", "SecurityFrozen", "EnhancedSecurityEraseReported", "TCGSupported",
                            "SanitizeSupported", "SanitizeCryptoScrambleSupported", "SanitizeBlockEraseSupported",
                            "TrimSupported", "SMARTEnabled", "SMARTSelfTestSupported", "WriteCacheSupported",
                            "WriteCacheEnabled", "DIPMSupported", "SSCEnabled", "DigitalFenceSupported", "SataGen1",
                            "SataGen2", "SataGen3", "DownloadMicrocodePossible"})
        EXPECT_TRUE(flag(device, key)) << key;
    // These must be false although related features are on: the profile supports security without
    // enabling or locking it, and supports DIPM with "enabled" set to false.
    for (const char* key : {"SecurityEnabled", "SecurityLocked", "DIPMEnabled", "RemoteSecureEraseSupported", "HDD",
                            "EDriveSupported", "AccessibleMaxAddressSupported"})
        EXPECT_FALSE(flag(device, key)) << key;
    // The negotiated speed 3 in the profile stands for the third SATA generation, 6.0 Gb/s.
    EXPECT_EQ(device.getAttributeString(Attribute("SataNegotiatedSpeed", "", "string")), "6.0 Gbs");
    // IDENTIFY gives the erase time in steps of two minutes: 2 means 4 minutes, or 240 seconds,
    // and 4 in the enhanced field means 480.
    EXPECT_EQ(device.getAttributeUInt32(Attribute("NormalSecurityEraseUnit", "", "uint32")), 240u);
    EXPECT_EQ(device.getAttributeUInt32(Attribute("EnhancedSecurityEraseUnit", "", "uint32")), 480u);
    EXPECT_EQ(device.getAttributes().getUInt16(Attribute("TrimSize", "", "uint16")), 8u);
    EXPECT_EQ(device.getAttributes().getUInt16(attrs::PhyConfig()), 0x00A5u);
}

TEST(SataEndToEnd, RequestsInOrder)
{
    testsupport::InstalledMachine m(machine(sataDrive()));
    Device device = sataDevice();
    device.identify();
    std::vector<std::string> seen;
    // Turns the requests the simulated drivers received into short texts: the control code in
    // hexadecimal and, for an ATA pass-through, the ATA command after a colon.
    for (const auto& r : sim::inbox::ioctls(*m)) {
        char code[16];
        std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(r.code));
        std::string entry = code;
        // The size is checked before the task file is read, so a request too short to hold the
        // structure is listed by its code alone. Byte 6 of the task file is the command register.
        if (r.code == 0x4D030 && r.input.size() >= sim::inbox::aptd::Size) {
            std::snprintf(code, sizeof code, ":%02X", r.input[sim::inbox::aptd::CurrentTaskFile + 6]);
            entry += code;
        }
        seen.push_back(entry);
    }
    // The whole sequence is compared, so an additional or repeated request fails the test too. The
    // first codes are the storage property query, the drive geometry, the SCSI address and the
    // miniport request; then ATA pass-through carries E5h, CHECK POWER MODE, and ECh, IDENTIFY
    // DEVICE.
    EXPECT_EQ(seen, (std::vector<std::string>{"2D1400", "700A0", "41018", "4D008", "4D030:E5", "4D030:EC"}));
}

TEST(SataEndToEnd, SmartStackGetsTheSmartFormAlone)
{
    testsupport::InstalledMachine m(machine(sataDrive(), "smart"));
    // The flag has to go with the "smart" stack above, so that the device's only command path is
    // one that stack serves.
    Device device = sataDevice(true);
    ASSERT_EQ(device.identify().code, 0);
    EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), "Orvik Aster SATA SSD 512GB");
    EXPECT_EQ(device.getAttributeString(attrs::Firmware()), "ASTR0107");
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), kCapacity - 1);
    // The control code Windows defines as SMART_RCV_DRIVE_DATA, which can carry IDENTIFY as well
    // as SMART reads.
    constexpr DWORD kSmartReceive = 0x7C088;
    const auto receives = sim::inbox::ioctls(*m, kSmartReceive);
    ASSERT_EQ(receives.size(), 1u);
    // Byte 6 of the registers is the command, here IDENTIFY DEVICE. at() throws on a request that
    // is too short instead of reading past its end.
    EXPECT_EQ(receives[0].input.at(sim::inbox::smartcmd::Registers + 6), 0xEC);
    // No ATA pass-through may be tried on the way, not even one that fails and is followed by the
    // SMART form.
    EXPECT_TRUE(sim::inbox::ioctls(*m, 0x4D030).empty());
}

TEST(SataEndToEnd, InjectedFaultsLeaveWhatTheRulesSay)
{
    // The ata member changes how the drive answers IDENTIFY, while faults makes the command itself
    // fail. The short transfer of 200 bytes covers words 0 to 99: the model in words 27 to 46
    // arrives, but word 169, at byte 338, does not, so TRIM reads as unsupported.
    struct Case {
        const char* what;
        json ata;
        json faults;
        std::string model;  // the ATA identifier's, or the System identifier's when IDENTIFY failed
        bool trim;  // word 169 lies past a short transfer
    };
    const Case cases[] = {
        {"bad checksum is parsed all the same", {{"identify", {{"badChecksum", true}}}}, json::array(),
         "Orvik Aster SATA SSD 512GB", true},
        {"no integrity word", {{"identify", {{"signature", 0}}}}, json::array(), "Orvik Aster SATA SSD 512GB", true},
        {"another signature", {{"identify", {{"signature", "0x5A"}}}}, json::array(), "Orvik Aster SATA SSD 512GB", true},
        // The transfer ends before words 100-103: the 48-bit count reads 0, so the ATA
        // identifier writes no MaximumLBA and the System identifier's stays.
        {"short transfer", {{"identify", {{"bytes", 200}}}}, json::array(), "Orvik Aster SATA SSD 512GB", false},
        {"IDENTIFY aborted", json::object(), json::array({{{"opcode", "0xEC"}}}), "Orvik Aster SATA", false},
    };
    for (const auto& c : cases) {
        json drive = sataDrive();
        // update() replaces only the keys it is given, so the rest of the profile's "ata" section
        // stays and the empty object of the last case changes nothing.
        drive["ata"].update(c.ata);
        drive["faults"] = c.faults;
        testsupport::InstalledMachine m(machine(drive));
        Device device = sataDevice();
        // identify() reports success even where IDENTIFY was aborted, since the System identifier
        // still supplied its values. The model then stays at the descriptor's 16 characters,
        // "Orvik Aster SATA".
        ASSERT_EQ(device.identify().code, 0) << c.what;
        EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), c.model) << c.what;
        // The serial number and the highest address are the same in all five cases, because the
        // System identifier delivers them too whenever the ATA one cannot.
        EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "S4EVNF0M123456") << c.what;
        EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), kCapacity - 1) << c.what;
        EXPECT_EQ(flag(device, "TrimSupported"), c.trim) << c.what;
    }
}

// The world wide name the identifier lists is the one hdparm reads from the same IDENTIFY
// words and the one the SAT layer puts in VPD page 83h.
TEST(SataEndToEnd, WorldWideNameReadsAsTheDrivesLabel)
{
    json drive = sataDrive();
    drive["wwn"] = "0x5000C500A1B2C3D4";
    testsupport::InstalledMachine m(machine(drive));
    Device device = sataDevice();
    ASSERT_EQ(device.identify().code, 0);
    EXPECT_EQ(device.getAttributeUInt64(Attribute("WWID", "WWID", "uint64")), 0x5000C500A1B2C3D4ULL);

    // Attaches to the same disk of the machine directly, so the IDENTIFY words and the VPD page
    // come from the drive and not from the code under test.
    auto attached = sim::drives::attachDrive(*m, m->disks().at(0));
    ASSERT_TRUE(attached && attached->ata());
    const std::vector<std::uint8_t> identify = attached->ata()->identifyDevice();
    std::vector<std::uint8_t> page83(252);
    // INQUIRY with the EVPD bit set, page 83h and an allocation length of 00FCh = 252, the size of
    // the buffer above. The two have to be changed together.
    const std::uint8_t inquiry83[6] = {0x12, 0x01, 0x83, 0x00, 0xFC, 0x00};
    ASSERT_TRUE(attached->scsiTarget()->execute(inquiry83, page83).ok());
    // Bytes 2 and 3 hold the page length, high byte first, without the 4 header bytes. Trimming to
    // that size keeps the unused rest of the buffer away from the decoder.
    page83.resize(4u + static_cast<std::size_t>(page83[2] << 8 | page83[3]));
    // A skip leaves the test at this point, so the check of the identifier's own value has already
    // run. Without hdparm the sg_vpd comparison is not reached either.
    if (!sim::drives::test::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm not installed";
    const std::string hdparm = sim::drives::test::hdparmIdentify(identify);
    // hdparm prints the name in lower case without a prefix, while sg_vpd below puts 0x in front,
    // hence two spellings of one number.
    EXPECT_NE(hdparm.find("WWN Device Identifier: 5000c500a1b2c3d4"), std::string::npos) << hdparm;
    if (!sim::drives::test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    const std::string vpd = sim::drives::test::sg3Decode("sg_vpd", page83, "--page=di");
    EXPECT_NE(vpd.find("0x5000c500a1b2c3d4"), std::string::npos) << vpd;
}

}  // namespace id_ata_end_to_end_test_file
