// The NVMe sender against Saldrick controllers behind the maker's driver and the inbox driver:
// the chunking and padding, the commit with its slot, action and restart notice, the dual-port
// commit and the reset decision.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/SendFirmware_NVMe.h"
#include "dravo/core/device/System.win.h"
#include "tests/firmware_senders/SenderRig.h"
#include "tests/firmware_senders/TestClock.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/support/LogCapture.h"

namespace nvme_sender_test_file {

using dravo::core::Status;
using dravo::features::firmware_update::SendFirmware_NVMe;
using nlohmann::json;
using namespace sendertest;
namespace attrs = dravo::core::attributes;
namespace update = dravo::features::firmware_update::attributes;

// The text is compared in full, because success alone does not tell whether the user still has to
// restart. Without the second sentence it is the plain success message.
constexpr const char* RESTART = "Completed successfully. Restart system to apply firmware change.";

// Filled by the progress callback and emptied whenever an NvmeSenderRig is built. The last test in
// this file borrows it to collect status codes instead.
std::vector<std::uint8_t> progress;
void recordProgress(std::uint64_t, std::uint8_t percent) { progress.push_back(percent); }

// Firmware Image Download commands, opcode 0x11, in the order the rig recorded them, so an index
// below is also the position of the chunk.
std::vector<NvmeCommand> downloads(const SenderRig& rig)
{
    std::vector<NvmeCommand> out;
    for (const auto& c : rig.nvme())
        if (c.opcode == 0x11) out.push_back(c);
    return out;
}
// Firmware Commit commands, opcode 0x10. Tests check the count before they read the first element.
std::vector<NvmeCommand> commits(const SenderRig& rig)
{
    std::vector<NvmeCommand> out;
    for (const auto& c : rig.nvme())
        if (c.opcode == 0x10) out.push_back(c);
    return out;
}

// Sets up one simulated machine per test or case and hands out senders for its device. The clock
// is declared before the rig, so it is in place before the rig is built and outlives it. The
// constructor ends with forget, which leaves the recorded commands to those the test itself
// causes.
struct NvmeSenderRig {
    NvmeSenderRig(Stack stack, const json& drive, const json& machine = json::object())
        : rig(machineWith(stack, drive, machine))
    {
        progress.clear();
        // The version cache is shared by the whole process, while the simulated kernel version
        // differs from case to case. A value kept from an earlier machine could change whether the
        // inbox driver gets a reset.
        dravo::core::System::clearVersionCache();
        rig.forget();
    }
    // Cleared again on the way out, so that tests which do not use this rig do not see this
    // machine's version.
    ~NvmeSenderRig() { dravo::core::System::clearVersionCache(); }
    // The input is given when the sender is built, so slot, action and the no-reset wish have to
    // be in it before this call.
    std::unique_ptr<SendFirmware_NVMe> sender(const dravo::core::AttributeCollection& input = {})
    {
        auto s = std::make_unique<SendFirmware_NVMe>(rig.device, input, dravo::core::System::create());
        s->progressCallback = recordProgress;
        s->callbackContext = 1;
        return s;
    }
    // The defaults describe an update of a single stage. The image is built to the exact size
    // asked for, so that the sender has to deal with any odd length itself.
    Status send(SendFirmware_NVMe& s, std::size_t size, int stage = 0, int stages = 1)
    {
        s.firmware = image("ZKS3", size);
        return s.sendFirmware(stage, stages);
    }
    TestClock clock;
    SenderRig rig;
};

TEST(NvmeSender, SixteenKilobytesOnTheMakersDriver)
{
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa));
    auto s = r.sender();
    const Status result = r.send(*s, 16384);
    EXPECT_EQ(result, Status()) << result.toString();
    EXPECT_EQ(result.message, "Completed successfully.");  // the rescan's, without the restart notice
    // 16384 bytes in chunks of 4096 make four commands. The length in cdw10 is in dwords and one
    // less than the count, so 1024 dwords are 1023, and the offset in cdw11 is in dwords as well,
    // so the chunks start at 0, 1024, 2048 and 3072.
    const auto sent = downloads(r.rig);
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].cdw10, 1023u);
        EXPECT_EQ(sent[i].cdw11, 1024u * i);
        EXPECT_EQ(sent[i].dataLength, 4096u);
    }
    ASSERT_EQ(commits(r.rig).size(), 1u);
    EXPECT_EQ(commits(r.rig)[0].cdw10, 0x09u);  // slot 1, action 1
    // Progress starts at 5 and spreads 85 points over the chunks, rounded down: 5 + 85 * 1 / 4 =
    // 26, then 47, 68 and 90. The second 90 follows the end of the download.
    EXPECT_EQ(progress, (std::vector<std::uint8_t>{5, 26, 47, 68, 90, 90}));
    // With neither an action nor a no-reset wish, the sender resets the drive and rescans once,
    // which is why ZKS3 is already running at the end.
    EXPECT_EQ(r.rig.journal("rescan").size(), 1u);
    EXPECT_EQ(r.rig.state()["firmware"], "ZKS3");
}

