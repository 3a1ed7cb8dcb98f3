// A SAS drive identified the way discovery sets it up: the System identifier, then the SCSI
// identifier over the inbox SCSI pass-through path, run by Device::identify on a machine built
// here. Values are compared with the drive's profile, never with another decoder of ours.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Command.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/host/ImageFormat.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/support/SimMachine.h"

namespace sas_end_to_end_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using nlohmann::json;

// Number 0 is the one disk that machine() describes.
const std::string kPath = "\\\\.\\PHYSICALDRIVE0";

// Describes one SAS controller with one disk. scsi and faults go into the drive's description, and
// blocks sets the capacity the drive itself reports.
json machine(const json& scsi, const json& faults, unsigned long long blocks)
{
    json drive = {{"protocol", "SCSI"},
                  {"model", "Kestrel SAS 4TB"},
                  {"serial", "KS000042ABCD"},
                  {"firmware", "K101"},
                  {"capacityBlocks", blocks},
                  {"logicalSectorSize", 4096},
                  {"firmwareFamily", "KST1"},
                  {"scsi", scsi}};
    drive["scsi"]["vendor"] = "KESTREL";
    // A null faults leaves the key out altogether.
    if (!faults.is_null()) drive["faults"] = faults;
    // The JSON library turns a braced list of pairs that start with a string into an object and
    // other lists into arrays. The extra braces around the controller and the disk therefore make
    // arrays of one element; dropping a pair changes the structure without a compile error.
    return {{"controllers",
             {{{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "lsi_sas3"},
               {"mode", "sas"}, {"personality", "inbox"}, {"port", 1}}}},
            {"disks",
             {{{"controller", "sas0"}, {"stack", "sas"}, {"address", {{"path", 0}, {"target", 3}, {"lun", 0}}},
               {"sectorSize", 4096}, {"sectors", 4096}, {"drive", drive}}}}};
}

// The device as the disk-drive finder leaves it for a SAS disk.
Device sasDevice()
{
    Device d;
    d.getCommandHistory().setLimit(32);  // keeps only the last exchange otherwise
    d.setAttributeString(attrs::DevicePath(), kPath);
    auto connection = std::make_shared<dravo::connections::path::Connection>(kPath);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(connection->open(), dravo::core::statuses::success());
    auto path = std::make_shared<dravo::command_paths::scsi::msft::CommandPath>(connection);
    d.addCommandPath(path);
    d.setCommandSet("SCSI", path->getName());
    // The order matters: the System identifier records what Windows knows, then the SCSI
    // identifier replaces it with what the drive answers. Where the drive gives no usable answer,
    // the Windows value can remain.
    d.addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
    d.addProtocolIdentifier(dravo::protocol_identifiers::scsi::ProtocolIdentifier());
    return d;
}

// Command names in the order of the history, to compare a whole exchange at once.
std::vector<std::string> history(const Device& d)
{
    std::vector<std::string> names;
    for (const auto& r : d.getCommandHistory().getResults()) names.push_back(r.command->getName());
    return names;
}

// Keeps an absent attribute apart from an empty one; the fault table below expects both.
std::optional<std::string> text(const Device& d, const dravo::core::Attribute& a)
{
    if (!d.hasAttribute(a)) return std::nullopt;
    return d.getAttributeString(a);
}

