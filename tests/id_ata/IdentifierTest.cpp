// The ATA identifier over scripted paths: which commands go where, and what each IDENTIFY
// DEVICE word turns into on the device.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "tests/id_ata/IdentifyData.h"
#include "tests/support/DeviceDoubles.h"

namespace identifier_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::Device;
using dravo::core::Status;
using dravo::protocol_identifiers::ata::ProtocolIdentifier;
using dravo::testsupport::PathScript;
using dravo::testsupport::ScriptedCommandPath;
using idata::IdentifyData;

// One scripted reply. The default empty payload suits CHECK POWER MODE, which returns no data; an
// IDENTIFY reply carries the bytes built with IdentifyData.
dravo::core::CommandResult answer(const Status& status, const dravo::core::Payload& data = {})
{
    dravo::core::CommandResult r;
    r.status = status;
    r.outputPayload = data;
    return r;
}

// Serves the flags that a test reads through their key text rather than through an accessor in
// attrs.
Attribute key(const std::string& name) { return Attribute(name, name, "boolean"); }

// GoogleTest builds a new fixture for each test, but loops inside a test share the two scripts.
// Assigning a new Device clears attributes and mappings and leaves the scripts alone, so each
// round must queue just the replies it will use. One left over would answer the first command of
// the next round.
struct AtaIdentifier : ::testing::Test {
    Device device;
    std::shared_ptr<PathScript> ata = std::make_shared<PathScript>();
    std::shared_ptr<PathScript> smart = std::make_shared<PathScript>();

    // The command set is routed by path name, so both calls must use the same "<set> path" text.
    // The script is shared with the path, which lets a test queue replies and read the sent
    // commands after the path is handed over.
    void map(const std::string& set, const std::shared_ptr<PathScript>& script)
    {
        device.addCommandPath(std::make_shared<ScriptedCommandPath>(set + " path", nullptr, script));
        device.setCommandSet(set, set + " path");
    }

    // Runs the identifier on an "ATA" device whose IDENTIFY answers with `id`.
    Status identify(const IdentifyData& id)
    {
        // Maps ATA only when the device lacks it, so a test can set attributes or map paths first,
        // and a device replaced between two calls is mapped again to the same script.
        if (!device.supportsCommandSet("ATA")) map("ATA", ata);
        ata->results.push_back(answer(Status()));  // CHECK POWER MODE
        ata->results.push_back(answer(Status(), id.payload()));
        return ProtocolIdentifier().identify(device);
    }

    // Turns the recorded commands into "set:name" texts. The set is included because
    // IdentifyDevice exists in an ATA and a SMART form that share the name.
    std::vector<std::string> sent(const PathScript& script)
    {
        std::vector<std::string> out;
        for (const auto& s : script.sent) out.push_back(s.command->getCommandSet() + ":" + s.command->getName());
        return out;
    }
};

// A CSMI device gets IDENTIFY alone, without the power mode check in front. The firmware text "T0"
// is there because an answer with serial, revision and model all empty is refused; most tests
// below use it for the same reason.
TEST_F(AtaIdentifier, CheckPowerModeThenIdentifyExceptBehindCsmi)
{
    EXPECT_EQ(identify(IdentifyData().firmware("T0")).code, 0);
    EXPECT_EQ(sent(*ata), (std::vector<std::string>{"ATA:CheckPowerMode", "ATA:IdentifyDevice"}));

    // The script keeps recording across runs, so the first run's two commands are dropped before
    // the second is compared.
    ata->sent.clear();
    device.setAttributeBoolean(attrs::CSMI(), true);
    // Only one reply is queued, since no CHECK POWER MODE is sent here. With a second one in
    // front, IDENTIFY would receive the empty reply.
    ata->results.push_back(answer(Status(), IdentifyData().firmware("T0").payload()));
    EXPECT_EQ(ProtocolIdentifier().identify(device).code, 0);
    EXPECT_EQ(sent(*ata), (std::vector<std::string>{"ATA:IdentifyDevice"}));
}

