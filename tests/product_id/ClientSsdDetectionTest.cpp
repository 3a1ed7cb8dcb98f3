// Client drives that no rule names, found from their vendor data page. A first identify marks
// such a drive as the maker's by its brand word; detection and the marketing-name page take
// effect on the next identify, as the update's re-identify does. An SMI drive (one the
// detection found) never has its marketing-name page read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Command.h"
#include "dravo/core/device/Device.h"
#include "tests/product_id/ProductRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace product_id_test {
namespace client_ssd_detection_test_file {

namespace attributes = dravo::core::attributes;
using nlohmann::json;

constexpr std::uint64_t k512GBlocks = 1000215216;  // 512,110,190,592 bytes of 512

// The defaults form a page that detection accepts in full. A case changes one field to see which
// results depend on it.
struct Page {
    std::string signature = "GwRev";
    std::string line = "XS";
    std::string configuration = "X1YA";  // OEM code '1', form-factor code 'A'
};

std::string pageHex(const Page& page)
{
    std::vector<std::uint8_t> bytes(4096, 0);
    // Copies the characters without a terminator and without a bounds check, so a text must fit
    // before the next field: the product line has just the two bytes 168 and 169 before the
    // revision at 170.
    auto put = [&](std::size_t at, const std::string& text) { std::copy(text.begin(), text.end(), bytes.begin() + at); };
    put(160, page.signature);
    put(168, page.line);
    put(170, "G101");
    put(174, page.configuration);
    return hex(bytes);
}

// The effects value is the drive's log entry for opcode 0xC2, the vendor read. In oacs the two
// values differ in bit 3 (0x8), namespace management. The control character in the marketing name
// has to be gone from the product family.
json clientDrive(const Page& page, std::uint32_t effects, std::uint64_t blocks = k512GBlocks, bool namespaces = false)
{
    return {{"model", "Orvik Client NVMe 512GB"},
            {"serial", "CL0000000001"},
            {"nvme",
             {{"oacs", namespaces ? "0x000E" : "0x0006"},
              {"commandEffects", {{"0xC2", effects}}},
              {"marketingName", "ORVIK Client\u0001 Pro"},
              {"vendorCommands", {{"0xC2", {{"data", pageHex(page)}, {"cdw12", "0x58"}}}}},
              {"namespaces", {{{"nsid", 1}, {"blocks", blocks}, {"lbaSize", 512}}}}}}};
}

// Counts the vendor reads in the device's command history. A result may carry no command, hence
// the null check before the name is read.
int vendorReads(const dravo::core::Device& device)
{
    int reads = 0;
    for (const auto& result : device.getCommandHistory().getResults())
        if (result.command && result.command->getName() == "VUReadCommand") ++reads;
    return reads;
}

struct Case {
    const char* name;
    json drive;
    bool sent;
    std::vector<std::pair<dravo::core::Attribute, std::string>> expected;  // "" : absent
};

TEST(ClientSsdDetection, OnTheSecondIdentify)
{
    // Not detected as SMI, so the marketing-name page is read and supplies the family.
    const std::vector<std::pair<dravo::core::Attribute, std::string>> nothing = {
        {attributes::SMI(), "false"}, {attributes::Product(), ""}, {attributes::ConfigID(), ""},
        {attributes::ProductFamily(), "ORVIK Client Pro"}};
    // The page was accepted, so the drive is SMI, but no product follows from it. The family
    // remains the one from the brand word because the marketing name is not read.
    const std::vector<std::pair<dravo::core::Attribute, std::string>> onlySmi = {
        {attributes::SMI(), "true"}, {attributes::Product(), ""}, {attributes::GlintrowRevision(), ""},
        {attributes::ProductFamily(), "Orvik SSD"}};
    Page lowerCase;
    lowerCase.signature = "gwRev";
    Page blank;
    // Same length as the real signature, with a blank in place of the last letter.
    blank.signature = "GwRe ";
    Page unknownLine;
    unknownLine.line = "XZ";
    Page oem4;
    oem4.configuration = "X4YA";
    Page formD;
    formD.configuration = "X1YD";
    // In an effects entry bit 0 means supported, bit 1 that the command may change data, and bits
    // 16 to 18 restrict its submission. Thus 0x1 lets the read go out, while 0x3 and 0x10001 hold
    // it back. ConfigID joins the page's configuration and the size in gigabytes, as in X1YA_512.
    // 125,000,000 blocks of 512 bytes are 64 GB. An unknown OEM or form-factor code drops that one
    // attribute and leaves the product in place.
    const Case cases[] = {
        {"the Saldrick key", clientDrive({}, 0x00000001), true,
         {{attributes::SMI(), "true"},
          {attributes::Product(), "Saldrick"},
          {attributes::GlintrowRevision(), "G101"},
          {attributes::ConfigID(), "X1YA_512"},
          {attributes::ProductFamily(), "ORVIK K47 Series"},
          {attributes::OEM(), "Generic"},
          {attributes::FormFactor(), "_2_5"}}},
        {"a read that changes data", clientDrive({}, 0x00000003), false, nothing},
        {"a read with a submission restriction", clientDrive({}, 0x00010001), false, nothing},
        {"the signature in another case", clientDrive(lowerCase, 1), true, nothing},
        {"the signature with a blank", clientDrive(blank, 1), true, nothing},
        {"namespace management", clientDrive({}, 1, k512GBlocks, true), true, onlySmi},
        {"64 gigabytes", clientDrive({}, 1, 125000000), true, onlySmi},
        {"an unknown product line", clientDrive(unknownLine, 1), true, onlySmi},
        {"OEM code 4", clientDrive(oem4, 1), true,
         {{attributes::Product(), "Saldrick"}, {attributes::ConfigID(), "X4YA_512"}, {attributes::OEM(), ""},
          {attributes::FormFactor(), "_2_5"}}},
        {"form-factor code D", clientDrive(formD, 1), true,
         {{attributes::Product(), "Saldrick"}, {attributes::GlintrowRevision(), "G101"}, {attributes::OEM(), "Generic"},
          {attributes::FormFactor(), ""}}},
        {"no commands-effects log", [] { json d = clientDrive({}, 1); d["nvme"]["lpa"] = "0x00"; return d; }(), false,
         nothing},
    };
    for (const Case& c : cases) {
        testsupport::InstalledMachine machine(nvmeMachine(c.drive));
        auto device = nvmeDevice();
        device->identify();
        // The first identify must not send the read even to a drive that qualifies, since it only
        // sets the brand mark that detection relies on.
        EXPECT_EQ(vendorReads(*device), 0) << c.name;
        EXPECT_EQ(device->getAttributeString(attributes::ProductFamily()), "Orvik SSD") << c.name;
        device->identify();
        // The first pass made no vendor read, so a count of 1 belongs to the second.
        EXPECT_EQ(vendorReads(*device), c.sent ? 1 : 0) << c.name;
        for (const auto& [descriptor, value] : c.expected) {
            // A missing attribute becomes an empty text here, the same form the expected lists
            // use. Booleans are spelled out so that one list can hold both types.
            const std::string got = !device->hasAttribute(descriptor)  ? ""
                                    : descriptor.getType() == "boolean" ? (device->getAttributeBoolean(descriptor) ? "true" : "false")
                                                                        : device->getAttributeString(descriptor);
            EXPECT_EQ(got, value) << c.name << ": " << descriptor.getName();
        }
    }
}

TEST(ClientSsdDetection, RecordsTheEffectsEntry)
{
    // Uses an entry that forbids the read, which shows that the value is logged even when the
    // command is not sent.
    testsupport::InstalledMachine machine(nvmeMachine(clientDrive({}, 0x00010001)));
    auto device = nvmeDevice();
    device->identify();
    // Created between the two identifies, so the messages checked below come from the second one.
    dravo::testsupport::LogCapture log;
    device->identify();
    EXPECT_TRUE(log.hasMessageContaining("Returned Payload of size: 4096"));
    EXPECT_TRUE(log.hasMessageContaining("VU_READ_COMMAND Effects: 0x10001"));
}

}  // namespace client_ssd_detection_test_file
}  // namespace product_id_test