TEST(NvmeSender, AMillionBytesWithAGranularityOf8192ArePaddedAndSentInGranules)
{
    // The granularity field counts units of 4096 bytes, so 2 stands for 8192 bytes.
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa, "ZKS1", {{"nvme", {{"fwug", 2}}}}));
    ASSERT_EQ(r.rig.device->getAttributeUInt64(attrs::FirmwareUpdateGranularityRequirements()), 8192u);
    auto s = r.sender();
    dravo::testsupport::LogCapture log;
    ASSERT_EQ(r.send(*s, 1000000), Status());
    const auto sent = downloads(r.rig);
    // 122 granules cover 999424 bytes and leave 576, so the image is filled up to 123 * 8192 =
    // 1007616 bytes and goes out in 123 commands of 2048 dwords.
    ASSERT_EQ(sent.size(), 123u);
    for (const auto& c : sent) ASSERT_EQ(c.cdw10, 2047u);
    EXPECT_EQ(sent.back().cdw11, 122u * 2048);
    // The padding is done on the sender's own firmware buffer, so its size differs afterwards from
    // what the caller put in.
    EXPECT_EQ(s->firmware.size(), 1007616u);
    EXPECT_TRUE(log.hasMessageContaining("Firmware payload does not align the FWUG requirements. Size = 1000000, FWUG = 8192, "
                             "Misaligned = 576"));
    EXPECT_EQ(r.rig.state()["firmware"], "ZKS3");
}

TEST(NvmeSender, GranularityShapesTheChunkOnlyWhereItMust)
{
    // The chunk has to be a multiple of the granularity. On the maker's driver 4096 grows to 8192
    // when the field is 2, while the inbox chunk of 131072 bytes already is a multiple and stays.
    // 0x7FFF stands for 32768 dwords, or 128 KiB, so 300000 bytes need three commands and 262144
    // need two.
    struct Case {
        const char* what;
        Stack stack;
        int fwug;
        std::size_t size;
        std::uint32_t numd;
        std::size_t commands;
        bool logged;
    } cases[] = {
        {"aligned image, granularity 8192", Stack::Vexa, 2, 16384, 2047, 2, false},
        {"granularity 4096 keeps 1024 dwords", Stack::Vexa, 1, 16384, 1023, 4, false},
        {"FFh is no restriction", Stack::Vexa, 0xFF, 16384, 1023, 4, false},
        {"the inbox driver takes 128 KiB", Stack::InboxNvme, 0, 300000, 0x7FFF, 3, false},
        {"granularity 8192 keeps the inbox chunk", Stack::InboxNvme, 2, 262144, 0x7FFF, 2, false},
    };
    for (const auto& c : cases) {
        // The kernel version is one for which the sender resets an inbox drive itself, as the
        // table of the reset decision below shows, so the new revision can be expected to run at
        // the end.
        NvmeSenderRig r(c.stack, saldrickDrive(c.stack, "ZKS1", {{"nvme", {{"fwug", c.fwug}}}}),
                        {{"kernelVersion", "10.0.10240.16404"}});
        auto s = r.sender();
        dravo::testsupport::LogCapture log;
        ASSERT_EQ(r.send(*s, c.size), Status()) << c.what;
        const auto sent = downloads(r.rig);
        ASSERT_EQ(sent.size(), c.commands) << c.what;
        EXPECT_EQ(sent[0].cdw10, c.numd) << c.what;
        // No row pads to a granule: either the size is already a multiple or no granularity
        // applies, as with 300000 bytes and a field of 0.
        EXPECT_EQ(log.hasMessageContaining("Firmware payload does not align"), c.logged) << c.what;
        EXPECT_EQ(r.rig.state()["firmware"], "ZKS3") << c.what;
    }
}

