// The ATA sender against a Saldrick drive behind the inbox AHCI driver: the chunks, the SMART
// and standby choreography, the one-block restart, the product lines' flows and the limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/SendFirmware_ATA.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/firmware_senders/SenderRig.h"
#include "tests/firmware_senders/TestClock.h"

namespace ata_sender_test_file {

using dravo::core::Status;
using dravo::features::firmware_update::SendFirmware_ATA;
using nlohmann::json;
using namespace sendertest;
namespace attrs = dravo::core::attributes;
namespace update = dravo::features::firmware_update::attributes;
namespace products = dravo::features::product_identifiers::products;

constexpr std::uint8_t SMART = 0xB0, DOWNLOAD = 0x92, STANDBY = 0xE0;

// The callback is a plain function and cannot capture, so the percentages go to this shared list;
// the fixture empties it before a test. The callback's first argument is ignored.
std::vector<std::uint8_t> progress;
void recordProgress(std::uint64_t, std::uint8_t percent) { progress.push_back(percent); }

// `blocks` and `offset` are filled in for downloads alone and stay 0 for the other steps.
struct Sent {
    std::string what;
    std::uint16_t blocks = 0, offset = 0;
};

// The drive commands in order, named: "smart-off", "smart-on", "standby", "dl03", "dl0E", "activate".
std::vector<Sent> sequence(const SenderRig& rig)
{
    std::vector<Sent> out;
    for (const auto& c : rig.ata()) {
        // A SMART command with any other feature is kept as plain "smart", so an unexpected one
        // makes the sequence comparison fail instead of vanishing.
        if (c.command == SMART) out.push_back({c.features == 0xD9 ? "smart-off" : c.features == 0xD8 ? "smart-on" : "smart"});
        if (c.command == STANDBY) out.push_back({"standby"});
        if (c.command == DOWNLOAD && c.features == 0x0F) out.push_back({"activate"});
        if (c.command == DOWNLOAD && c.features != 0x0F) {
            char name[8];
            std::snprintf(name, sizeof name, "dl%02X", c.features);
            // Both numbers are 16 bits split over two registers, low byte first. A chunk of 256
            // blocks has count 00h and LBA low 01h; one that starts at block 256 has LBA mid 00h
            // and LBA high 01h.
            out.push_back({name, static_cast<std::uint16_t>(c.count | (c.lbaLow << 8)),
                           static_cast<std::uint16_t>(c.lbaMid | (c.lbaHigh << 8))});
        }
    }
    return out;
}

std::vector<std::string> names(const std::vector<Sent>& sent)
{
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.what);
    return out;
}

// Block counts of the download commands in order; rfind with position 0 is a test for the "dl"
// prefix and leaves out "activate". A chunk that failed is in the list too, because the journal
// holds it as sent.
std::vector<std::uint16_t> chunkSizes(const std::vector<Sent>& sent)
{
    std::vector<std::uint16_t> out;
    for (const auto& s : sent)
        if (s.what.rfind("dl", 0) == 0) out.push_back(s.blocks);
    return out;
}

// Derived fixtures pass their own drive profile. `clock` is declared before `rig`, so it is in
// place while the rig is built and outlives it. rig.forget() empties the journal, so the sequences
// start with the sender's first command.
struct AtaSender : ::testing::Test {
    explicit AtaSender(const json& drive = saldrickDrive(Stack::Ahci, "ZKS1"), const json& machine = json::object())
        : rig(machineWith(Stack::Ahci, drive, machine))
    {
        progress.clear();
        rig.forget();
    }
    std::unique_ptr<SendFirmware_ATA> sender(const dravo::core::AttributeCollection& input = {})
    {
        auto s = std::make_unique<SendFirmware_ATA>(rig.device, input);
        s->progressCallback = recordProgress;
        s->callbackContext = 1;
        return s;
    }
    // The default size is 300 blocks of 512 bytes. That takes more than one chunk of 256, so a
    // test sees both a full chunk and a remainder.
    Status send(SendFirmware_ATA& s, std::size_t size = 153600, int stage = 0, int stages = 1)
    {
        s.firmware = image("ZKS3", size);
        return s.sendFirmware(stage, stages);
    }
    TestClock clock;
    SenderRig rig;
};

