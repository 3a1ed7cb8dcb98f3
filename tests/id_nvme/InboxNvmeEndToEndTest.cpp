// An inbox NVMe disk of a simulated machine identified the way discovery leaves it: the System
// identifier, then the NVMe identifier, with the driver's SCSI translation carrying VPD page
// 83h and its storage queries carrying Identify. The translated SCSI pages are also checked
// with sg3_utils' decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/win/windows.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace inbox_nvme_end_to_end_test_file {

namespace attrs = dravo::core::attributes;
namespace paths = dravo::command_paths;
using dravo::core::Device;

// The simulated machine has a single disk, so it is physical drive 0 in every test.
const char* const DRIVE_PATH = "\\\\.\\PHYSICALDRIVE0";

// One inbox NVMe disk; `drive` is merged into its drive profile, `inboxNvme` into the driver's
// settings for the disk, `address` places it.
nlohmann::json machine(const nlohmann::json& nvme, const nlohmann::json& inboxNvme = nlohmann::json::object(),
                       int lun = 0)
{
    // The fixed part of the machine. `sectors` equals the block count in FEATURES, 2097152; tests
    // that replace the namespaces leave this number as it is.
    nlohmann::json doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "Orvik Vantage NVMe 1TB SSD", "serial": "ORV0001234",
                           "firmware": "VX2B1234", "firmwareFamily": "Vantage"}}]
    })");
    // Replaces the whole "nvme" object, so a test that wants to change one feature has to start
    // from a copy of FEATURES.
    doc["disks"][0]["drive"]["nvme"] = nvme;
    doc["disks"][0]["drive"]["inboxNvme"] = inboxNvme;
    doc["disks"][0]["address"] = {{"lun", lun}};
    return doc;
}

// Expected values in these tests derive from this profile. For example oacs 0x0016 sets bits 1, 2
// and 4, hence self-test but no namespace management; ctratt 0x200 is bit 9, the UUID list; lpa
// 0x0E includes bit 3, telemetry.
const nlohmann::json FEATURES = nlohmann::json::parse(R"({
  "vid": "0xF2B0", "version": "0x00010400", "fwug": 2, "oacs": "0x0016", "oncs": "0x005E", "lpa": "0x0E",
  "sanicap": "0x00000003", "ctratt": "0x200", "rpmbs": "0x01000001", "maxNamespaces": 1, "mdts": 6,
  "controllerId": 3,
  "namespaces": [{"nsid": 1, "blocks": 2097152, "lbaSize": 512, "eui64": "f2b0e258a1b2c3d4",
                  "nguid": "0102030405060708090a0b0c0d0e0f10"}]
})");

// `device` is null when identify() was given a device to reuse, which then stays with its owner.
// `record` covers just the commands of that one run.
struct Identified {
    std::unique_ptr<Device> device;
    std::vector<std::string> record;  // "set:name[:detail]" in the order sent
};

// Without an argument it builds a new device as discovery would: one open connection shared by the
// SCSI and NVMe command paths, and the two identifiers. With `reuse` it identifies the given
// device again, with the attributes from the earlier run still in place.
Identified identify(Device* reuse = nullptr)
{
    Identified run;
    Device* device = reuse;
    if (device == nullptr) {
        run.device = std::make_unique<Device>();
        device = run.device.get();
        auto connection = std::make_shared<dravo::connections::path::Connection>(DRIVE_PATH);
        connection->open();
        device->setAttributeString(attrs::DevicePath(), DRIVE_PATH);
        device->addCommandPath(std::make_shared<paths::scsi::msft::CommandPath>(connection));
        device->setCommandSet(dravo::core::commandset::SCSI, paths::names::SCSI_MSFT);
        device->addCommandPath(std::make_shared<paths::nvme::msft::CommandPath>(connection));
        device->setCommandSet(dravo::core::commandset::NVME, paths::names::NVME_MSFT);
        // The System identifier goes first, so that its values are there as a fallback and the
        // NVMe identifier replaces those it can read from the drive.
        device->addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
        device->addProtocolIdentifier(dravo::protocol_identifiers::nvme::ProtocolIdentifier());
        // The limit must stay above the number of commands sent. If old entries were dropped, the
        // index taken in `before` would no longer point at the first command of this run.
        device->getCommandHistory().setLimit(1000);
    }
    const std::size_t before = device->getCommandHistory().size();
    EXPECT_EQ(device->identify(), dravo::core::statuses::success());
    const auto results = device->getCommandHistory().getResults();
    for (std::size_t i = before; i < results.size(); ++i) {
        const auto& command = *results[i].command;
        std::string entry = command.getCommandSet() + ":" + command.getName();
        // For Identify the low byte of CDW10 is the CNS value: 1 for the controller, 0 for a
        // namespace, 2 for the active namespace list.
        if (const auto* n = dynamic_cast<const dravo::commands::nvme::Command*>(&command)) {
            entry += ":cns=" + std::to_string(n->submissionEntry.cdw10 & 0xFF) + ",nsid=" +
                     std::to_string(n->submissionEntry.nsid);
        }
        // Byte 2 of an INQUIRY CDB is the page code, so VPD page 83h shows up as page=131.
        if (const auto* s = dynamic_cast<const dravo::commands::scsi::Command*>(&command)) {
            entry += ":page=" + std::to_string(s->cdb.data()[2]);
        }
        run.record.push_back(entry);
    }
    return run;
}