TEST(NvmeSender, ALastPartialDwordGoesOutZeroFilled)
{
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa));
    auto s = r.sender();
    // One byte is left after the first chunk. It goes out as a full dword of four bytes, whose
    // zero-based length is 0, at dword offset 1024. Without a granularity the rest is not filled
    // up any further.
    ASSERT_EQ(r.send(*s, 4097), Status());
    const auto sent = downloads(r.rig);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].cdw10, 0u);
    EXPECT_EQ(sent[1].cdw11, 1024u);
    EXPECT_EQ(sent[1].dataLength, 4u);
}

TEST(NvmeSender, SlotAndActionOutOfRangeAreRefusedBeforeAnyDownload)
{
    // Slots above 7 give 175 and actions above 3 give 174. With both out of range the answer is
    // 174, so the action is checked first. A value of -1 leaves the attribute unset, and the last
    // row uses the highest values that pass.
    struct Case {
        int slot, action;
        int code;
    } cases[] = {{8, -1, 175}, {8, 4, 174}, {-1, 4, 174}, {7, 3, 0}};
    for (const auto& c : cases) {
        NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa));
        dravo::core::AttributeCollection input;
        if (c.slot >= 0) input.setUInt8(update::FirmwareSlot(), static_cast<std::uint8_t>(c.slot));
        if (c.action >= 0) input.setUInt8(update::CommitAction(), static_cast<std::uint8_t>(c.action));
        auto s = r.sender(input);
        EXPECT_EQ(s->canRun().code, c.code) << c.slot << "/" << c.action;
        // The accepted pair is checked through canRun alone, and no image is sent for it.
        if (c.code == 0) continue;
        // sendFirmware has to refuse on its own, with the same code, even if the caller ignored
        // canRun. No time may pass on the clock either, so the refusal comes before any waiting.
        const Status result = r.send(*s, 4096);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.category, 10);
        EXPECT_TRUE(r.rig.nvme().empty()) << "nothing reached the drive";
        EXPECT_EQ(r.clock.slept(), 0u);
    }
}

TEST(NvmeSender, CommitActionsSlotsAndTheRestartNotice)
{
    // cdw10 is the slot plus the action shifted left by three: slot 2 with action 1 is 2 + 8 =
    // 0x0A, and with action 3 it is 2 + 24 = 0x1A. The first row gives neither and gets slot 1
    // with action 1, which is 0x09. The restart notice belongs to action 1, since action 0
    // activates nothing and action 3 has already taken effect.
    struct Case {
        const char* what;
        int slot, action;
        bool noReset;
        std::uint32_t cdw10;
        const char* message;
        const char* runningAfter;
    } cases[] = {
        {"no reset asked for", -1, -1, true, 0x09, RESTART, "ZKS1"},
        {"action 0 stores only", 2, 0, false, 0x02, "Completed successfully.", "ZKS1"},
        {"action 2 after storing", 2, 1, false, 0x0A, RESTART, "ZKS1"},
        {"action 3 activates at once", 2, 3, false, 0x1A, "Completed successfully.", "ZKS3"},
    };
    for (const auto& c : cases) {
        // The controller is set to support activation without a reset, which the row with action 3
        // depends on.
        NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa, "ZKS1", {{"nvme", {{"frmw", {{"activateWithoutReset", true}}}}}}));
        dravo::core::AttributeCollection input;
        if (c.slot >= 0) input.setUInt8(update::FirmwareSlot(), static_cast<std::uint8_t>(c.slot));
        if (c.action >= 0) input.setUInt8(update::CommitAction(), static_cast<std::uint8_t>(c.action));
        if (c.noReset) input.setBoolean(update::NoReset(), true);
        auto s = r.sender(input);
        const Status result = r.send(*s, 8192);
        EXPECT_EQ(result.message, c.message) << c.what;
        ASSERT_EQ(commits(r.rig).size(), 1u) << c.what;
        EXPECT_EQ(commits(r.rig)[0].cdw10, c.cdw10) << c.what;
        // A given action or the no-reset wish keeps the sender from resetting, and without a reset
        // there is no rescan. ZKS3 can therefore run afterwards only where the commit itself
        // activated it.
        EXPECT_TRUE(r.rig.journal("rescan").empty()) << c.what;
        EXPECT_EQ(r.rig.state()["firmware"], c.runningAfter) << c.what;
    }
}