// With both sets mapped, ATA is chosen and its failure is final. The IDENTIFY status comes back
// unchanged and SMART is not tried as a second way.
TEST_F(AtaIdentifier, AtaIsUsedBeforeSmartWithoutFallback)
{
    map("ATA", ata);
    map("SMART", smart);
    const Status failed(1, 31, "A device attached to the system is not functioning.");
    ata->results.push_back(answer(Status(3, 2, "CHECK POWER MODE failed")));  // ignored
    // The failed reply carries a complete identity on purpose: the missing serial number at the
    // end shows that data from a failed command is not parsed.
    ata->results.push_back(answer(failed, IdentifyData().firmware("T0").serial("NOTUSED").payload()));
    Status result = ProtocolIdentifier().identify(device);
    EXPECT_EQ(result, failed);
    // The text is compared separately, so the check does not depend on what Status equality
    // covers.
    EXPECT_EQ(result.message, failed.message);
    EXPECT_EQ(sent(*ata).size(), 2u);
    EXPECT_TRUE(smart->sent.empty());
    EXPECT_FALSE(device.getAttributes().contains(attrs::SerialNumber()));
}

// One reply is enough, because the SMART form is sent without a power mode check. A CheckPowerMode
// on this path would take the reply and show up in the list.
TEST_F(AtaIdentifier, SmartOnlyDeviceGetsTheSmartFormAlone)
{
    map("SMART", smart);
    smart->results.push_back(answer(Status(), IdentifyData().firmware("T0").serial("SMART01").payload()));
    EXPECT_EQ(ProtocolIdentifier().identify(device).code, 0);
    EXPECT_EQ(sent(*smart), (std::vector<std::string>{"SMART:IdentifyDevice"}));
    EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "SMART01");
}

TEST_F(AtaIdentifier, NeitherCommandSetIsNotRun)
{
    // The path works but serves a set the identifier does not use, so the result is "Not run."
    // with code 1, and neither a command nor an attribute may appear.
    map("SCSI", ata);
    Status result = ProtocolIdentifier().identify(device);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, "Not run.");
    EXPECT_TRUE(ata->sent.empty());
    EXPECT_TRUE(device.getAttributes().empty());
}

TEST_F(AtaIdentifier, ShortAnswerReturnsShortIoDataAndWritesNothing)
{
    // The sizes cover no data, a partial answer and 511 bytes, one short of the full 512-byte
    // sector.
    for (std::size_t size : {0u, 100u, 511u}) {
        // The new device drops the mapping as well as the attributes, so ATA is mapped again in
        // each round.
        Device fresh;
        device = fresh;
        map("ATA", ata);
        ata->results.push_back(answer(Status()));
        // The serial occupies bytes 20 to 39, so it fits in 100 bytes and would be visible if a
        // short answer were parsed. Size 0 needs its own branch, since writing a serial into an
        // empty buffer would throw from bytes.at().
        ata->results.push_back(answer(Status(), size ? IdentifyData(size).serial("SHORT").payload()
                                                     : dravo::core::Payload()));
        Status result = ProtocolIdentifier().identify(device);
        EXPECT_EQ(result.code, 49) << size;
        EXPECT_EQ(result.category, 0) << size;
        EXPECT_TRUE(device.getAttributes().empty()) << size;
    }
}

// The casts look at the dynamic type, so they would fail if clone() or the device's stored copy
// were reduced to a base class object.
TEST_F(AtaIdentifier, CloneIsAnAtaIdentifier)
{
    ProtocolIdentifier original;
    auto copy = original.clone();
    EXPECT_NE(dynamic_cast<ProtocolIdentifier*>(copy.get()), nullptr);
    device.addProtocolIdentifier(original);
    ASSERT_EQ(device.getProtocolIdentifiers().size(), 1u);
    EXPECT_NE(dynamic_cast<ProtocolIdentifier*>(device.getProtocolIdentifiers()[0].get()), nullptr);
}

// Each word holds its first character in the high byte, which is the second byte in memory, so
// bytes 41h 42h read "BA". The zero bytes after "BA1C" add nothing to the serial.
TEST_F(AtaIdentifier, TextFields)
{
    IdentifyData id;
    id.word(10, 0x4142);  // memory order 42h 41h: "AB"
    id.bytes[20] = 0x41;  // memory order 41h 42h: the first character is B
    id.bytes[21] = 0x42;
    id.bytes[22] = 'C';  // "1C": the pair travels swapped
    id.bytes[23] = '1';
    // The leading blank and the trailing 7Fh both vanish, while the blank between R and 1 stays.
    id.firmware(" R 1\x7F");
    // Braces, the control character and the tilde each become one blank, and inner runs are not
    // collapsed: "}", 01h, "~" and two real blanks give the five blanks before 512GB.
    id.model("Data {Drive}\x01~  512GB");
    identify(id);
    EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "BA1C");
    EXPECT_EQ(device.getAttributeString(attrs::Firmware()), "R 1");
    EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), "Data  Drive     512GB");
    EXPECT_FALSE(device.getAttributes().contains(attrs::Orvik()));
}