TEST(InboxNvmeEndToEnd, IdentifiesTheProfile)
{
    testsupport::InstalledMachine installed(machine(FEATURES));
    Identified run = identify();
    const Device& d = *run.device;
    // The order matters: the controller data comes first, then page 83h tells which namespace this
    // disk is, and that namespace alone is read.
    EXPECT_EQ(run.record, (std::vector<std::string>{"NVME:Identify:cns=1,nsid=0", "SCSI:Inquiry:page=131",
                                                    "NVME:Identify:cns=0,nsid=1"}));
    EXPECT_EQ(d.getAttributeString(attrs::ModelNumber()), "Orvik Vantage NVMe 1TB SSD");
    EXPECT_EQ(d.getAttributeString(attrs::SerialNumber()), "ORV0001234");
    EXPECT_EQ(d.getAttributeString(attrs::Firmware()), "VX2B1234");
    EXPECT_EQ(d.getAttributeInt32(attrs::BusType()), 17);  // BusTypeNvme
    EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), 2097151u);
    EXPECT_EQ(d.getAttributeUInt32(attrs::SectorSize()), 512u);
    EXPECT_EQ(d.getAttributeUInt32(attrs::NamespaceId()), 1u);
    // The attribute is the little-endian reading of the eight bytes as stored: f2 b0 e2 58 a1 b2
    // c3 d4 in the profile becomes 0xD4C3B2A158E2B0F2.
    EXPECT_EQ(d.getAttributeUInt64(attrs::EUI64()), 0xD4C3B2A158E2B0F2ull);
    EXPECT_TRUE(d.getAttributeBoolean(attrs::Orvik()));
    EXPECT_TRUE(d.getAttributeBoolean(attrs::NVMe1Point4OrGreater()));
    EXPECT_TRUE(d.getAttributeBoolean(attrs::UUIDSupported()));
    EXPECT_TRUE(d.getAttributeBoolean(attrs::RPMBSupported()));
    // rpmbs 0x01000001 means one unit in the low bits and an access size of 1 in the top byte.
    EXPECT_EQ(d.getAttributeUInt32(attrs::RPMBAccessSize()), 1u);
    EXPECT_TRUE(d.getAttributeBoolean(attrs::SanitizeSupported()));
    EXPECT_TRUE(d.getAttributeBoolean(attrs::TelemetryLogSupported()));
    EXPECT_TRUE(d.getAttributeBoolean(attrs::SelfTestSupported()));
    EXPECT_FALSE(d.getAttributeBoolean(attrs::NamespaceManagementSupported()));
    EXPECT_EQ(d.getAttributeUInt64(attrs::FirmwareUpdateGranularityRequirements()), 8192u);
    EXPECT_EQ(d.getAttributeUInt32(attrs::MaximumDataTransferSize()), 6u);
    EXPECT_EQ(d.getAttributeUInt32(attrs::NVMeControllerID()), 3u);
    EXPECT_EQ(d.getAttributeUInt32(attrs::NumberOfNamespacesSupported()), 1u);

    // A second identification keeps the namespace and asks no VPD page.
    Identified again = identify(run.device.get());
    EXPECT_EQ(again.record,
              (std::vector<std::string>{"NVME:Identify:cns=1,nsid=0", "NVME:Identify:cns=0,nsid=1"}));
    EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), 2097151u);
}