TEST(NvmeSender, ActivationOnItsOwnValidatesWhatSetCommitActionStored)
{
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa));
    auto s = r.sender();
    // Storing an action does not check its range, so 5 is accepted here and refused with 174 when
    // activateFirmware validates it, before any command goes out.
    EXPECT_EQ(s->setCommitAction(5), Status());
    EXPECT_EQ(s->activateFirmware().code, 174);
    EXPECT_TRUE(r.rig.nvme().empty());
    EXPECT_EQ(s->setCommitAction(2), Status());
    // A later call replaces the stored action, so the earlier bad value does not linger.
    EXPECT_EQ(s->attributes.getUInt8(update::CommitAction()), 2);
}

TEST(NvmeSender, ADualPortDriveTakesTheSubsystemResetAnswerAsSuccess)
{
    for (bool dualPort : {true, false}) {
        // This setting makes the drive answer the commit with status type 1, code 0x10, which in
        // NVMe says that the activation needs a reset of the whole subsystem. The image is stored,
        // but the completion is not a plain success.
        NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa, "ZKS1", {{"nvme", {{"activationReset", "nvmSubsystem"}}}}));
        r.rig.device->setAttributeBoolean(attrs::IsDualPort(), dualPort);
        dravo::core::AttributeCollection input;
        // Resetting a dual-port drive is refused with 211, as the reset decision shows. Asking for
        // no reset keeps that step out, so the result reflects the commit alone.
        input.setBoolean(update::NoReset(), true);
        auto s = r.sender(input);
        dravo::testsupport::LogCapture log;
        const Status result = r.send(*s, 8192);
        // On a dual-port drive the sender reads the status fields, logs them and turns this answer
        // into success with the restart notice. A single-port drive gets no such reading, so the
        // failure is returned.
        if (dualPort) {
            EXPECT_EQ(result.message, RESTART);
            EXPECT_TRUE(log.hasMessageContaining("Status Code Type = 0x 1")) << log.text();
            EXPECT_TRUE(log.hasMessageContaining("Status Code = 0x 10")) << log.text();
        } else {
            // The path's own failure for the completion stands.
            EXPECT_NE(result.code, 0) << result.toString();
            EXPECT_FALSE(log.hasMessageContaining("Status Code Type = 0x")) << log.text();
            // The failing path waits before it gives up. The wait is counted on the test clock.
            EXPECT_GE(r.clock.slept(), 5000u);
        }
    }
}