TEST(SasEndToEnd, SystemThenScsiIdentifyTheDrive)
{
    // The last address, 4999999999, is above the 32-bit limit of 4294967295.
    const unsigned long long blocks = 5000000000ull;
    testsupport::InstalledMachine m(machine(json::object(), nullptr, blocks));
    Device d = sasDevice();
    EXPECT_EQ(d.identify(), dravo::core::statuses::success());

    EXPECT_EQ(text(d, dravo::protocol_identifiers::scsi::Vendor()), "KESTREL");
    EXPECT_EQ(text(d, attrs::ModelNumber()), "Kestrel SAS 4TB");
    EXPECT_EQ(text(d, attrs::SerialNumber()), "KS000042ABCD");
    EXPECT_EQ(text(d, attrs::Firmware()), "K101");
    EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), blocks - 1);
    EXPECT_EQ(d.getAttributeUInt64(attrs::SectorSize()), 4096u);
    EXPECT_TRUE(d.getAttributeBoolean(attrs::DownloadMicrocodePossible()));
    // 10 is the Windows bus type for SAS. The port and target below are those given in machine().
    EXPECT_EQ(d.getAttributeInt32(attrs::BusType()), 10);
    EXPECT_EQ(d.getAttributeInt32(attrs::SCSIPortNumber()), 1);
    EXPECT_EQ(d.getAttributeInt32(attrs::TargetID()), 3);

    // The standard INQUIRY carries no serial here, so page 80h follows it; the capacity does
    // not fit READ CAPACITY (10).
    EXPECT_EQ(history(d), (std::vector<std::string>{"Inquiry", "Inquiry", "ReadCapacity10", "ReadCapacity16"}));
    // The 0x4D014 requests at the end carry the four commands listed above. The codes before them
    // are queries to Windows that leave no entry in the history.
    std::vector<DWORD> codes;
    for (const auto& r : sim::inbox::ioctls(*m)) codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<DWORD>{0x2D1400, 0x700A0, 0x41018, 0x4D008, 0x4D014, 0x4D014, 0x4D014, 0x4D014}));

    // A second identification, as the device manager runs after discovery, gives the same.
    d.identify();
    EXPECT_EQ(text(d, attrs::SerialNumber()), "KS000042ABCD");
    EXPECT_EQ(text(d, attrs::Firmware()), "K101");
    EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), blocks - 1);
    // Four more commands, so the second run asks the drive everything again and does not rely on
    // stored values.
    EXPECT_EQ(history(d).size(), 8u);
}

// The first identification happens after the download here, so K102 can only come from the drive's
// new state.
TEST(SasEndToEnd, NewMicrocodeAnnouncedByUnitAttentionIsReidentifiedWhole)
{
    testsupport::InstalledMachine m(machine(json::object(), nullptr, 4096));
    Device d = sasDevice();
    auto image = [] {
        std::vector<std::uint8_t> bytes(4096);
        // The first 64 bytes are left zero for writeHeader, which runs once the pattern is in
        // place.
        for (std::size_t i = 64; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // KST1 is the firmware family machine() gives the drive, and K102 differs from its present
        // K101.
        fwimage::writeHeader(bytes.data(), bytes.size(), fwimage::Kind::Firmware, "KST1", "K102", "");
        return bytes;
    }();
    dravo::commands::scsi::WriteBuffer download;
    // Bytes 6 to 8 hold the length, 0x001000 = 4096, which must equal the size of the image.
    const std::uint8_t cdb[10] = {0x3B, 0x05, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0};
    download.cdb = dravo::core::Payload(cdb, sizeof cdb);
    download.transferBytes = image.size();
    ASSERT_EQ(d.sendCommand(download, dravo::core::Payload(image.data(), 4096)).getStatus(),
              dravo::core::statuses::success());

    d.identify();
    EXPECT_EQ(text(d, attrs::Firmware()), "K102");
    EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), 4095u);
    EXPECT_EQ(d.getAttributeUInt64(attrs::SectorSize()), 4096u);
    // INQUIRY is answered despite a pending unit attention, so the first READ CAPACITY (10) meets
    // it and is sent again.
    EXPECT_EQ(history(d), (std::vector<std::string>{"WriteBuffer", "Inquiry", "Inquiry", "ReadCapacity10", "ReadCapacity10"}));
}

