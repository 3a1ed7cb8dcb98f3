// The System identifier against the simulated disk class layer: what each stack reports, the
// mended bounds of the descriptor, the size fallbacks, the address rules and GET_INFO.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/win/errors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace system_identifier_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using nlohmann::json;

// The values double as positions in the "disks" array of machine() and as the number in the device
// path, so the order here and there must stay the same.
enum Disk : size_t { Sata = 0, Usb = 1, Sas = 2, Nvme = 3 };

json ataDrive(const std::string& serial)
{
    return {{"protocol", "ATA"}, {"model", "Orvik Aster SATA SSD 512GB"}, {"serial", serial},
            {"firmware", "ASTR0107"}, {"capacityBlocks", 1000215216}};
}

// One disk on each stack, each at a place of its own.
json machine(const json& storage = json::object(), size_t disk = Sata)
{
    // Ports, targets and LUNs differ between the disks, so a value taken from the wrong one shows
    // up. The SAS disk's 7814037168 sectors of 512 bytes equal the drive's 976754646 blocks of
    // 4096. The NVMe disk states 2097152 sectors although its drive has 1953525168 blocks; the
    // tests expect the drive's figure. That disk has no address and is expected at 0/0/0.
    json doc = {
        {"controllers",
         {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
           {"personality", "inbox"}, {"port", 2}},
          {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "lsi_sas3"},
           {"mode", "sas"}, {"personality", "inbox"}, {"port", 3}},
          {{"name", "nvme0"}, {"pci", {{"vendor", "F2B0"}, {"device", "174A"}}}, {"service", "stornvme"},
           {"mode", "nvme"}, {"personality", "inbox-nvme"}, {"port", 4}}}},
        {"disks",
         {{{"controller", "sata0"}, {"stack", "ahci"}, {"address", {{"path", 0}, {"target", 5}, {"lun", 0}}},
           {"drive", ataDrive("S4EVNF0M123456")}},
          {{"controller", "sata0"}, {"stack", "sat"}, {"address", {{"path", 1}, {"target", 0}, {"lun", 0}}},
           {"drive", ataDrive("USB0000001")}},
          {{"controller", "sas0"}, {"stack", "sas"}, {"sectors", 7814037168ull}, {"sectorSize", 512},
           {"address", {{"path", 0}, {"target", 9}, {"lun", 2}}},
           {"drive",
            {{"protocol", "SCSI"}, {"model", "Kestrel SAS 4TB"}, {"serial", "KS000042"}, {"firmware", "K101"},
             {"scsi", {{"vendor", "KESTREL"}}}, {"logicalSectorSize", 4096}, {"capacityBlocks", 976754646}}}},
          {{"controller", "nvme0"}, {"stack", "inbox-nvme"}, {"sectors", 2097152},
           {"drive",
            {{"protocol", "NVMe"}, {"model", "Saldrick NVMe Performance Series 1TB"}, {"serial", "NV0000000001"},
             {"firmware", "BRZKS1  "}, {"firmwareFamily", "Saldrick"}, {"capacityBlocks", 1953525168}}}}}},
    };
    // Storage settings reach one disk, the SATA one by default. The empty default leaves the
    // simulated answers as they are.
    doc["disks"][disk]["drive"]["storage"] = storage;
    return doc;
}

std::string path(size_t disk)
{
    // Once the escapes are resolved this reads \\.\PHYSICALDRIVE0 for disk 0.
    return "\\\\.\\PHYSICALDRIVE" + std::to_string(disk);
}

struct Identified {
    Device device;
    dravo::core::Status status;
};

// Takes the device by value, so a test can pass one with attributes already recorded and compare
// with its own unchanged copy. The device path is set here and replaces one set earlier.
Identified identify(size_t disk, Device device = Device())
{
    device.setAttributeString(attrs::DevicePath(), path(disk));
    dravo::protocol_identifiers::system::ProtocolIdentifier identifier;
    dravo::core::Status status = identifier.identify(device);
    return {device, status};
}

std::optional<std::string> text(const Device& d, const dravo::core::Attribute& a)
{
    if (!d.hasAttribute(a)) return std::nullopt;
    return d.getAttributeString(a);
}