TEST_F(AtaSender, ThreeHundredBlocksGoAsTwoChunksBetweenTheSmartAndStandbySteps)
{
    auto s = sender();
    ASSERT_EQ(send(*s), Status()) << s->getStatus().toString();
    const auto sent = sequence(rig);
    EXPECT_EQ(names(sent), (std::vector<std::string>{"smart-off", "dl03", "dl03", "standby", "smart-on"}));
    // Index 0 is "smart-off", so the downloads are at 1 and 2. The offset counts blocks, not
    // bytes: the second chunk starts at 256 and its 44 blocks complete the 300.
    EXPECT_EQ(sent[1].blocks, 256);
    EXPECT_EQ(sent[1].offset, 0);
    EXPECT_EQ(sent[2].blocks, 44);
    EXPECT_EQ(sent[2].offset, 256);
    // The download runs under 15 s and the drive gets its 5 s before it is sent to standby.
    for (const auto& c : rig.ata())
        if (c.command == DOWNLOAD) {
            EXPECT_EQ(c.timeoutSeconds, 15u);
        }
    EXPECT_GE(clock.sleptBefore(*rig.machine, "standby"), 5000u);
    EXPECT_EQ(rig.state()["firmware"], "ZKS3");
    EXPECT_TRUE(rig.state()["smartEnabled"].get<bool>());
    // The chunks move the figure from 10 to 75. After 256 of 300 blocks it is 10 + 65 * 256 / 300
    // = 65, with the fraction cut off, and after the last block 75.
    EXPECT_EQ(progress, (std::vector<std::uint8_t>{8, 10, 65, 75, 85, 87}));
    EXPECT_EQ(s->getStatus(), Status());
}

TEST_F(AtaSender, SecondStageOfTwoReportsFrom54To93)
{
    auto s = sender();
    ASSERT_EQ(send(*s, 153600, 1, 2), Status());
    // The second of two stages fills the upper half of the scale: 50 + 8 / 2 = 54 for the first
    // report, and 50 + 87 / 2 = 93 for the last with the fraction dropped.
    EXPECT_EQ(progress.front(), 54);
    EXPECT_EQ(progress.back(), 93);
}

struct AtaSenderSmallDriver : AtaSender {
    // The driver's limit of 65,536 bytes is 128 blocks, half of a 256-block chunk. The first chunk
    // is therefore stopped by the driver and not by the drive, while single blocks pass.
    AtaSenderSmallDriver() : AtaSender(saldrickDrive(Stack::Ahci, "ZKS1", {{"inbox", {{"maxTransfer", 65536}}}})) {}
};

TEST_F(AtaSenderSmallDriver, ATransportErrorOnTheFirstChunkRestartsOneBlockAtATime)
{
    auto s = sender();
    ASSERT_EQ(send(*s), Status()) << s->getStatus().toString();
    const auto sizes = chunkSizes(sequence(rig));
    // The failed chunk of 256 plus the 300 blocks sent singly. The restart covers the whole image,
    // because nothing of the first chunk was taken.
    ASSERT_EQ(sizes.size(), 301u);
    EXPECT_EQ(sizes[0], 256);
    for (std::size_t i = 1; i < sizes.size(); ++i) ASSERT_EQ(sizes[i], 1) << i;
    // Index 0 is "smart-off" and index 1 the chunk that failed, so index 2 is the first single
    // block; it must begin at block 0 again.
    EXPECT_EQ(sequence(rig)[2].offset, 0);
    EXPECT_EQ(sequence(rig)[3].offset, 1);
    EXPECT_EQ(rig.state()["firmware"], "ZKS3");
}

