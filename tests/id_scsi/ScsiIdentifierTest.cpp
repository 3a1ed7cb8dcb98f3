// The SCSI identifier over a scripted path: the commands it builds, what it reads from the
// answers at the SPC/SBC offsets, and how failed, empty or short answers leave the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravo/commands/scsi/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "tests/support/DeviceDoubles.h"

namespace scsi_identifier_test_file {

namespace attrs = dravo::core::attributes;
namespace scsi = dravo::protocol_identifiers::scsi;
using dravo::core::CommandResult;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using Bytes = std::vector<std::uint8_t>;

// Writes exactly width bytes: longer text is cut, shorter text is padded with blanks as SPC asks.
// The caller must make sure that b already holds offset + width bytes, since nothing here grows
// it.
void putText(Bytes& b, size_t offset, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i) b[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// Standard INQUIRY data as SPC lays it out; the serial in the first vendor-specific bytes.
Bytes inquiry(const std::string& vendor, const std::string& product, const std::string& revision,
              const std::string& serial = "")
{
    Bytes b(128, 0);
    b[2] = 0x06;
    b[3] = 0x12;
    // The additional length counts the bytes after byte 4, so 91 announces 5 + 91 = 96 bytes,
    // although the buffer has 128.
    b[4] = 91;
    putText(b, 8, vendor, 8);
    putText(b, 16, product, 16);
    putText(b, 32, revision, 4);
    // Without a serial, bytes 36 to 43 stay zero instead of blank. A test that wants a blank
    // serial passes eight spaces.
    if (!serial.empty()) putText(b, 36, serial, 8);
    return b;
}

// Unit serial number page: page code in byte 1, length in byte 3, text from byte 4. The buffer has
// room for 124 characters; a longer serial would write past its end.
Bytes serialPage(const std::string& serial)
{
    Bytes b(128, 0);
    b[1] = 0x80;
    b[3] = static_cast<std::uint8_t>(serial.size());
    for (size_t i = 0; i < serial.size(); ++i) b[4 + i] = static_cast<std::uint8_t>(serial[i]);
    return b;
}

Bytes capacity10(std::uint32_t lba, std::uint32_t blockLength)
{
    return {static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
            static_cast<std::uint8_t>(lba >> 8),  static_cast<std::uint8_t>(lba),
            static_cast<std::uint8_t>(blockLength >> 24), static_cast<std::uint8_t>(blockLength >> 16),
            static_cast<std::uint8_t>(blockLength >> 8),  static_cast<std::uint8_t>(blockLength)};
}

// Big-endian LBA in bytes 0 to 7 and block length in bytes 8 to 11. For example 0x1D1C0BEAF
// becomes 00 00 00 01 D1 C0 BE AF: the shift starts at 56 for the top byte and falls by 8 per
// byte.
Bytes capacity16(std::uint64_t lba, std::uint32_t blockLength)
{
    Bytes b(32, 0);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(lba >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(blockLength >> (24 - 8 * i));
    b[13] = 0x03;  // 8 logical blocks a physical one: not read here
    return b;
}

// Plays a transfer that ended early. The tests pass an n below the size of b; a larger one would
// append zeros instead.
Bytes prefix(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

// The payload is exactly as long as data, which is how a test presents a short or empty answer
// under a successful status.
CommandResult answer(const Bytes& data, Status status = dravo::core::statuses::success())
{
    CommandResult r;
    r.status = status;
    r.outputPayload = Payload(data.data(), static_cast<std::uint32_t>(data.size()));
    return r;
}

// A failed command carries no data. Code 11 is distinct from the identifier's own code 1 for "Not
// run.", so a test can see that the status was passed through.
CommandResult failure()
{
    return answer({}, Status(11, "SCSI command reported a problem."));
}

// A device whose "SCSI" set goes to a scripted path.
struct Harness {
    // Shared with the command path registered below, so a test can queue answers after
    // construction and read the sent commands afterwards.
    std::shared_ptr<dravo::testsupport::PathScript> script = std::make_shared<dravo::testsupport::PathScript>();
    Device device;

    Harness()
    {
        device.addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("scsi::scripted", nullptr, script));
        // The second argument must equal the name the path was registered with above; it ties the
        // "SCSI" set to that path.
        device.setCommandSet("SCSI", "scsi::scripted");
    }

    // Appends, so several calls build one queue. Answers have to be queued in the order in which
    // the identifier sends its commands: INQUIRY, page 80h if it is needed, READ CAPACITY(10),
    // then (16).
    void answers(std::vector<CommandResult> results)
    {
        for (auto& r : results) script->results.push_back(r);
    }

    // Uses a fresh identifier per call, so whatever a test finds afterwards is in the device and
    // the script.
    Status identify()
    {
        scsi::ProtocolIdentifier identifier;
        return identifier.identify(device);
    }

    std::vector<std::string> sent() const
    {
        std::vector<std::string> names;
        for (const auto& s : script->sent) names.push_back(s.command->getName());
        return names;
    }

    const dravo::commands::scsi::Command& command(size_t i) const
    {
        // Both steps throw instead of going wrong quietly: at() when fewer commands were sent, the
        // reference cast when the command is not a SCSI one.
        return dynamic_cast<const dravo::commands::scsi::Command&>(*script->sent.at(i).command);
    }

    Bytes cdb(size_t i) const
    {
        const Payload& p = command(i).cdb;
        return Bytes(p.data(), p.data() + p.size());
    }

    // Keeps a missing attribute (nullopt) apart from one that was written as empty text. Several
    // tests depend on that difference.
    std::optional<std::string> text(const dravo::core::Attribute& a) const
    {
        if (!device.hasAttribute(a)) return std::nullopt;
        return device.getAttributeString(a);
    }
};

// Tests use the harness members directly through inheritance. Those that loop over cases build a
// Harness of their own per case, so that no attribute or leftover answer carries over.
struct ScsiIdentifier : ::testing::Test, Harness {};

// A device with nothing but an ATA path has no "SCSI" set. The identifier must then send nothing,
// and must leave the model that was already recorded as the sole attribute.
TEST_F(ScsiIdentifier, NotRunWithoutAScsiPath)
{
    Device other;
    auto atascript = std::make_shared<dravo::testsupport::PathScript>();
    other.addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("ata::scripted", nullptr, atascript));
    other.setCommandSet("ATA", "ata::scripted");
    other.setAttributeString(attrs::ModelNumber(), "From Windows");
    Status status = scsi::ProtocolIdentifier().identify(other);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(status.category, 0);
    EXPECT_EQ(status.message, "Not run.");
    EXPECT_TRUE(atascript->sent.empty());
    EXPECT_EQ(other.getAttributes().size(), 1u);
}

TEST_F(ScsiIdentifier, IdentityAndSizeWithTheCommandsAsSent)
{
    // The last LBA 0x00FFFFFF is expected back as 16777215, so the value is stored as the drive
    // gives it and not turned into a block count.
    answers({answer(inquiry("KESTREL", "Kestrel SAS 4TB", "K101", "KS000042")), answer(capacity10(0x00FFFFFF, 512))});
    EXPECT_EQ(identify(), dravo::core::statuses::success());
    EXPECT_EQ(text(scsi::Vendor()), "KESTREL");
    EXPECT_EQ(device.getAttribute(scsi::Vendor()).getDisplayName(), "Vendor");
    EXPECT_EQ(device.getAttribute(scsi::Vendor()).getType(), "string");
    EXPECT_EQ(text(attrs::ModelNumber()), "Kestrel SAS 4TB");
    EXPECT_EQ(text(attrs::Firmware()), "K101");
    EXPECT_EQ(text(attrs::SerialNumber()), "KS000042");
    EXPECT_FALSE(device.hasAttribute(attrs::Orvik()));
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), 16777215u);
    EXPECT_EQ(device.getAttributeUInt64(attrs::SectorSize()), 512u);
    // The block length takes 4 bytes in the answer but is stored as a 64-bit value.
    EXPECT_EQ(device.getAttribute(attrs::SectorSize()).getSize(), 8u);
    EXPECT_TRUE(device.getAttributeBoolean(attrs::DownloadMicrocodePossible()));