TEST(SystemIdentifier, EachStackReportsItsDrive)
{
    testsupport::InstalledMachine m(machine());
    struct Case {
        size_t disk;
        std::string model, serial, firmware;
        int32_t busType;
        std::uint64_t sectorSize, maximumLba;
        int32_t port, pathId, target, lun;
    };
    // SATA model: the 8-byte vendor "ATA" with its blanks is dropped, and 16 characters of "Orvik
    // Aster SATA SSD 512GB" remain. Its revision "0107" is the tail of "ASTR0107". For SAS the
    // vendor stays: "KESTREL" filled to 8 characters puts a single blank before the product. The
    // maximum LBA is the block count less one, for example 1000215216 - 1.
    const Case cases[] = {
        // The SATA port driver reports its SCSI translation: vendor "ATA", 16 model characters,
        // a 4-character revision; the active slot of GET_INFO is not answered there.
        {Sata, "Orvik Aster SATA", "S4EVNF0M123456", "0107", 11, 512, 1000215215, 2, 0, 5, 0},
        {Sas, "KESTREL Kestrel SAS 4TB", "KS000042", "K101", 10, 4096, 976754645, 3, 0, 9, 2},
        // The NVMe driver reports the whole model and revision, and answers GET_INFO.
        {Nvme, "Saldrick NVMe Performance Series 1TB", "NV0000000001", "BRZKS1  ", 17, 512, 1953525167, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        auto [d, status] = identify(c.disk);
        EXPECT_EQ(status, dravo::core::statuses::success());
        EXPECT_EQ(d.getAttributeString(attrs::ModelNumber()), c.model);
        EXPECT_EQ(d.getAttributeString(attrs::SerialNumber()), c.serial);
        EXPECT_EQ(d.getAttributeString(attrs::Firmware()), c.firmware);
        EXPECT_EQ(d.getAttributeInt32(attrs::BusType()), c.busType);
        EXPECT_EQ(d.getAttribute(attrs::BusType()).getSize(), 4u);
        EXPECT_EQ(d.getAttributeUInt64(attrs::SectorSize()), c.sectorSize);
        EXPECT_EQ(d.getAttribute(attrs::SectorSize()).getSize(), 8u);
        EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), c.maximumLba);
        EXPECT_EQ(d.getAttributeInt32(attrs::SCSIPortNumber()), c.port);
        EXPECT_EQ(d.getAttributeInt32(attrs::PathID()), c.pathId);
        EXPECT_EQ(d.getAttributeInt32(attrs::TargetID()), c.target);
        EXPECT_EQ(d.getAttributeInt32(attrs::Lun()), c.lun);
        EXPECT_EQ(d.getAttribute(attrs::Lun()).getSize(), 4u);
        // Only the SATA model contains the maker's name; for the other disks the attribute is
        // expected to read as false.
        EXPECT_EQ(d.getAttributeBoolean(attrs::Orvik()), c.disk == Sata);
    }
}