TEST(InboxNvmeEndToEnd, MetadataFormatAndTheNameStringNamespace)
{
    nlohmann::json nvme = FEATURES;
    // Namespace ids may not exceed this number, so it has to be at least 3 for the second
    // namespace below to be valid.
    nvme["maxNamespaces"] = 4;
    nvme["namespaces"] = nlohmann::json::parse(R"([
      {"nsid": 1, "blocks": 1000, "lbaSize": 4096},
      {"nsid": 3, "blocks": 5000, "lbaSize": 4096, "metadataSize": 8, "metadataAtEnd": true}])");
    // Page 83h is reduced to the SCSI name string, and the namespaces have no EUI-64 or NGUID in
    // the profile. The disk at Lun 2 must come out as namespace 3, not as the first one.
    testsupport::InstalledMachine installed(machine(nvme, {{"vpd83", {{"designators", {"name68"}}}}}, 2));
    Identified run = identify();
    EXPECT_EQ(run.device->getAttributeUInt32(attrs::NamespaceId()), 3u);
    EXPECT_EQ(run.device->getAttributeUInt64(attrs::MaximumLBA()), 4999u);
    // 4096 data bytes plus 8 metadata bytes, since the metadata sits at the end of each block.
    // SectorDataSize keeps the 4096 alone.
    EXPECT_EQ(run.device->getAttributeUInt32(attrs::SectorSize()), 4104u);
    EXPECT_EQ(run.device->getAttributeUInt32(attrs::SectorDataSize()), 4096u);
    EXPECT_EQ(run.device->getAttributeUInt32(attrs::MetadataSize()), 8u);
}

TEST(InboxNvmeEndToEnd, SearchesByIdentifiersWhenThePageHasNoNamespaceId)
{
    // Lun 0 would name namespace 1, but the page's EUI-64 is that of namespace 2. The inbox
    // driver refuses the active list (CNS 2), so the search falls back to "all namespaces".
    nlohmann::json nvme = FEATURES;
    nvme["maxNamespaces"] = 2;
    nvme["namespaces"] = nlohmann::json::parse(R"([
      {"nsid": 1, "blocks": 1000, "lbaSize": 512, "eui64": "1111111111111111"},
      {"nsid": 2, "blocks": 3000, "lbaSize": 512, "eui64": "2222222222222222"}])");
    // The page holds a single designator of type 2, the EUI-64 kind, whose bytes are those of
    // namespace 2.
    testsupport::InstalledMachine installed(
        machine(nvme, {{"vpd83", {{"designators", {{{"type", 2}, {"hex", "2222222222222222"}}}}}}}, 0));
    Identified run = identify();
    EXPECT_FALSE(run.device->hasAttribute(attrs::NamespaceId()));
    // Nothing matched, so no namespace attribute: MaximumLBA stays the System identifier's, the
    // disk's size as the driver reports it (namespace 1 behind Lun 0).
    EXPECT_EQ(run.device->getAttributeUInt64(attrs::MaximumLBA()), 999u);
    // Namespace 1 is read first and its EUI-64 does not match. The refused list request follows,
    // then the query for all namespaces, whose id 4294967295 is 0xFFFFFFFF. Namespace 2 is not
    // tried by number, so the search ends without a result.
    EXPECT_EQ(run.record, (std::vector<std::string>{"NVME:Identify:cns=1,nsid=0", "SCSI:Inquiry:page=131",
                                                    "NVME:Identify:cns=0,nsid=1", "NVME:Identify:cns=2,nsid=0",
                                                    "NVME:Identify:cns=0,nsid=4294967295"}));
}