// Zeros behind a transfer that stopped short, where the driver reported it whole: no drive
// leaves its serial number, revision and model all empty, so the answer is no identity.
TEST_F(AtaIdentifier, AnAnswerNamingNoSerialRevisionOrModelIsNoIdentity)
{
    // The buffer has its full 512 bytes, so the length alone would not refuse it; the three empty
    // texts do.
    EXPECT_EQ(identify(IdentifyData()), dravo::core::statuses::shortIoData());
    EXPECT_FALSE(device.getAttributes().contains(attrs::SerialNumber()));
    EXPECT_FALSE(device.getAttributes().contains(attrs::ModelNumber()));
}

// A revision alone is enough for an identity. The other texts are then written as empty strings,
// so a reader finds the attribute present rather than missing.
TEST_F(AtaIdentifier, ZeroTextFieldsWriteEmptyTexts)
{
    identify(IdentifyData().firmware("T0"));
    EXPECT_TRUE(device.getAttributes().contains(attrs::SerialNumber()));
    EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "");
    EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), "");
    EXPECT_TRUE(device.getAttributes().contains(attrs::ErrorString()));
    EXPECT_EQ(device.getAttributeString(attrs::ErrorString()), "");
}

// The maker's name is matched without regard to case. A model containing the bootloader name, even
// in the middle, is replaced by the fixed text "OrvikBootloader". Without a match the Orvik
// attribute is left as it was: true if set earlier, otherwise absent, never false.
TEST_F(AtaIdentifier, ModelRules)
{
    struct Case {
        std::string model;
        bool presetOrvik;
        std::string written;
        bool hasOrvik;
        bool orvik;
    };
    const Case cases[] = {
        {"xx orvikbootloader v2", false, "OrvikBootloader", true, true},
        {"ORVIK SSD 1TB", false, "ORVIK SSD 1TB", true, true},
        {"Other SSD", true, "Other SSD", true, true},   // never written false
        {"Other SSD", false, "Other SSD", false, false},
    };
    for (const auto& c : cases) {
        // A new device per case keeps an Orvik flag written by one model from leaking into the
        // next.
        device = Device();
        if (c.presetOrvik) device.setAttributeBoolean(attrs::Orvik(), true);
        identify(IdentifyData().firmware("T0").model(c.model));
        EXPECT_EQ(device.getAttributeString(attrs::ModelNumber()), c.written) << c.model;
        EXPECT_EQ(device.getAttributes().contains(attrs::Orvik()), c.hasOrvik) << c.model;
        // For an absent attribute the getter yields false, so the contains check above is what
        // separates "absent" from "written false".
        EXPECT_EQ(device.getAttributeBoolean(attrs::Orvik()), c.orvik) << c.model;
    }
}

// The error area wins over the serial; a serial starting with an asterisk is used only when that
// area is blank, and otherwise the error string is empty.
TEST_F(AtaIdentifier, ErrorStringFromTheErrorAreaOrAnAsteriskSerial)
{
    struct Case {
        std::string serial, errorText, expected;
    };
    const Case cases[] = {
        {"*FAILED0001", "", "*FAILED0001"},
        {"*FAILED0001", "BAD CONTEXT 12", "BAD CONTEXT 12"},
        {"GOOD0001", "", ""},
    };
    for (const auto& c : cases) {
        device = Device();
        // The area is words 140 to 149, two characters each. An empty errorText still fills them
        // with blanks, so these cases cover a blank area rather than a zeroed one.
        identify(IdentifyData().firmware("T0").serial(c.serial).text(140, 20, c.errorText));
        EXPECT_EQ(device.getAttributeString(attrs::ErrorString()), c.expected) << c.serial;
    }
}