TEST(SystemIdentifier, RequestsInOrderWithTheirLayouts)
{
    testsupport::InstalledMachine m(machine());
    identify(Sata);
    auto records = sim::inbox::ioctls(*m);
    std::vector<DWORD> codes;
    for (const auto& r : records) codes.push_back(r.code);
    // The order is descriptor, extended geometry, SCSI address, then the GET_INFO request. The
    // classic geometry and the length request are missing because the extended one succeeded.
    EXPECT_EQ(codes, (std::vector<DWORD>{0x2D1400, 0x700A0, 0x41018, 0x4D008}));
    // Stops the test before the indexing below if a request is missing.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].inSize, 12u);
    EXPECT_EQ(records[0].outSize, 512u);
    EXPECT_EQ(records[0].input, std::vector<BYTE>(12, 0));
    EXPECT_EQ(records[1].outSize, 40u);
    EXPECT_EQ(records[2].outSize, 8u);
    const auto& getInfo = records[3].input;
    // The buffer is a 28-byte control header, a 24-byte firmware request block and 128 bytes for
    // the answer: 28 + 24 + 128 = 180. The same buffer serves for input and output.
    ASSERT_EQ(getInfo.size(), 180u);
    EXPECT_EQ(records[3].outSize, 180u);
    // Reads a 4-byte little-endian field at a byte offset from the start of the buffer.
    auto le = [&](size_t at) { return sim::inbox::getLe(getInfo, at, 4); };
    EXPECT_EQ(le(0), 28u);
    EXPECT_EQ(std::string(getInfo.begin() + 4, getInfo.begin() + 12), "FIRMWARE");
    EXPECT_EQ(le(12), 5u);
    EXPECT_EQ(le(16), 0x1B0780u);
    // The length in the header leaves out the header itself: 24 + 128 = 152.
    EXPECT_EQ(le(24), 152u);
    EXPECT_EQ(le(28), 1u);
    EXPECT_EQ(le(32), 24u);
    EXPECT_EQ(le(36), 1u);
    EXPECT_EQ(le(40), 1u);
    // The data offset counts from the start of the whole buffer, 28 + 24 = 52, and not from the
    // request block.
    EXPECT_EQ(le(44), 52u);
    EXPECT_EQ(le(48), 128u);
}