struct AtaSenderAbortingDrive : AtaSender {
    // The fault hits the first download and then is used up. A sender that wrongly went on with
    // single blocks would succeed and leave ZKS3 running, which is why the test also checks for
    // ZKS1.
    AtaSenderAbortingDrive()
        : AtaSender(saldrickDrive(Stack::Ahci, "ZKS1",
                                  {{"faults", {{{"opcode", "0x92"}, {"subcode", 3}, {"times", 1}}}}}))
    {
    }
};

TEST_F(AtaSenderAbortingDrive, ADriveErrorOnTheFirstChunkFailsAtOnce)
{
    auto s = sender();
    const Status result = send(*s);
    EXPECT_NE(result, Status());
    // Category 0 marks an error the drive itself reported; the timeouts in the SMART restore test
    // below come back with category 1. The restart with single blocks belongs to transport errors.
    EXPECT_EQ(result.category, 0) << result.toString();
    // No settling wait and no standby, but SMART goes back on.
    EXPECT_EQ(names(sequence(rig)), (std::vector<std::string>{"smart-off", "dl03", "smart-on"}));
    EXPECT_EQ(clock.slept(), 0u);
    EXPECT_EQ(rig.state()["firmware"], "ZKS1");
    EXPECT_TRUE(rig.state()["smartEnabled"].get<bool>());
    EXPECT_EQ(s->getStatus(), result);
}

// The chunk's failure is the send's outcome even when the drive then also refuses to switch
// SMART back on; a drive whose SMART was off to begin with is sent no SMART command at all and
// keeps it off, and the notice says so.
TEST(AtaSenderSmartRestore, TheChunksFailureStandsAndOnlyADisableIsUndone)
{
    // `smartAfter` and `notice` go together: the notice is empty where SMART ends up on, and
    // otherwise its text tells a failed restore from a drive that had SMART off before.
    struct Case {
        const char* label;
        json profile;
        std::vector<std::string> sequence;
        bool smartAfter;
        std::string notice;
    } cases[] = {
        {"SMART ENABLE refused after a chunk timed out",
         json::parse(R"({"faults": [{"opcode": "0x92", "after": 1, "action": "timeout"},
                                    {"opcode": "0xB0", "subcode": "0xD8"}]})"),
         {"smart-off", "dl03", "dl03", "smart-on"}, false,
         "SMART could not be switched back on; enable it before relying on the drive's health data."},
        {"SMART off before the update",
         json::parse(R"({"state": {"firmware": "ZKS1", "smartEnabled": false},
                         "faults": [{"opcode": "0x92", "after": 1, "action": "timeout"}]})"),
         {"dl03", "dl03"}, false,
         "SMART was off before the update and was left off; enable it before relying on the drive's health data."},
        {"SMART on, the chunk's failure alone", json::parse(R"({"faults": [{"opcode": "0x92", "after": 1, "action": "timeout"}]})"),
         {"smart-off", "dl03", "dl03", "smart-on"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestClock clock;
        SenderRig rig(machineWith(Stack::Ahci, saldrickDrive(Stack::Ahci, "ZKS1", c.profile)));
        rig.forget();
        SendFirmware_ATA s(rig.device, {});
        // 1024 blocks would take four chunks of 256. The fault lets the first pass and times out
        // the second, so the two downloads in the sequences also show that the loop stops there.
        s.firmware = image("ZKS3", 1024 * 512);
        const Status result = s.sendFirmware(0, 1);
        // Checked in the first case as well, where the drive also rejects SMART ENABLE: category 1
        // shows that the timeout was not replaced by that later drive error.
        EXPECT_EQ(result.category, 1) << result.toString();
        EXPECT_EQ(names(sequence(rig)), c.sequence);
        EXPECT_EQ(s.getStatus(), result);
        // A state without the key counts as SMART on.
        EXPECT_EQ(rig.state().value("smartEnabled", true), c.smartAfter);
        EXPECT_EQ(s.driveStateNotice(), c.notice);
    }
}