// The maximum LBA is the sector count minus one. Words 60-61 give the count unless they hold
// 0FFFFFFFh, the 28-bit limit, which hands over to words 100-103: 1953525168 sectors give
// 1953525167. One below the limit, 268435454, is still taken as it stands.
TEST_F(AtaIdentifier, MaximumLbaFrom28Or48BitCount)
{
    struct Case {
        std::uint64_t words60, words100;
        bool written;
        std::uint64_t maximumLba;
    };
    // A zero in words 60-61 does not fall through to the 48-bit count, and a zero count from
    // either place writes nothing, since subtracting one would wrap around. The last row checks
    // that all 64 bits are kept.
    const Case cases[] = {
        {0x0FFFFFFF, 1953525168, true, 1953525167},
        {0x0FFFFFFE, 1953525168, true, 268435453},
        {1, 0, true, 0},
        {0, 5000, false, 0},
        {0x0FFFFFFF, 0, false, 0},
        {0x0FFFFFFF, ~0ULL, true, ~0ULL - 1},
    };
    for (const auto& c : cases) {
        device = Device();
        identify(IdentifyData().firmware("T0").value(60, 2, c.words60).value(100, 4, c.words100));
        EXPECT_EQ(device.getAttributes().contains(attrs::MaximumLBA()), c.written) << c.words60 << "/" << c.words100;
        if (c.written) {
            EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), c.maximumLba) << c.words60;
        }
    }
}

TEST_F(AtaIdentifier, NoSectorsKeepsAnEarlierMaximumLba)
{
    // The value must survive because a zero sector count skips the write instead of clearing the
    // attribute.
    device.setAttributeUInt64(attrs::MaximumLBA(), 4095);
    identify(IdentifyData().firmware("T0"));
    EXPECT_EQ(device.getAttributeUInt64(attrs::MaximumLBA()), 4095u);
}

// Erase times are stored in seconds from units of two minutes, with bit 15 masked off: 801Eh
// leaves 1Eh, 30 units, so 30 * 120 = 3600. Sector size counts 16-bit words, so 2048 words make
// 4096 bytes.
TEST_F(AtaIdentifier, NumbersAndSectorSize)
{
    struct Case {
        const char* what;
        std::function<void(IdentifyData&)> set;
        std::string key;
        std::uint64_t expected;
    };
    // Words 117-118 count only when word 106 has bits 15:14 at 01b and bit 12 set, as 5000h does;
    // 1000h and 4000h each lack one condition. A zero count, or 80000000h, whose doubling reaches
    // 2^32, also falls back to 512.
    const Case cases[] = {
        {"normal erase 801Eh", [](IdentifyData& d) { d.word(89, 0x801E); }, "NormalSecurityEraseUnit", 3600},
        {"enhanced erase 7FFFh", [](IdentifyData& d) { d.word(90, 0xFFFF); }, "EnhancedSecurityEraseUnit", 32767ULL * 120},
        {"trim size", [](IdentifyData& d) { d.word(105, 8); }, "TrimSize", 8},
        {"phy config", [](IdentifyData& d) { d.word(138, 0xBEEF); }, "PhyConfig", 0xBEEF},
        {"wwid, word 108 most significant",
         [](IdentifyData& d) { d.word(108, 0x5000).word(109, 0xC500).word(110, 0xA1B2).word(111, 0xC3D4); }, "WWID",
         0x5000C500A1B2C3D4ULL},
        {"4096-byte sectors", [](IdentifyData& d) { d.word(106, 0x5000).value(117, 2, 2048); }, "SectorSize", 4096},
        {"size words not valid", [](IdentifyData& d) { d.word(106, 0x1000).value(117, 2, 2048); }, "SectorSize", 512},
        {"bit 12 clear", [](IdentifyData& d) { d.word(106, 0x4000).value(117, 2, 2048); }, "SectorSize", 512},
        {"zero word count", [](IdentifyData& d) { d.word(106, 0x5000); }, "SectorSize", 512},
        {"word count beyond 32 bits", [](IdentifyData& d) { d.word(106, 0x5000).value(117, 2, 0x80000000); }, "SectorSize", 512},
    };
    for (const auto& c : cases) {
        device = Device();
        IdentifyData id;
        id.firmware("T0");
        c.set(id);
        identify(id);
        // A missing key stops the test here, before the getter could return a default that hides
        // it.
        ASSERT_TRUE(device.getAttributes().contains(c.key)) << c.what;
        EXPECT_EQ(device.getAttributes().getUInt64(Attribute(c.key, c.key, "uint64")), c.expected) << c.what;
    }
}