TEST(SystemIdentifier, ModelRules)
{
    struct Case {
        json vendor, product;
        std::string model;
        bool orvik;
    };
    // Vendor and product are joined as they come, then a leading "ATA" followed by a blank is
    // removed. "ATA" and "X" join to "ATAX", which has no blank there and stays whole. Blanks and
    // control characters at both ends are trimmed. The maker's name is matched in any case. With
    // both texts absent the model is still written, as empty text.
    const Case cases[] = {
        {"ATA     ", "Kestrel SSD", "Kestrel SSD", false},
        {"ata     ", "Kestrel SSD", "ata     Kestrel SSD", false},  // exact case only
        {"ATA", "X", "ATAX", false},                                // no blank after ATA
        {nullptr, "ATA Kestrel", "Kestrel", false},                 // the rule sees the joined text
        {"", "\x01  small orvik one \x7F", "small orvik one", true},
        {nullptr, nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        testsupport::InstalledMachine m(machine({{"vendor", c.vendor}, {"product", c.product}}));
        auto [d, status] = identify(Sata);
        EXPECT_EQ(text(d, attrs::ModelNumber()), c.model);
        EXPECT_EQ(d.hasAttribute(attrs::Orvik()), c.orvik);
    }
}

// A model without the name must not write false: the flag may come from an earlier identifier, and
// this one can only add it.
TEST(SystemIdentifier, AModelWithoutTheMakerLeavesOrvikAsItWas)
{
    testsupport::InstalledMachine m(machine({{"product", "Kestrel"}}));
    Device before;
    before.setAttributeBoolean(attrs::Orvik(), true);
    auto [d, status] = identify(Sata, before);
    EXPECT_TRUE(d.getAttributeBoolean(attrs::Orvik()));
}

TEST(SystemIdentifier, SerialAbsentAgainstBlank)
{
    {
        // A null serial means that the descriptor has none, so the attribute stays absent.
        testsupport::InstalledMachine m(machine({{"serial", nullptr}}));
        EXPECT_EQ(text(identify(Sata).device, attrs::SerialNumber()), std::nullopt);
    }
    {
        // This serial is present but trims down to nothing, so the attribute is written as empty
        // text.
        testsupport::InstalledMachine m(machine({{"serial", " \t \x02 "}}));
        EXPECT_EQ(text(identify(Sata).device, attrs::SerialNumber()), "");
    }
}

TEST(SystemIdentifier, DescriptorRevisionGoesOnlyIntoAnEmptyFirmwareUntrimmed)
{
    // The SATA stack does not answer GET_INFO by default, so the descriptor's revision is the only
    // source here. Its trailing blank has to survive, unlike the blanks around model and serial.
    testsupport::InstalledMachine m(machine({{"revision", "R1 "}}));
    EXPECT_EQ(text(identify(Sata).device, attrs::Firmware()), "R1 ");
    Device empty;
    // Empty text counts as no firmware, just like an absent attribute; "KNOWN" below is kept.
    empty.setAttributeString(attrs::Firmware(), "");
    EXPECT_EQ(text(identify(Sata, empty).device, attrs::Firmware()), "R1 ");
    Device known;
    known.setAttributeString(attrs::Firmware(), "KNOWN");
    EXPECT_EQ(text(identify(Sata, known).device, attrs::Firmware()), "KNOWN");
}

// Descriptor texts must stay inside the bytes the driver returned.
TEST(SystemIdentifier, DescriptorBounds)
{
    // The request has a 512-byte buffer, so offset 512 is the first one outside, and 0xFFFFFFFF
    // would wrap if a length were added to it in 32 bits. An answer of 75 bytes leaves 75 - 71 = 4
    // serial characters, "S4EV". The 600-character serial ends with the buffer, after 512 - 71 =
    // 441.
    struct Case {
        json storage;
        std::optional<std::string> serial;
    };
    // The SATA descriptor: 40-byte head, then vendor (9 bytes), product (17), revision (5) and
    // the serial from byte 71.
    const Case cases[] = {
        {{{"offsets", {{"serial", 512}}}}, std::nullopt},
        {{{"offsets", {{"serial", 0xFFFFFFFFu}}}}, std::nullopt},
        {{{"bytesReturned", 71}}, std::nullopt},                     // offset at the end of the answer
        {{{"bytesReturned", 75}}, "S4EV"},                           // no terminator: ends with the answer
        {{{"serial", std::string(600, 'S')}}, std::string(512 - 71, 'S')},  // longer than the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage.dump());
        testsupport::InstalledMachine m(machine(c.storage));
        auto [d, status] = identify(Sata);
        EXPECT_EQ(status, dravo::core::statuses::success());
        EXPECT_EQ(text(d, attrs::SerialNumber()), c.serial);
        // The product lies before byte 71, so a bad serial offset or an answer cut from there on
        // must not cost the model.
        EXPECT_EQ(text(d, attrs::ModelNumber()), "Orvik Aster SATA");
    }
}

TEST(SystemIdentifier, DescriptorFailureWritesNothingOfIt)
{
    json doc = machine();
    // The path limits the failure to the SATA disk, and the code to the descriptor request.
    doc["faults"] = {{{"operation", "ioctl"}, {"path", path(Sata)}, {"ioctl", 0x2D1400}, {"error", ERROR_NOT_SUPPORTED}}};
    testsupport::InstalledMachine m(doc);
    dravo::testsupport::LogCapture log;
    auto [d, status] = identify(Sata);
    // A failed descriptor is logged, not returned: the status stays success because the device
    // could be opened.
    EXPECT_EQ(status, dravo::core::statuses::success());
    // The list includes sector size and maximum LBA: without the descriptor, no size is written
    // either.
    for (const auto& a : {attrs::ModelNumber(), attrs::SerialNumber(), attrs::Firmware(), attrs::BusType(),
                          attrs::SectorSize(), attrs::MaximumLBA()})
        EXPECT_FALSE(d.hasAttribute(a)) << a.getName();
    EXPECT_TRUE(log.hasMessageContaining("IOCTL_STORAGE_QUERY_PROPERTY failed: 50"));
    // The address and GET_INFO are still asked for.
    EXPECT_EQ(d.getAttributeInt32(attrs::TargetID()), 5);
}

TEST(SystemIdentifier, SizeFallsBackFromExtendedToClassicToLength)
{
    // Gives 1000204886016 / 512 = 1953525168 blocks, a count unlike the drive's own 1000215216, so
    // a result shows that it came from the override.
    const std::uint64_t bytes = 1000204886016ull;
    // Makes each listed request fail. Failing 0x700A0 leads to the classic geometry 0x70000,
    // failing that as well leads to the length request 0x7405C.
    auto fail = [](std::vector<DWORD> codes) {
        json faults = json::array();
        for (DWORD c : codes) faults.push_back({{"operation", "ioctl"}, {"ioctl", c}, {"error", ERROR_INVALID_FUNCTION}});
        return faults;
    };
    // The length request gives bytes without a sector size, so it is divided by the recorded one:
    // with 4096 the maximum LBA is 244190646 - 1, and with none recorded nothing is written. 100
    // bytes hold no whole 512-byte block, and 0 - 1 would wrap. 2^50 cylinders × 255 × 63 is about
    // 1.8 × 10^19, above the signed 64-bit limit. In these cases and for negative counts the
    // maximum LBA stays absent.
    struct Case {
        const char* name;
        json storage;
        json faults;
        std::optional<std::uint32_t> recordedSectorSize;  // what an earlier identifier left
        // No value in sectorSize means that the identifier did not write it, not that the
        // attribute is absent afterwards.
        std::optional<std::uint64_t> sectorSize, maximumLba;
    };
    // Classic geometry: the drive's 1000215216 blocks make 62260 cylinders of 255 × 63 sectors,
    // a little less than the whole disk.
    const Case cases[] = {
        {"extended", {{"diskSize", bytes}}, json::array(), 512, 512, 1953525167},
        {"classic", {{"length", bytes}}, fail({0x700A0}), 512, 512, 62260ull * 255 * 63 - 1},
        {"length", {{"length", bytes}}, fail({0x700A0, 0x70000}), 512, std::nullopt, 1953525167},
        {"length with the recorded size", {{"length", bytes}}, fail({0x700A0, 0x70000}), 4096, std::nullopt,
         bytes / 4096 - 1},
        {"nothing recorded", {{"length", bytes}}, fail({0x700A0, 0x70000}), std::nullopt, std::nullopt, std::nullopt},
        {"length fails too", json::object(), fail({0x700A0, 0x70000, 0x7405C}), 512, std::nullopt, std::nullopt},
        // 0 bytes per sector counts as a failed request, so the length is asked for.
        {"zero sector size", {{"bytesPerSector", 0}, {"length", bytes}}, json::array(), 512, std::nullopt,
         1953525167},
        {"no whole block", {{"diskSize", 100}}, json::array(), 512, 512, std::nullopt},
        {"overflowing product", {{"cylinders", 1ll << 50}}, fail({0x700A0}), 512, 512, std::nullopt},
        {"negative cylinders", {{"cylinders", -5}}, fail({0x700A0}), 512, 512, std::nullopt},
        {"negative length", {{"length", -4096}}, fail({0x700A0, 0x70000}), 512, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = machine(c.storage);
        doc["faults"] = c.faults;
        testsupport::InstalledMachine m(doc);
        Device before;
        // Recorded with 4 bytes on purpose: the identifier writes 8, so the size of the attribute
        // tells who wrote it last, even where both values are 512.
        if (c.recordedSectorSize) before.setAttributeUInt32(attrs::SectorSize(), *c.recordedSectorSize);
        Device d = identify(Sata, before).device;
        if (c.sectorSize) {
            EXPECT_EQ(d.getAttributeUInt64(attrs::SectorSize()), *c.sectorSize);
            EXPECT_EQ(d.getAttribute(attrs::SectorSize()).getSize(), 8u);
        } else {
            // Untouched: what was recorded before stays as it was.
            EXPECT_EQ(d.hasAttribute(attrs::SectorSize()), c.recordedSectorSize.has_value());
            if (c.recordedSectorSize) {
                EXPECT_EQ(d.getAttribute(attrs::SectorSize()).getSize(), 4u);
            }
        }
        EXPECT_EQ(d.hasAttribute(attrs::MaximumLBA()), c.maximumLba.has_value());
        if (c.maximumLba) {
            EXPECT_EQ(d.getAttributeUInt64(attrs::MaximumLBA()), *c.maximumLba);
        }
    }
}

TEST(SystemIdentifier, AddressRules)
{
    {
        // A USB bridge: the address is not asked for.
        testsupport::InstalledMachine m(machine());
        dravo::testsupport::LogCapture log;
        // Bus type 7 alone decides this. The simulated disk does have an address, path 1, but the
        // request must not even be sent.
        auto [d, status] = identify(Usb);
        EXPECT_EQ(d.getAttributeInt32(attrs::BusType()), 7);
        for (const auto& a : {attrs::SCSIPortNumber(), attrs::PathID(), attrs::TargetID(), attrs::Lun()})
            EXPECT_FALSE(d.hasAttribute(a)) << a.getName();
        EXPECT_TRUE(sim::inbox::ioctls(*m, 0x41018).empty());
        EXPECT_TRUE(log.hasMessageContaining("Not using information from IOCTL_SCSI_GET_ADDRESS"));
    }
    {
        json doc = machine();
        // 255 in path, target or LUN is taken as not given and leaves that attribute absent. The
        // port number comes in the same answer and is still written.
        doc["disks"][Sata]["address"] = {{"path", 255}, {"target", 255}, {"lun", 255}};
        testsupport::InstalledMachine m(doc);
        auto [d, status] = identify(Sata);
        EXPECT_EQ(d.getAttributeInt32(attrs::SCSIPortNumber()), 2);
        for (const auto& a : {attrs::PathID(), attrs::TargetID(), attrs::Lun()}) EXPECT_FALSE(d.hasAttribute(a));
    }
    {
        // Any other bus with a failing request gets no address either, and goes on.
        json doc = machine();
        doc["faults"] = {{{"operation", "ioctl"}, {"ioctl", 0x41018}, {"error", ERROR_INVALID_FUNCTION}}};
        testsupport::InstalledMachine m(doc);
        dravo::testsupport::LogCapture log;
        auto [d, status] = identify(Sata);
        EXPECT_FALSE(d.hasAttribute(attrs::SCSIPortNumber()));
        EXPECT_TRUE(log.hasMessageContaining("IOCTL_SCSI_GET_ADDRESS failed: 1"));
        // The GET_INFO request comes after the address, so its presence shows that the failure did
        // not end the identification.
        EXPECT_EQ(sim::inbox::ioctls(*m, 0x4D008).size(), 1u);
    }
}

TEST(SystemIdentifier, ActiveSlotRevisionFromGetInfo)
{
    const json threeSlots = json::array({{{"number", 1}, {"revision", "REV1"}},
                                         {{"number", 2}, {"revision", "REV2"}},
                                         {{"number", 3}, {"revision", "REV3"}}});
    // Builds n consecutive slots with the revisions R1 to Rn, so the expected text names the slot
    // that was read.
    auto slots = [](int n) {
        json list = json::array();
        for (int i = 1; i <= n; ++i) list.push_back({{"number", i}, {"revision", "R" + std::to_string(i)}});
        return list;
    };
    struct Case {
        const char* name;
        json getInfo;
        std::string firmware;  // the descriptor revision "0107" unless GET_INFO gave one
    };
    // The data starts at byte 52 with a 16-byte head, so 52 + 16 = 68 returned bytes are the least
    // accepted; REV1 is then read although its slot lies behind them. Slot n starts at 52 + 16 ×
    // n: slot 7 fills bytes 164 to 179, the last of 180, and slot 8 would start at 180. An entry
    // whose number differs from the active slot is refused. At offset 170 only 10 bytes are left,
    // and 0xFFFFFFF0 plus a length would wrap in 32 bits.
    const Case cases[] = {
        {"active slot 2", {{"activeSlot", 2}, {"slots", threeSlots}}, "REV2"},
        {"68 bytes", {{"activeSlot", 1}, {"slots", threeSlots}, {"bytes", 68}}, "REV1"},
        {"67 bytes", {{"activeSlot", 1}, {"slots", threeSlots}, {"bytes", 67}}, "0107"},
        {"active slot 0", {{"activeSlot", 0}, {"slots", threeSlots}}, "0107"},
        {"above the slot count", {{"activeSlot", 3}, {"slotCount", 2}, {"slots", threeSlots}}, "0107"},
        {"slot 7 is the last inside the buffer", {{"activeSlot", 7}, {"slots", slots(7)}}, "R7"},
        {"slot 8 lies past the buffer", {{"activeSlot", 8}, {"slotCount", 8}, {"slots", slots(7)}}, "0107"},
        {"mismatched slot number",
         {{"activeSlot", 2}, {"slots", json::array({{{"number", 1}, {"revision", "A"}}, {{"number", 3}, {"revision", "B"}}})}},
         "0107"},
        {"a blank revision is written too", {{"slots", json::array({{{"number", 1}, {"revision", ""}}})}}, ""},
        {"full 8 characters, untrimmed", {{"slots", json::array({{{"number", 1}, {"revision", "AB  1.0 "}}})}},
         "AB  1.0 "},
        // Read where the driver says: over the request block, where no slot is active.
        {"offset moved by the driver", {{"activeSlot", 1}, {"slots", threeSlots}, {"dataBufferOffset", 36}}, "0107"},
        {"offset past the buffer", {{"activeSlot", 1}, {"slots", threeSlots}, {"dataBufferOffset", 170}}, "0107"},
        {"offset far past the buffer", {{"activeSlot", 1}, {"slots", threeSlots}, {"dataBufferOffset", 0xFFFFFFF0u}},
         "0107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::InstalledMachine m(machine({{"getInfo", c.getInfo}}));
        // When GET_INFO gives nothing usable, the descriptor's "0107" written earlier must stay.
        EXPECT_EQ(text(identify(Sata).device, attrs::Firmware()), c.firmware);
    }
}

TEST(SystemIdentifier, GetInfoReplacesAKnownFirmware)
{
    testsupport::InstalledMachine m(machine());
    Device known;
    known.setAttributeString(attrs::Firmware(), "STALE");
    // Unlike the descriptor's revision, which fills only an empty firmware, the active slot's
    // revision replaces a recorded one. Its two trailing blanks are kept.
    EXPECT_EQ(text(identify(Nvme, known).device, attrs::Firmware()), "BRZKS1  ");
}

TEST(SystemIdentifier, AnOpenFailureWritesNothing)
{
    json doc = machine();
    doc["faults"] = {{{"operation", "open"}, {"path", path(Sata)}, {"error", ERROR_ACCESS_DENIED}}};
    testsupport::InstalledMachine m(doc);
    dravo::testsupport::LogCapture log;
    // Covers a disk that exists but refuses to open, and number 9, which is not among the
    // machine's four disks.
    for (size_t disk : {size_t{Sata}, size_t{9}}) {
        Device d;
        d.setAttributeString(attrs::DevicePath(), path(disk));
        dravo::protocol_identifiers::system::ProtocolIdentifier identifier;
        dravo::core::Status status = identifier.identify(d);
        // Category 1 carries the Windows error as its code, here 5 or the one for a file not
        // found. Unlike a failed request later on, a failed open is returned to the caller.
        EXPECT_EQ(status.category, 1);
        EXPECT_EQ(status.code, disk == Sata ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        EXPECT_FALSE(status.message.empty());
        // The device path set above is the one attribute left.
        EXPECT_EQ(d.getAttributes().size(), 1u);
    }
    EXPECT_TRUE(log.hasMessageContaining("Connection failed: 5"));
    // No request may be sent without a handle, so the log of the simulated machine stays empty.
    EXPECT_TRUE(sim::inbox::ioctls(*m).empty());
    EXPECT_EQ(sim::openDeviceHandles(path(Sata)), 0u);
}

TEST(SystemIdentifier, CloneIsASystemIdentifierAndTheHandleIsClosed)
{
    testsupport::InstalledMachine m(machine());
    dravo::protocol_identifiers::system::ProtocolIdentifier identifier;
    auto copy = identifier.clone();
    ASSERT_NE(dynamic_cast<dravo::protocol_identifiers::system::ProtocolIdentifier*>(copy.get()), nullptr);
    Device d;
    d.setAttributeString(attrs::DevicePath(), path(Sas));
    EXPECT_EQ(copy->identify(d), dravo::core::statuses::success());
    // Both identifiers are still alive here, so a count of zero means that identify() itself
    // closed the handle, not a destructor.
    EXPECT_EQ(sim::openDeviceHandles(path(Sas)), 0u);
}

}  // namespace system_identifier_test_file