// A drive that refuses SMART ENABLE after a download that took: the update goes on, and the way
// out of the send asks once more only where the sender had switched SMART off itself.
TEST(AtaSenderSmartRestore, ARefusedEnableIsAskedAgainOnlyAfterADisable)
{
    // The fault has no limit on how often it strikes, so the repeated enable is refused too. The
    // send must still end with success, for the firmware has been taken.
    const json refusesEnable = json::parse(R"({"faults": [{"opcode": "0xB0", "subcode": "0xD8"}]})");
    const struct Case {
        const char* label;
        const std::string* product;
        bool withoutSaveContext;
        std::vector<std::string> sequence;
    } cases[] = {
        {"SMART switched off for the download", &products::Pellworth, false,
         {"smart-off", "dl0E", "standby", "smart-on", "activate", "smart-on"}},
        {"SMART never switched off", &products::Pellworth540, true, {"dl0E", "standby", "smart-on", "activate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestClock clock;
        SenderRig rig(machineWith(Stack::Ahci, saldrickDrive(Stack::Ahci, "ZKS1", refusesEnable)));
        rig.forget();
        rig.device->setAttributeString(attrs::Product(), *c.product);
        rig.device->setAttributeString(attrs::Firmware(), "PW30A00");
        // These two attributes together make the sender skip the SMART disable. The enable after
        // standby is still sent, but having disabled nothing, the sender does not repeat it after
        // the activation.
        if (c.withoutSaveContext) {
            rig.device->setAttributeBoolean(attrs::LSI(), true);
            rig.device->setAttributeBoolean(attrs::ControllerIDEMode(), true);
        }
        SendFirmware_ATA s(rig.device, {});
        s.firmware = image("ZKS3", 153600);
        const Status result = s.sendFirmware(0, 1);
        EXPECT_EQ(result, Status()) << result.toString();
        auto seen = names(sequence(rig));
        // Neighbouring downloads shrink to one entry, so the 300 blocks in two chunks read as a
        // single "dl0E". The test for "dl" keeps repeated SMART steps apart, since their number is
        // what this test is about.
        seen.erase(std::unique(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                       return a == b && a.rfind("dl", 0) == 0;
                   }),
                   seen.end());
        EXPECT_EQ(seen, c.sequence);
    }
}

// `firstChunk` is the block count expected of the first download. `runningAfter` is ZKS1 where the
// image was stored by a deferred download and no activation followed.
struct Flow {
    const char* name;
    const std::string* product;
    const char* firmware;
    json device;  // further device attributes: "raidMember", "lsi", "ideMode"
    std::vector<std::string> sequence;
    std::uint16_t firstChunk;
    const char* runningAfter;
};

class AtaSenderFlows : public AtaSender, public ::testing::WithParamInterface<Flow> {};

TEST_P(AtaSenderFlows, SubcommandChunksStepsAndActivation)
{
    const Flow& f = GetParam();
    rig.device->setAttributeString(attrs::Product(), *f.product);
    rig.device->setAttributeString(attrs::Firmware(), f.firmware);
    // An empty `{}` in the table becomes a JSON null, on which value() would throw, so it is
    // replaced by an empty object.
    const json device = f.device.is_object() ? f.device : json::object();
    if (device.value("raidMember", false)) rig.device->setAttributeBoolean(attrs::RAIDMember(), true);
    if (device.value("lsi", false)) rig.device->setAttributeBoolean(attrs::LSI(), true);
    if (device.value("ideMode", false)) rig.device->setAttributeBoolean(attrs::ControllerIDEMode(), true);
    // Created after the attributes are set, because the sender already settles saveContext on
    // construction, as the RAID member test below reads it before sending.
    auto s = sender();
    ASSERT_EQ(send(*s), Status()) << s->getStatus().toString();
    const auto sent = sequence(rig);
    auto seen = names(sent);
    // Equal neighbours collapse whatever they are, so the same expected sequence fits two chunks
    // or, in IDE mode, 300 single blocks; the chunk size is checked on its own.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, f.sequence);
    EXPECT_EQ(chunkSizes(sent).front(), f.firstChunk);
    EXPECT_EQ(rig.state()["firmware"], f.runningAfter);
}

// Subcommand 03h puts the new image in use with the download, so ZKS3 runs afterwards. With 0Eh
// the drive holds the image back, and ZKS1 keeps running until an "activate" follows.
const std::vector<std::string> kStandard{"smart-off", "dl03", "standby", "smart-on"};
const std::vector<std::string> kDeferred{"smart-off", "dl0E", "standby", "smart-on"};
// The table sets product against revision: "0110" leads to the deferred flow for one product and
// to the standard flow for another. Activation follows 0Eh for the Pellworth lines unless the
// drive is a RAID member, and IDE mode alone cuts the chunks to one block while IDE mode with the
// LSI attribute keeps 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtaSenderFlows,
    ::testing::Values(
        Flow{"marnock_short_revision", &products::MarnockSEL95, "0110", {}, kDeferred, 256, "ZKS1"},
        Flow{"marnock_long_revision", &products::Marnock3, "M3170140", {}, kDeferred, 256, "ZKS1"},
        Flow{"marnock_other_revision", &products::MarnockSEHD, "0111", {}, kStandard, 256, "ZKS3"},
        Flow{"not_marnock", &products::Saldrick, "0110", {}, kStandard, 256, "ZKS3"},
        Flow{"pellworth_skip_listed_any_case", &products::PellworthRefresh, "pw12c04", {}, kStandard, 256, "ZKS3"},
        Flow{"pellworth", &products::Pellworth, "PW30A00", {},
             {"smart-off", "dl0E", "standby", "smart-on", "activate"}, 256, "ZKS3"},
        Flow{"pellworth_without_save_context_in_ide_mode", &products::Pellworth540, "PW30A00",
             {{"lsi", true}, {"ideMode", true}}, {"dl0E", "standby", "smart-on", "activate"}, 256, "ZKS3"},
        Flow{"pellworth_raid_member", &products::PellworthBinary, "PW30A00", {{"raidMember", true}},
             {"dl0E", "standby", "smart-on"}, 256, "ZKS1"},
        Flow{"ide_mode", &products::Saldrick, "0110", {{"ideMode", true}}, kStandard, 1, "ZKS3"},
        Flow{"raid_member_without_save_context", &products::Saldrick, "0110", {{"raidMember", true}},
             {"dl03"}, 256, "ZKS3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The drive judges an image at the segment that completes the length its header states. An
// image cut short never gets there: every segment succeeds, and only the last one's Count (01h,
// more expected) tells the sender that nothing was saved. The standard and the deferred flows
// alike; a deferred image that took waits for its activation.
TEST_F(AtaSender, AnImageTheDriveDidNotTakeFailsWith53)
{
    constexpr std::size_t size = 153600;
    // `cut` is the number of bytes taken off the end of the finished image, and `pending` the
    // revision that waits for activation. An image that was refused must leave both the running
    // and the pending firmware as they were.
    const struct Case {
        const char* what;
        const std::string* product;
        const char* revision;
        std::size_t cut;
        bool corrupt;
        int code;  // -1: a drive error, whatever its code
        const char* running;
        const char* pending;
    } cases[] = {
        {"valid", &products::Saldrick, "0110", 0, false, 0, "ZKS3", ""},
        {"cut 4 KiB short", &products::Saldrick, "0110", 4096, false, 53, "ZKS1", ""},
        // The last block's padding makes up the length; the checksum then fails.
        {"cut 100 bytes short", &products::Saldrick, "0110", 100, false, -1, "ZKS1", ""},
        {"corrupt checksum", &products::Saldrick, "0110", 0, true, -1, "ZKS1", ""},
        {"deferred, valid", &products::MarnockSEL95, "0110", 0, false, 0, "ZKS1", "ZKS3"},
        {"deferred, cut 4 KiB short", &products::MarnockSEL95, "0110", 4096, false, 53, "ZKS1", ""},
        {"deferred, corrupt checksum", &products::MarnockSEL95, "0110", 0, true, -1, "ZKS1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SenderRig fresh(machineWith(Stack::Ahci, saldrickDrive(Stack::Ahci, "ZKS1")));
        fresh.device->setAttributeString(attrs::Product(), *c.product);
        fresh.device->setAttributeString(attrs::Firmware(), c.revision);
        SendFirmware_ATA s(fresh.device, {});
        dravo::core::Payload whole = image("ZKS3", size);
        // Flips one byte in block 9, well inside the first chunk, and leaves the length alone; the
        // image is complete and fails on its checksum.
        if (c.corrupt) whole.data()[5000] ^= 0xFF;
        // The cut is made after the image is built, so its header still states 153,600 bytes. Less
        // 4096 bytes it has 292 whole blocks and stays short; less 100 it has 153,500, which round
        // up to 300 blocks.
        s.firmware = dravo::core::Payload(whole.data(), static_cast<std::uint32_t>(size - c.cut));
        const Status result = s.sendFirmware(0, 1);
        if (c.code >= 0) {
            EXPECT_EQ(result.code, c.code) << result.toString();
        } else {
            EXPECT_NE(result, Status());
        }
        EXPECT_EQ(fresh.state()["firmware"], c.running);
        // A state without the key counts as no firmware pending.
        EXPECT_EQ(fresh.state().value("pendingFirmware", ""), c.pending);
    }
}

TEST_F(AtaSender, AnLsiRaidMemberTakes255BlockChunksWithoutSavingContext)
{
    rig.device->setAttributeString(attrs::DriverManufacturer(), "LSI API");
    rig.device->setAttributeBoolean(attrs::RAIDMember(), true);
    auto s = sender();
    // Read before anything is sent: the decision comes from the device's attributes on
    // construction. Without it the SMART and standby steps fall away, which leaves the bare
    // downloads in the sequence below.
    EXPECT_FALSE(s->saveContext);
    ASSERT_EQ(send(*s), Status());
    EXPECT_EQ(chunkSizes(sequence(rig)), (std::vector<std::uint16_t>{255, 45}));
    EXPECT_EQ(names(sequence(rig)), (std::vector<std::string>{"dl03", "dl03"}));

    // Not a member: the ordinary chunks.
    rig.forget();
    rig.device->setAttributeBoolean(attrs::RAIDMember(), false);
    // A new sender is needed after the attribute changes, because the first one keeps the
    // saveContext it settled on as a RAID member.
    auto t = sender();
    ASSERT_EQ(send(*t), Status());
    EXPECT_EQ(chunkSizes(sequence(rig)), (std::vector<std::uint16_t>{256, 44}));
}

TEST_F(AtaSender, SectorSizeZeroMeans512ByteBlocksAndAShortTailIsZeroFilled)
{
    rig.device->setAttributeUInt32(attrs::SectorSize(), 0);
    auto s = sender();
    // The image is built for 153,500 bytes and its header states that length, so the zeros after
    // it do no harm. That is the difference from the image cut by 100 bytes above, whose checksum
    // fails.
    ASSERT_EQ(send(*s, 153600 - 100), Status());
    const auto downloads = rig.ata();
    std::vector<std::uint32_t> lengths;
    for (const auto& c : downloads)
        if (c.command == DOWNLOAD) lengths.push_back(c.transferLength);
    // 153,500 bytes round up to 300 blocks. The last transfer is a full 44 * 512 = 22,528 bytes,
    // of which the final 100 are fill.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{256 * 512, 44 * 512}));
    EXPECT_EQ(rig.state()["firmware"], "ZKS3");
}

TEST_F(AtaSender, PreconditionsRefuseBeforeAnyCommand)
{
    // The slot and action cases show that presence decides and not the value: an action of 0 is
    // refused with 36 just like a slot of 1.
    struct Case {
        const char* what;
        std::function<void(dravo::core::Device&, dravo::core::AttributeCollection&)> setup;
        int code;
    } cases[] = {
        {"no ATA command set", [](dravo::core::Device& d, auto&) { d.setCommandSet("ATA", ""); }, 35},
        {"IDE mode", [](dravo::core::Device& d, auto&) { d.setAttributeBoolean(attrs::DownloadMicrocodePossible(), false); }, 41},
        {"a slot", [](auto&, dravo::core::AttributeCollection& in) { in.setUInt8(update::FirmwareSlot(), 1); }, 36},
        {"an action", [](auto&, dravo::core::AttributeCollection& in) { in.setUInt8(update::CommitAction(), 0); }, 36},
    };
    for (const auto& c : cases) {
        SenderRig fresh(machineWith(Stack::Ahci, saldrickDrive(Stack::Ahci)));
        fresh.forget();
        // The setup has to fill `input` before the sender is constructed from it, and a fresh rig
        // keeps one case's device changes away from the next.
        dravo::core::AttributeCollection input;
        c.setup(*fresh.device, input);
        SendFirmware_ATA s(fresh.device, input);
        s.firmware = image("ZKS3", 4096);
        const Status result = s.sendFirmware(0, 1);
        EXPECT_EQ(result.code, c.code) << c.what;
        EXPECT_EQ(result.category, 0) << c.what;
        EXPECT_EQ(s.getStatus(), result) << c.what;
        EXPECT_TRUE(fresh.ata().empty()) << c.what;
    }
    // The attribute is changed after the sender exists, so this also shows that canRun reads the
    // device at the time of the call and not at construction.
    SendFirmware_ATA ide(rig.device, {});
    rig.device->setAttributeBoolean(attrs::DownloadMicrocodePossible(), false);
    EXPECT_EQ(ide.canRun().message.rfind("Your system is in IDE Mode making it incompatible", 0), 0u);
}

TEST_F(AtaSender, ImagesTheCommandCannotDescribeAreRefusedBeforeAnyCommand)
{
    auto s = sender();
    s->firmware = dravo::core::Payload();
    EXPECT_EQ(s->sendFirmware(0, 1), dravo::features::statuses::failedToLoadFirmware());
    // 65,536 blocks still start at block 65,535 at the latest; one block more does not.
    EXPECT_EQ(s->checkImage(dravo::core::Payload(65536u * 512)), Status());
    // One byte over the limit rounds up to 65,537 blocks. The last would start at block 65,536,
    // which does not fit the 16 bits that the command has for the offset.
    EXPECT_EQ(s->checkImage(dravo::core::Payload(65536u * 512 + 1)).code, 223);
    EXPECT_TRUE(rig.ata().empty());
}

TEST_F(AtaSender, ActivationIsANonDataCommandAndTheBaseKeepsTheCommitAction)
{
    auto s = sender();
    // An ATA drive gets no separate commit action: the call reports that it is not implemented and
    // must not send anything.
    EXPECT_EQ(s->setCommitAction(2), dravo::features::statuses::featureNotImplemented());
    EXPECT_TRUE(rig.ata().empty());
    // No image was downloaded before, so the test looks at the registers of the command and leaves
    // its outcome aside.
    s->activateFirmware();
    const auto sent = rig.ata();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].features, 0x0F);
    EXPECT_EQ(sent[0].count, 0x00);
    // Read the way a download is, count 00h with LBA low 01h would mean 256 blocks. The check on
    // the transfer length below rules out that the activation was sent with such a data phase of
    // 131,072 bytes.
    EXPECT_EQ(sent[0].lbaLow, 0x01);
    EXPECT_NE(sent[0].transferLength, 256u * 512);  // no data phase was asked for
}

}  // namespace ata_sender_test_file