// Sets one bit at a time and reads back every flag in the table, so a flag tied to the wrong bit,
// or to two bits, fails. It also fixes that the flags are independent: SecurityLocked is true even
// with the supported and enabled bits clear.
TEST_F(AtaIdentifier, FlagsFollowTheirBits)
{
    struct Flag {
        std::size_t word;
        unsigned bit;
        const char* key;
    };
    const Flag flags[] = {
        {48, 0, "TCGSupported"},
        {59, 12, "SanitizeSupported"},
        {59, 13, "SanitizeCryptoScrambleSupported"},
        {59, 15, "SanitizeBlockEraseSupported"},
        {69, 7, "EDriveSupported"},
        {78, 3, "DIPMSupported"},
        {79, 3, "DIPMEnabled"},
        {82, 5, "WriteCacheSupported"},
        {84, 1, "SMARTSelfTestSupported"},
        {85, 0, "SMARTEnabled"},
        {85, 5, "WriteCacheEnabled"},
        {89, 15, "EnhancedSecurityExtendedTimeReported"},
        {119, 8, "AccessibleMaxAddressSupported"},
        {128, 0, "SecuritySupported"},
        {128, 1, "SecurityEnabled"},
        {128, 2, "SecurityLocked"},
        {128, 3, "SecurityFrozen"},
        {128, 5, "EnhancedSecurityEraseReported"},
        {129, 1, "SSCEnabled"},
        {169, 0, "TrimSupported"},
    };
    for (const auto& f : flags) {
        device = Device();
        // Word 48 counts only with its validity bits 15:14 at 01b.
        const std::uint16_t valid = f.word == 48 ? 0x4000 : 0;
        identify(IdentifyData().firmware("T0").word(f.word, static_cast<std::uint16_t>(valid | (1U << f.bit))));
        for (const auto& other : flags) {
            const bool expected = other.word == f.word && other.bit == f.bit;
            // A clear bit must write false rather than leave the attribute out.
            ASSERT_TRUE(device.getAttributes().contains(other.key)) << other.key;
            EXPECT_EQ(device.getAttributeBoolean(key(other.key)), expected) << f.key << " set, reading " << other.key;
        }
    }
}

// Bits 15:14 must be exactly 01b, so 4001h counts while C001h and FFFFh, with 11b, do not,
// although bit 0 is set. 4000h is valid but has bit 0 clear. In each of these cases false is
// written, not omitted.
TEST_F(AtaIdentifier, TcgOnlyFromAValidWord48)
{
    const std::pair<std::uint16_t, bool> cases[] = {
        {0x4001, true}, {0x0001, false}, {0x8001, false}, {0xC001, false}, {0x4000, false}, {0xFFFF, false}};
    for (auto [w48, tcg] : cases) {
        device = Device();
        identify(IdentifyData().firmware("T0").word(48, w48));
        ASSERT_TRUE(device.getAttributes().contains(attrs::TCGSupported()));
        EXPECT_EQ(device.getAttributeBoolean(attrs::TCGSupported()), tcg) << std::hex << w48;
    }
}

// Only a rate of 0001h means non-rotating media. Zero and FFFFh, which name no real speed, are
// therefore treated as a hard disk.
TEST_F(AtaIdentifier, HddUnlessNonRotating)
{
    const std::pair<std::uint16_t, bool> cases[] = {{0x0001, false}, {0x0000, true}, {7200, true}, {0xFFFF, true}};
    for (auto [rate, hdd] : cases) {
        device = Device();
        identify(IdentifyData().firmware("T0").word(217, rate));
        ASSERT_TRUE(device.getAttributes().contains(attrs::HDD()));
        EXPECT_EQ(device.getAttributeBoolean(attrs::HDD()), hdd) << rate;
    }
}