    ASSERT_EQ(sent(), (std::vector<std::string>{"Inquiry", "ReadCapacity10"}));
    EXPECT_EQ(cdb(0), (Bytes{0x12, 0, 0, 0x00, 0x80, 0}));
    // Matches the allocation length 0x0080 in the CDB checked above; the two have to change
    // together.
    EXPECT_EQ(command(0).transferBytes, 128u);
    EXPECT_TRUE(command(0).dataIn);
    EXPECT_EQ(cdb(1), (Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(command(1).transferBytes, 8u);
    // These commands read from the drive, so nothing may be handed over as outgoing data.
    for (const auto& s : script->sent) EXPECT_EQ(s.payload.size(), 0u);
}

TEST_F(ScsiIdentifier, InquiryStatusIsReturnedAndTheSizeStillRead)
{
    // The capacity is queued directly behind the failed INQUIRY, so a failed INQUIRY must not lead
    // to a request for page 80h. The status returned is that of the INQUIRY, even though the
    // capacity command after it succeeds.
    answers({failure(), answer(capacity10(999, 4096))});
    Status status = identify();
    EXPECT_EQ(status.code, 11);
    EXPECT_EQ(status.category, 0);
    for (const auto& a : {scsi::Vendor(), attrs::ModelNumber(), attrs::Firmware(), attrs::SerialNumber()})
        EXPECT_FALSE(device.hasAttribute(a)) << a.getName();
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), 999u);
    EXPECT_EQ(device.getAttributeUInt64(attrs::SectorSize()), 4096u);
}