TEST(InboxNvmeEndToEnd, FaultsLeaveWhatTheyShould)
{
    // The two flags say which groups of attributes the NVMe identifier is expected to write
    // despite the fault. `drive` changes the drive itself, `inboxNvme` the driver in front of it.
    struct Case {
        const char* name;
        nlohmann::json drive;     // merged into the drive profile
        nlohmann::json inboxNvme;
        bool controllerAttributes;
        bool namespaceAttributes;
    };
    // Opcode 6 is Identify and the subcode picks the CNS value, so the first two faults hit one
    // structure each. Answers of 1000 bytes are short of the 4096 that Identify returns, so both
    // are discarded. In the last case the cut falls inside the name string; the EUI-64 descriptor
    // before it is whole and still finds the namespace.
    const Case cases[] = {
        {"failing Identify Namespace",
         {{"faults", {{{"opcode", 6}, {"subcode", 0}, {"action", "status"}}}}}, {}, true, false},
        // Without NN the page's identifiers leave no namespace to read.
        {"failing Identify Controller",
         {{"faults", {{{"opcode", 6}, {"subcode", 1}, {"action", "status"}}}}}, {}, false, false},
        {"short query answers", {}, {{"bytesReturned", {{"0x2D1400", 1000}}}}, false, false},
        {"page cut inside its last descriptor", {},
         {{"vpd83", {{"designators", {"eui64", "name68"}}, {"cutLast", 10}}}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty initializer makes a null JSON value, which is turned into an empty object here
        // so that the driver settings are an object in every case.
        nlohmann::json doc = machine(FEATURES, c.inboxNvme.is_null() ? nlohmann::json::object() : c.inboxNvme);
        // update() adds the "faults" key next to the existing ones; assigning would lose the
        // model, the serial number and the nvme profile.
        if (!c.drive.is_null()) doc["disks"][0]["drive"].update(c.drive);
        testsupport::InstalledMachine installed(doc);
        Identified run = identify();
        const Device& d = *run.device;
        // These two attributes serve as markers because the System identifier does not supply
        // them. ModelNumber and MaximumLBA would not do: they are present even when the drive
        // could not be read, as the checks below show.
        EXPECT_EQ(d.hasAttribute(attrs::VendorUniqueIdentifyPayload()), c.controllerAttributes);
        EXPECT_EQ(d.hasAttribute(attrs::NumLBAFormats()), c.namespaceAttributes);
        // The System identifier's identity stays where the drive's own could not be read.
        EXPECT_EQ(d.getAttributeString(attrs::ModelNumber()), "Orvik Vantage NVMe 1TB SSD");
        EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), 2097151u);
    }
}

// The translated pages, read through SCSI pass-through and decoded by sg3_utils.
class Translation : public ::testing::Test {
protected:
    // Sends a raw CDB through a newly opened connection and returns the bytes that came back. The
    // result can be shorter than `length`, so callers check its size before indexing.
    std::vector<std::uint8_t> read(const std::vector<std::uint8_t>& cdb, std::size_t length,
                                   std::uint8_t* status = nullptr)
    {
        auto connection = std::make_shared<dravo::connections::path::Connection>(DRIVE_PATH);
        connection->open();
        paths::scsi::msft::CommandPath path(connection);
        dravo::commands::scsi::ReadCommand command("raw");
        command.cdb = dravo::core::Payload(cdb.data(), static_cast<std::uint32_t>(cdb.size()));
        command.transferBytes = length;
        auto result = path.sendCommand(command, dravo::core::Payload(), {});
        // Reduces the outcome to two values: 0 for success and 2, the SCSI CHECK CONDITION code,
        // for any other status. It does not tell one failure from another.
        if (status) *status = static_cast<std::uint8_t>(result.status.code == 0 ? 0 : 2);
        const auto& out = result.outputPayload;
        return std::vector<std::uint8_t>(out.data(), out.data() + out.size());
    }
    static std::string decode(const std::string& tool, const std::vector<std::uint8_t>& bytes)
    {
        return sim::drives::test::sg3Decode(tool, bytes);
    }
};