// Every history entry keeps the CDB that went to the driver, also when the identifier reuses
// one command object for the next request.
TEST(SasEndToEnd, HistoryKeepsTheBytesThatWereSent)
{
    testsupport::InstalledMachine m(machine(json::object(), nullptr, 5000000000ull));
    Device d = sasDevice();
    d.identify();
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& r : sim::inbox::ioctls(*m, 0x4D014)) {
        // Guards the reads below, which take the CDB and its length from fixed places in the
        // request.
        ASSERT_GE(r.input.size(), sim::inbox::sptd::Size);
        const std::size_t length = r.input[sim::inbox::sptd::CdbLength];
        // Cut to the stated length, so the unused end of the CDB field does not enter the
        // comparison.
        sent.emplace_back(r.input.begin() + sim::inbox::sptd::Cdb, r.input.begin() + sim::inbox::sptd::Cdb + length);
    }
    std::vector<std::vector<std::uint8_t>> recorded;
    for (const auto& r : d.getCommandHistory().getResults()) {
        // The history holds commands by their base type; the CDB is reachable only through the
        // SCSI one.
        const auto* command = dynamic_cast<const dravo::commands::scsi::Command*>(r.command.get());
        ASSERT_NE(command, nullptr) << r.command->getName();
        recorded.emplace_back(command->cdb.data(), command->cdb.data() + command->cdb.size());
    }
    // The size is checked first because the last two lines index into the list.
    ASSERT_EQ(recorded.size(), 4u);
    // Equal only if count, order and every byte agree.
    EXPECT_EQ(recorded, sent);
    EXPECT_EQ(recorded[0].at(1), 0x00);  // the standard INQUIRY, not the page 80h request after it
    EXPECT_EQ(recorded[1].at(2), 0x80);
}

// Shows which source each value comes from when the drive answers differently or fails: the drive,
// Windows or neither.
TEST(SasEndToEnd, DriveVariantsAndFaults)
{
    struct Case {
        const char* name;
        json scsi;
        json faults;
        unsigned long long blocks;
        // An empty optional means absent, while "" means present without text.
        std::optional<std::string> vendor, model, serial;
        std::vector<std::string> history;
        // Only the presence of the attribute is compared, not its value.
        bool downloadPossible;
    };
    const std::vector<std::string> withPage{"Inquiry", "Inquiry", "ReadCapacity10"};
    // A serial in the standard data is the first eight characters, KS000042, and makes page 80h
    // unnecessary. When that page is asked for and fails, the serial becomes empty instead of
    // keeping the Windows one. A failing READ CAPACITY (10) is not followed by the 16-byte form,
    // and DownloadMicrocodePossible stays absent.
    const Case cases[] = {
        {"serial in the standard data", {{"serialInInquiry", true}}, nullptr, 4096, "KESTREL", "Kestrel SAS 4TB",
         "KS000042", {"Inquiry", "ReadCapacity10"}, true},
        // Nothing of the INQUIRY is written: Windows' model and serial stay.
        {"all-zero INQUIRY", {{"zeroInquiry", true}}, nullptr, 4096, std::nullopt, "KESTREL Kestrel SAS 4TB",
         "KS000042ABCD", {"Inquiry", "ReadCapacity10"}, true},
        {"failing page 80h", json::object(), json::array({{{"opcode", 0x12}, {"subcode", 1}}}), 4096, "KESTREL",
         "Kestrel SAS 4TB", "", withPage, true},
        // Windows' size stays when the drive's own cannot be read.
        {"failing capacity", json::object(), json::array({{{"opcode", 0x25}}}), 4096, "KESTREL", "Kestrel SAS 4TB",
         "KS000042ABCD", withPage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::InstalledMachine m(machine(c.scsi, c.faults, c.blocks));
        Device d = sasDevice();
        d.identify();
        EXPECT_EQ(text(d, dravo::protocol_identifiers::scsi::Vendor()), c.vendor);
        EXPECT_EQ(text(d, attrs::ModelNumber()), c.model);
        EXPECT_EQ(text(d, attrs::SerialNumber()), c.serial);
        EXPECT_EQ(history(d), c.history);
        // Each row has 4096 blocks, so 4095 is expected whether the size comes from the drive or
        // from Windows.
        EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), c.blocks - 1);
        EXPECT_EQ(d.getAttributeUInt64(attrs::SectorSize()), 4096u);
        EXPECT_EQ(d.hasAttribute(attrs::DownloadMicrocodePossible()), c.downloadPossible);
    }
}

}  // namespace sas_end_to_end_test_file