TEST(NvmeSender, TheResetDecision)
{
    // Makes the reset request on the adapter path fail, while firmware commands still get through.
    // The update then breaks off after a commit that succeeded.
    const json resetFault = {
        {"faults", {{{"operation", "ioctl"}, {"path", "\\\\.\\SCSI0:"}, {"ioctl", 0x2D5000}, {"error", 1117}}}}};
    // The step runs in a fixed order: decide, reset, rescan. A reset that is refused or fails
    // leaves the rescan count at 0, while a failed rescan still counts one of each. An inbox
    // driver whose version cannot be read is treated like an old build and gets the reset. An
    // empty logged text means that the row expects no particular message.
    struct Case {
        const char* what;
        Stack stack;
        json machine;
        json settings;  // of the controller
        json input;
        bool dualPort;
        int code;
        std::size_t resets, rescans;
        const char* logged;
    } cases[] = {
        {"inbox driver on a current build", Stack::InboxNvme, json::object(), json::object(), json::object(), false,
         0, 0, 0, "NVMe Reset skipped due to MSFT check."},
        {"inbox driver before the first activating build", Stack::InboxNvme, {{"kernelVersion", "10.0.10240.16404"}},
         json::object(), json::object(), false, 0, 1, 1, "About to send NVMe Reset."},
        {"inbox driver, no readable version", Stack::InboxNvme, {{"kernelVersionResource", false}}, json::object(),
         json::object(), false, 0, 1, 1, "About to send NVMe Reset."},
        {"a commit action given", Stack::Vexa, json::object(), json::object(), {{"action", 1}}, false, 0, 0, 0, ""},
        {"no reset asked for", Stack::Vexa, json::object(), json::object(), {{"noReset", true}}, false, 0, 0, 0,
         "NVMe Reset skipped based on user input."},
        {"by default a reset, then a rescan", Stack::Vexa, json::object(), json::object(), json::object(), false, 0,
         1, 1, "Rescan system devices."},
        {"the reset refused", Stack::Vexa, json::object(), json::object(), json::object(), true, 211, 0, 0,
         "About to send NVMe Reset."},
        {"the reset failed", Stack::Vexa, resetFault, json::object(), json::object(), false, 176, 0, 0,
         "About to send NVMe Reset."},
        {"the rescan failed", Stack::Vexa, {{"rescanFails", true}}, json::object(), json::object(), false, 39, 1, 1,
         "Rescan system devices."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = machineWith(c.stack, saldrickDrive(c.stack), c.machine);
        if (!c.settings.empty()) doc["controllers"][0]["settings"] = c.settings;
        // This test builds its rig by hand, so it has to clear the cached version itself for each
        // row. Otherwise the version of the previous row would decide about the inbox driver.
        dravo::core::System::clearVersionCache();
        TestClock clock;
        SenderRig rig(doc);
        rig.forget();
        rig.device->setAttributeBoolean(attrs::IsDualPort(), c.dualPort);
        dravo::core::AttributeCollection input;
        if (c.input.contains("action")) input.setUInt8(update::CommitAction(), c.input["action"].get<std::uint8_t>());
        if (c.input.contains("noReset")) input.setBoolean(update::NoReset(), true);
        SendFirmware_NVMe s(rig.device, input, dravo::core::System::create());
        s.firmware = image("ZKS3", 8192);
        dravo::testsupport::LogCapture log;
        const Status result = s.sendFirmware(0, 1);
        EXPECT_EQ(result.code, c.code) << result.toString();
        // A reset can show up in two places, as a bus reset in the journal or as a miniport
        // request with this control code. The sum covers both, so a row need not know which route
        // the driver takes, and a reset sent both ways would count twice.
        std::size_t resets = rig.journal("bus-reset").size();
        for (const auto& m : sim::nvme_miniport::requests(*rig.machine)) resets += m.controlCode == 0xE0002010u ? 1 : 0;
        EXPECT_EQ(resets, c.resets);
        EXPECT_EQ(rig.journal("rescan").size(), c.rescans);
        if (*c.logged) {
            EXPECT_TRUE(log.hasMessageContaining(c.logged));
        }
        // The last step to finish sets the final status, so a failed reset or rescan has to
        // replace the success of the commit.
        EXPECT_EQ(s.getStatus(), result);
    }
    // The last row's machine must not leave its version behind for the tests that follow.
    dravo::core::System::clearVersionCache();
}

TEST(NvmeSender, AFailedChunkStopsTheDownloadWithoutACommit)
{
    // The fault lets one download pass and then fails one. The second chunk is therefore the last
    // one sent: two of four commands, no repeat, and no commit of an incomplete image.
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa, "ZKS1",
                                                {{"faults", {{{"opcode", "0x11"}, {"after", 1}, {"times", 1}}}}}));
    auto s = r.sender();
    // Kept for comparison, since the sender may change the device's timeout for the transfer and
    // has to put it back on the failure path too.
    const std::int32_t before = r.rig.device->getTimeout();
    const Status result = r.send(*s, 16384);
    EXPECT_NE(result, Status());
    EXPECT_EQ(downloads(r.rig).size(), 2u);
    EXPECT_TRUE(commits(r.rig).empty());
    // The closing 90 is reported even when the download broke off, so this value alone does not
    // mean that the image arrived.
    EXPECT_EQ(progress.back(), 90);
    EXPECT_EQ(r.rig.device->getTimeout(), before) << "the caller's timeout is back";
    EXPECT_EQ(r.rig.state()["firmware"], "ZKS1");
}