// Bits 1, 2 and 3 of word 76 stand for the three generations, so 000Eh sets all and 0006h the
// first two. Unlike the flags above, a clear bit writes nothing, so absence has to be checked with
// contains.
TEST_F(AtaIdentifier, SataGenerationsAreWrittenOnlyWhenSet)
{
    identify(IdentifyData().firmware("T0").word(76, 0x000E));
    for (const char* gen : {"SataGen1", "SataGen2", "SataGen3"}) EXPECT_TRUE(device.getAttributeBoolean(key(gen))) << gen;

    device = Device();
    identify(IdentifyData().firmware("T0").word(76, 0x0006));
    EXPECT_TRUE(device.getAttributeBoolean(key("SataGen1")));
    EXPECT_TRUE(device.getAttributeBoolean(key("SataGen2")));
    EXPECT_FALSE(device.getAttributes().contains("SataGen3"));

    device = Device();
    device.setAttributeBoolean(key("SataGen3"), true);  // an earlier identification's value stays
    identify(IdentifyData().firmware("T0").word(76, 0x0000));
    EXPECT_TRUE(device.getAttributeBoolean(key("SataGen3")));
    EXPECT_FALSE(device.getAttributes().contains("SataGen1"));
}

// The speed code is bits 3:1 of word 77: 0006h gives 3, read as 6.0 Gbs. FFF7h gives 3 as well,
// which shows the other bits are ignored. Codes 0, 4 and 7 become "Unknown".
TEST_F(AtaIdentifier, NegotiatedSpeed)
{
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x0002, "1.5 Gbs"}, {0x0004, "3.0 Gbs"}, {0x0006, "6.0 Gbs"}, {0xFFF7, "6.0 Gbs"},
        {0x0000, "Unknown"}, {0x0008, "Unknown"}, {0x000E, "Unknown"}};
    for (auto [word77, text] : cases) {
        device = Device();
        identify(IdentifyData().firmware("T0").word(77, word77));
        EXPECT_EQ(device.getAttributeString(Attribute("SataNegotiatedSpeed", "", "string")), text) << word77;
    }
}

// Word 157 carries the fence in bit 0 and remote erase in bit 1, and is believed only when the
// device counts as Orvik, through its model or an attribute set before. The last row sets both
// bits on another drive and expects neither.
TEST_F(AtaIdentifier, VendorFlagsOnlyOnTheMakersDrives)
{
    struct Case {
        std::string model;
        bool presetOrvik;
        std::uint16_t word157;
        bool fence, remoteErase;
    };
    const Case cases[] = {
        {"Orvik SSD", false, 0x0003, true, true},
        {"Orvik SSD", false, 0x0002, false, true},
        {"Other SSD", true, 0x0001, true, false},  // recognised earlier, by the System identifier
        {"Other SSD", false, 0x0003, false, false},
    };
    for (const auto& c : cases) {
        device = Device();
        if (c.presetOrvik) device.setAttributeBoolean(attrs::Orvik(), true);
        identify(IdentifyData().firmware("T0").model(c.model).word(157, c.word157));
        // These reads give false for an absent attribute too, so the test does not fix whether a
        // refused flag is written as false or left out.
        EXPECT_EQ(device.getAttributeBoolean(attrs::DigitalFenceSupported()), c.fence) << c.model << c.word157;
        EXPECT_EQ(device.getAttributeBoolean(attrs::RemoteSecureEraseSupported()), c.remoteErase) << c.model << c.word157;
    }
}

// The attribute depends on the controller mode already stored on the device, not on an IDENTIFY
// word. In IDE mode it is left out rather than written false, so a caller must set that mode
// before identifying.
TEST_F(AtaIdentifier, DownloadMicrocodePossibleUnlessIdeMode)
{
    identify(IdentifyData().firmware("T0"));
    EXPECT_TRUE(device.getAttributeBoolean(attrs::DownloadMicrocodePossible()));

    device = Device();
    device.setAttributeBoolean(attrs::ControllerIDEMode(), true);
    identify(IdentifyData().firmware("T0"));
    EXPECT_FALSE(device.getAttributes().contains(attrs::DownloadMicrocodePossible()));
}

// A5h in byte 510 announces a checksum. The padded serial adds up to 823, and with A5h and 01h the
// total is 989, or 221 modulo 256 instead of 0. The answer is still accepted, and the serial alone
// is enough for an identity.
TEST_F(AtaIdentifier, BadChecksumIsParsedAnyway)
{
    IdentifyData id;
    id.serial("CHK0001");
    id.bytes[510] = 0xA5;
    id.bytes[511] = 0x01;
    EXPECT_EQ(identify(id).code, 0);
    EXPECT_EQ(device.getAttributeString(attrs::SerialNumber()), "CHK0001");
}

}  // namespace identifier_test_file