TEST_F(Translation, PagesDecodeWithSg3Utils)
{
    // The expectations search the text printed by external tools, so the test is skipped on a
    // machine without them instead of failing.
    if (!sim::drives::test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    nlohmann::json nvme = FEATURES;
    testsupport::InstalledMachine installed(machine(nvme));

    const std::string inquiry = decode("sg_inq", read({0x12, 0, 0, 0, 36, 0}, 36));
    EXPECT_NE(inquiry.find("Vendor identification: NVMe"), std::string::npos) << inquiry;
    // The product field of standard INQUIRY data has 16 characters, so the model is cut after
    // "Orvik Vantage NV".
    EXPECT_NE(inquiry.find("Product identification: Orvik Vantage NV"), std::string::npos) << inquiry;
    // The revision field has four characters and holds the last four of the firmware "VX2B1234",
    // not the first four.
    EXPECT_NE(inquiry.find("Product revision level: 1234"), std::string::npos) << inquiry;

    const std::string serial = decode("sg_vpd", read({0x12, 1, 0x80, 0, 255, 0}, 255));
    // The translated serial number is not the drive's own ORV0001234 but the namespace's NGUID, in
    // groups of four hex digits joined by underscores and closed by a dot.
    EXPECT_NE(serial.find("0102_0304_0506_0708_090A_0B0C_0D0E_0F10."), std::string::npos) << serial;

    // Bytes 3 and 4 of the CDB form the allocation length, big-endian: 0x01FF = 511, the same
    // number as passed for the transfer.
    const std::string ids = decode("sg_vpd", read({0x12, 1, 0x83, 0x01, 0xFF, 0}, 511));
    EXPECT_NE(ids.find("0x0102030405060708090a0b0c0d0e0f10"), std::string::npos) << ids;
    EXPECT_NE(ids.find("0xf2b0e258a1b2c3d4"), std::string::npos) << ids;
    EXPECT_NE(ids.find("eui.0102030405060708090A0B0C0D0E0F10"), std::string::npos) << ids;

    // READ CAPACITY (16) as SBC lays it out: last LBA, then the block length, big-endian.
    const auto capacity = read({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    // Stops the test before the iterator range of 12 bytes could run past a shorter answer.
    ASSERT_GE(capacity.size(), 12u);
    // The last LBA is 2097152 - 1 = 0x1FFFFF, in eight bytes; the block length 0x200 = 512 follows
    // in four.
    EXPECT_EQ(std::vector<std::uint8_t>(capacity.begin(), capacity.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0x1F, 0xFF, 0xFF, 0, 0, 0x02, 0x00}));
}

TEST_F(Translation, LongPageAndRefusedCommands)
{
    nlohmann::json nvme = FEATURES;
    // The page is stretched to 600 bytes after its 4-byte header, 604 in all, more than the first
    // read of 511 bytes can return.
    testsupport::InstalledMachine installed(machine(nvme, {{"vpd83", {{"designators", {"eui64"}}, {"pageLength", 600}}}}));
    const auto first = read({0x12, 1, 0x83, 0x01, 0xFF, 0}, 511);
    ASSERT_GE(first.size(), 4u);
    // The length in the header must be that of the whole page even when the answer is cut short; a
    // caller needs it to know how much to ask for next.
    EXPECT_EQ((first[2] << 8) | first[3], 600);
    // The second read asks for 0x025C = 604 bytes, header included, and must get all of them.
    EXPECT_EQ(read({0x12, 1, 0x83, 0x02, 0x5C, 0}, 604).size(), 604u);

    // ATA PASS-THROUGH is not translated; the SCSI path reports the check condition.
    std::uint8_t status = 0;
    // The returned bytes are ignored on purpose: what counts is the status, which read() sets to 2
    // when the path reports a failure.
    read({0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, 512, &status);
    EXPECT_EQ(status, 2);

    // Neither ATA pass-through nor SMART reaches the drive.
    HANDLE h = CreateFileA(DRIVE_PATH, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // The requests below need a valid handle; without this stop they would fail for an unrelated
    // reason.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Each control code must be refused with ERROR_INVALID_FUNCTION. The error is read directly
    // after the call, before another Windows call can overwrite it, and printed with the code in
    // hex on a mismatch.
    for (DWORD code : {0x0004D02Cu, 0x0004D030u, 0x00074080u, 0x0007C088u}) {
        std::vector<BYTE> buffer(600, 0);
        DWORD bytes = 0;
        EXPECT_FALSE(DeviceIoControl(h, code, buffer.data(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &bytes, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << std::hex << code;
    }
    CloseHandle(h);
}

}  // namespace inbox_nvme_end_to_end_test_file