TEST_F(ScsiIdentifier, AllZeroOrEmptyInquiryWritesOnlyTheSize)
{
    // A successful INQUIRY may still say nothing, either as 128 zero bytes or as no bytes. Both
    // count as success, and the identity attributes stay absent instead of being written as empty
    // text.
    for (const Bytes& data : {Bytes(128, 0), Bytes{}}) {
        Harness f;
        f.answers({answer(data), answer(capacity10(0x1000, 512))});
        EXPECT_EQ(f.identify(), dravo::core::statuses::success());
        EXPECT_EQ(f.sent(), (std::vector<std::string>{"Inquiry", "ReadCapacity10"}));  // no page 80h either
        for (const auto& a : {scsi::Vendor(), attrs::ModelNumber(), attrs::Firmware(), attrs::SerialNumber()})
            EXPECT_FALSE(f.device.hasAttribute(a)) << a.getName();
        EXPECT_EQ(f.device.getAttributeUInt64(attrs::MaximumLBA()), 0x1000u);
    }
}

TEST_F(ScsiIdentifier, SerialFromTheUnitSerialNumberPage)
{
    struct Case {
        const char* name;
        Bytes standard;
        std::optional<CommandResult> page;  // none: no page request expected
        std::string serial;
    };
    // The page's serial is read as 20 characters from byte 4, so an answer needs 4 + 20 = 24
    // bytes. One of 23 bytes is dropped whole, giving an empty serial and not 19 characters. A
    // standard INQUIRY cut at 36 bytes ends just before the serial field and is treated like a
    // blank one, so the page is asked for.
    const Case cases[] = {
        {"blank standard serial", inquiry("KESTREL", "P", "R", "        "), answer(serialPage("  SER0123456789ABCDE")),
         "SER0123456789ABCDE"},
        {"20 characters whole", inquiry("KESTREL", "P", "R"), answer(serialPage("ABCDEFGHIJKLMNOPQRST")),
         "ABCDEFGHIJKLMNOPQRST"},
        {"only 20 characters are read", inquiry("KESTREL", "P", "R"), answer(serialPage("ABCDEFGHIJKLMNOPQRSTUVWX")),
         "ABCDEFGHIJKLMNOPQRST"},
        {"page refused", inquiry("KESTREL", "P", "R"), failure(), ""},
        {"page of 23 bytes", inquiry("KESTREL", "P", "R"), answer(prefix(serialPage("ABCDEFGHIJKLMNOPQRST"), 23)),
         ""},
        {"page of 24 bytes", inquiry("KESTREL", "P", "R"), answer(prefix(serialPage("ABCDEFGHIJKLMNOPQRST"), 24)),
         "ABCDEFGHIJKLMNOPQRST"},
        {"serial beyond a short answer", prefix(inquiry("KESTREL", "P", "R", "KS000042"), 36),
         answer(serialPage("FROMPAGE")), "FROMPAGE"},
        {"standard serial", inquiry("KESTREL", "P", "R", "KS000042"), std::nullopt, "KS000042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness f;
        // A serial from an earlier source must be replaced in every case, even by empty text when
        // neither the standard data nor the page gives one.
        f.device.setAttributeString(attrs::SerialNumber(), "FROM WINDOWS");
        f.answers({answer(c.standard)});
        // The page answer goes between INQUIRY and capacity because the page is requested before
        // the size.
        if (c.page) f.answers({*c.page});
        f.answers({answer(capacity10(1, 512))});
        EXPECT_EQ(f.identify(), dravo::core::statuses::success());
        EXPECT_EQ(f.text(attrs::SerialNumber()), c.serial);
        if (c.page) {
            // Asserted, not just expected: the checks below index the second command and make
            // sense only if it is the page request.
            ASSERT_EQ(f.sent(), (std::vector<std::string>{"Inquiry", "Inquiry", "ReadCapacity10"}));
            EXPECT_EQ(f.cdb(1), (Bytes{0x12, 0x01, 0x80, 0x00, 0x80, 0}));
            EXPECT_EQ(f.command(1).transferBytes, 128u);
        } else {
            EXPECT_EQ(f.sent(), (std::vector<std::string>{"Inquiry", "ReadCapacity10"}));
        }
    }
}

TEST_F(ScsiIdentifier, ShortInquiryReadsOnlyWhatCame)
{
    // 20 bytes hold the whole vendor (8 to 15) and four bytes of the product (16 to 19), hence
    // "Kest". Revision and serial start at 32 and 36, beyond the answer, and become empty text.
    // The two failures serve the page 80h request and READ CAPACITY(10); neither changes the
    // returned status.
    answers({answer(prefix(inquiry("KESTREL", "Kestrel SAS 4TB", "K101", "KS000042"), 20)), failure(), failure()});
    EXPECT_EQ(identify(), dravo::core::statuses::success());
    EXPECT_EQ(text(scsi::Vendor()), "KESTREL");
    EXPECT_EQ(text(attrs::ModelNumber()), "Kest");
    EXPECT_EQ(text(attrs::Firmware()), "");
    EXPECT_EQ(text(attrs::SerialNumber()), "");
}

TEST_F(ScsiIdentifier, CapacityTenThenSixteen)
{
    struct Case {
        const char* name;
        std::vector<CommandResult> results;  // after the INQUIRY
        std::vector<std::string> sent;
        std::optional<std::uint64_t> lba;
        std::optional<std::uint64_t> sectorSize;
    };
    const std::vector<std::string> ten{"Inquiry", "ReadCapacity10"};
    const std::vector<std::string> both{"Inquiry", "ReadCapacity10", "ReadCapacity16"};
    // The block length differs from the 512 and 520 used in the 10-byte answers, so a result shows
    // which command it came from.
    const Bytes sixteen = capacity16(0x1D1C0BEAFull, 4096);
    // Only a last LBA of 0xFFFFFFFF makes the identifier send the 16-byte command; 0xFFFFFFFE is
    // taken as it is. The long answer needs 8 + 4 = 12 bytes. If it fails or has 11, both values
    // of the short answer stay, with 0xFFFFFFFF as the LBA. A short answer under 8 bytes counts as
    // no answer, and the long command is not tried.
    const Case cases[] = {
        {"fits 32 bits", {answer(capacity10(0xFFFFFFFE, 512))}, ten, 0xFFFFFFFEu, 512},
        {"sixteen", {answer(capacity10(0xFFFFFFFF, 512)), answer(sixteen)}, both, 0x1D1C0BEAFull, 4096},
        {"sixteen of 12 bytes", {answer(capacity10(0xFFFFFFFF, 512)), answer(prefix(sixteen, 12))},
         both, 0x1D1C0BEAFull, 4096},
        {"sixteen fails", {answer(capacity10(0xFFFFFFFF, 512)), failure()}, both, 0xFFFFFFFFu, 512},
        {"sixteen of 11 bytes", {answer(capacity10(0xFFFFFFFF, 520)), answer(prefix(sixteen, 11))},
         both, 0xFFFFFFFFu, 520},
        {"ten fails", {failure()}, ten, std::nullopt, std::nullopt},
        {"ten of 7 bytes", {answer(Bytes(7, 0))}, ten, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness f;
        // The non-blank serial keeps the page 80h request away, so the expected lists hold a
        // single "Inquiry".
        f.answers({answer(inquiry("KESTREL", "P", "R", "S"))});
        f.answers(c.results);
        EXPECT_EQ(f.identify(), dravo::core::statuses::success());
        EXPECT_EQ(f.sent(), c.sent);
        if (c.sent.size() == 3) {
            EXPECT_EQ(f.cdb(2), (Bytes{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}));
            EXPECT_EQ(f.command(2).transferBytes, 32u);
        }
        EXPECT_EQ(f.device.hasAttribute(attrs::MaximumLBA()), c.lba.has_value());
        // The microcode flag is written together with the size: when no capacity could be read, it
        // is missing too.
        EXPECT_EQ(f.device.hasAttribute(attrs::DownloadMicrocodePossible()), c.lba.has_value());
        if (c.lba) {
            EXPECT_EQ(f.device.getAttributeUInt64(attrs::MaximumLBA()), *c.lba);
            // Safe to dereference because the cases that give an LBA also give a sector size.
            EXPECT_EQ(f.device.getAttributeUInt64(attrs::SectorSize()), *c.sectorSize);
        } else {
            EXPECT_FALSE(f.device.hasAttribute(attrs::SectorSize()));
        }
    }
}

// Drives behind an NVMe translation keep the whole model and revision already read, and the
// translation's identity never counts as the drive's own (an NVMe identifier must follow).
TEST_F(ScsiIdentifier, NvmeVendorKeepsTheLongerTexts)
{
    // 36 characters, while the INQUIRY product field holds 16. "Saldrick NVMe Pe" in the cases is
    // precisely its first 16 characters.
    const std::string longModel = "Saldrick NVMe Performance Series 1TB";
    struct Case {
        std::string vendor, product, revision;
        std::optional<std::string> model, firmware;  // present before
        std::string expectModel, expectFirmware;
    };
    // For the exact vendor "NVMe", a recorded text stays if it begins or ends with the new one;
    // otherwise the new one replaces it. "KS1" ends "1.BRZKS1", so that stays, but "ZKS1" lies in
    // the middle of "BRZKS1.0" and replaces it. Model and firmware are judged separately: that
    // same case keeps its model. Any other vendor, including "NVME" and "nvme", overwrites both.
    const Case cases[] = {
        {"NVMe", "Saldrick NVMe Pe", "BRZK", longModel, "BRZKS1  ", longModel, "BRZKS1  "},  // begins with
        {"NVMe", "Saldrick NVMe Pe", "KS1", longModel, "1.BRZKS1", longModel, "1.BRZKS1"},   // ends with
        {"NVMe", "Saldrick NVMe Pe", "ZKS1", longModel, "BRZKS1.0", longModel, "ZKS1"},      // neither
        {"NVMe", "Other Model", "BRZK", longModel, std::nullopt, "Other Model", "BRZK"},
        {"NVMe", "Saldrick NVMe Pe", "BRZK", std::nullopt, std::nullopt, "Saldrick NVMe Pe", "BRZK"},
        {"NVMe", "", "", longModel, "BRZKS1", longModel, "BRZKS1"},  // empty texts agree with anything
        {"NVME", "Saldrick NVMe Pe", "BRZK", longModel, "BRZKS1  ", "Saldrick NVMe Pe", "BRZK"},
        {"nvme", "Saldrick NVMe Pe", "BRZK", longModel, "BRZKS1  ", "Saldrick NVMe Pe", "BRZK"},
        {"KESTREL", "Saldrick NVMe Pe", "BRZK", longModel, "BRZKS1  ", "Saldrick NVMe Pe", "BRZK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor + "/" + c.product + "/" + c.revision);
        Harness f;
        // No value leaves the attribute absent, and then there is nothing to keep: the INQUIRY
        // text is written.
        if (c.model) f.device.setAttributeString(attrs::ModelNumber(), *c.model);
        if (c.firmware) f.device.setAttributeString(attrs::Firmware(), *c.firmware);
        f.answers({answer(inquiry(c.vendor, c.product, c.revision, "S")), answer(capacity10(1, 512))});
        // The status follows the vendor alone, whichever texts were kept.
        EXPECT_EQ(f.identify(), c.vendor == "NVMe" ? dravo::core::statuses::driveNotIdentified()
                                                    : dravo::core::statuses::success());
        EXPECT_EQ(f.text(attrs::ModelNumber()), c.expectModel);
        EXPECT_EQ(f.text(attrs::Firmware()), c.expectFirmware);
    }
}

TEST_F(ScsiIdentifier, OrvikFromTheProductOnly)
{
    struct Case {
        std::string vendor, product;
        bool orvik;
    };
    // The name is found in the product whatever its case, while a vendor of "ORVIK" does not
    // count.
    const Case cases[] = {{"KESTREL", "oRVIK Aster SAS", true}, {"ORVIK", "Aster SAS", false}, {"X", "Aster", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        Harness f;
        f.answers({answer(inquiry(c.vendor, c.product, "R", "S")), answer(capacity10(1, 512))});
        f.identify();
        EXPECT_EQ(f.device.hasAttribute(attrs::Orvik()), c.orvik);
        // Reading the absent attribute is expected to give false, so callers need not check for
        // its presence first.
        EXPECT_EQ(f.device.getAttributeBoolean(attrs::Orvik()), c.orvik);
    }
}

TEST_F(ScsiIdentifier, CloneIsAScsiIdentifier)
{
    scsi::ProtocolIdentifier identifier;
    auto copy = identifier.clone();
    EXPECT_NE(dynamic_cast<scsi::ProtocolIdentifier*>(copy.get()), nullptr);
    answers({answer(inquiry("KESTREL", "P", "R", "S")), answer(capacity10(7, 512))});
    // Runs the copy and not the original, to show that a clone can identify a device by itself.
    EXPECT_EQ(copy->identify(device), dravo::core::statuses::success());
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), 7u);
}

}  // namespace scsi_identifier_test_file