// The slot page is read only after a failure that follows a sent commit, and tells whether the
// drive took the image all the same.
TEST(NvmeSender, AFailureBehindASentCommitReadsWhereTheImageWaits)
{
    // The adapter refuses the reset after the commit has gone through, so the drive already holds
    // the image when the update reports its failure.
    const json resetFault = {
        {"faults", {{{"operation", "ioctl"}, {"path", "\\\\.\\SCSI0:"}, {"ioctl", 0x2D5000}, {"error", 1117}}}}};
    const std::string waits = "The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset.";
    // A code of -1 accepts any failure, because the exact one comes from the path. The failed
    // chunk expects no slot read, since no commit was sent. A lost answer and a refused commit
    // both look like failures to the caller, and only the slot page separates them: in the first
    // ZKS3 waits in slot 1, in the second no slot holds it and the notice is empty.
    struct Case {
        const char* what;
        json machine;
        json faults;  // of the drive
        int code;
        std::size_t slotReads;
        std::string notice;
    } cases[] = {
        {"the update succeeds", json::object(), json::array(), 0, 0, ""},
        {"a chunk fails", json::object(), {{{"opcode", "0x11"}, {"after", 1}, {"times", 1}}}, -1, 0, ""},
        {"the reset fails", resetFault, json::array(), 176, 1, waits},
        {"the commit's answer is lost", json::object(), {{{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}}}, -1,
         1, waits},
        {"the drive refuses the commit", json::object(), {{{"opcode", "0x10"}, {"times", 1}}}, -1, 1, ""},
        {"the commit is refused and the slot page too", json::object(),
         {{{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}}, {{"opcode", "0x02"}, {"subcode", 3}}}, -1, 1, ""},
        // Asked for the notice, the sender reads the page once more.
        {"the commit's answer is lost, the slot page answers only later", json::object(),
         {{{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}}, {{"opcode", "0x02"}, {"subcode", 3}, {"times", 1}}},
         -1, 1, waits},
        // The drive's success answer to the commit told where the image went.
        {"the reset fails and the slot page cannot be read", resetFault, {{{"opcode", "0x02"}, {"subcode", 3}}}, 176, 1,
         waits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa, "ZKS1", {{"faults", c.faults}}), c.machine);
        auto s = r.sender();
        const Status result = r.send(*s, 16384);
        if (c.code >= 0) {
            EXPECT_EQ(result.code, c.code) << result.toString();
        } else {
            EXPECT_NE(result, Status());
        }
        // Counted before the notice is asked for, because waitingFirmwareNotice may read the page
        // again and would raise the number.
        std::size_t slotReads = 0;
        // Opcode 0x02 is Get Log Page, and the low byte of cdw10 selects the page, 3 being the
        // firmware slots. The comparison adds 1 for a match and 0 otherwise.
        for (const auto& command : r.rig.nvme()) slotReads += command.opcode == 0x02 && (command.cdw10 & 0xFF) == 3;
        EXPECT_EQ(slotReads, c.slotReads);
        EXPECT_EQ(s->waitingFirmwareNotice("ZKS3"), c.notice);
        EXPECT_EQ(s->getStatus(), result) << "the notice is the update's to add, not the sender's status";
    }
}

TEST(NvmeSender, APreconditionFailureLeavesTheTimeoutAndLogsNoSize)
{
    NvmeSenderRig r(Stack::Vexa, saldrickDrive(Stack::Vexa));
    auto other = std::make_shared<dravo::core::Device>(*r.rig.device);
    other->setAttributeBoolean(attrs::Quarnell(), true);
    dravo::core::Device noNvme;
    auto device = std::make_shared<dravo::core::Device>(noNvme);
    // The sender gets a device without any command set instead of the rig's drive, so it stops at
    // the precondition with 35. The rig serves to show that its own drive stays untouched.
    SendFirmware_NVMe s(device, {}, dravo::core::System::create());
    s.firmware = image("ZKS3", 4096);
    // The codes are narrowed to eight bits to fit the progress list, which is enough for the 35
    // expected here. No progress callback is set, so the list holds status codes alone.
    s.statusCallback = [](std::uint64_t, const Status& status) { progress.push_back(static_cast<std::uint8_t>(status.code)); };
    s.callbackContext = 1;
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(s.sendFirmware(0, 1).code, 35);
    // The size is logged after the preconditions have passed, so its absence shows that the sender
    // stopped before it started on the image.
    EXPECT_FALSE(log.hasMessageContaining("FW Binary size = "));
    EXPECT_EQ(s.getStatus().code, 35);
    EXPECT_EQ(progress, (std::vector<std::uint8_t>{35})) << "reported once";
    EXPECT_TRUE(r.rig.nvme().empty());
}

}  // namespace nvme_sender_test_file
