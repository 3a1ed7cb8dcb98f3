// The stages of an update through a recording sender: progress, the timeout around each send,
// the judgement after each re-identification, the outcomes and the status query.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/ProtocolIdentifier.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"

namespace image_sequence_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using dravo::features::firmware_update::FirmwareUpdate;
namespace core_attributes = dravo::core::attributes;
namespace fw_attributes = dravo::features::firmware_update::attributes;
namespace rig = dravo::testsupport::fwu;

// Code 99 differs from the codes the tests expect, so a result of 53 shows that the feature put
// its own verdict in place of the sender's.
const Status failure(10, 99, "sender failed");

struct SequenceRun {
    Status result;
    std::vector<int> progress;
    std::vector<rig::SentImage> sent;
};

// `destination`: the revision that the module names for its last image; empty for the caller's
// own images, which name none.
SequenceRun runUpdate(const std::vector<std::uint32_t>& sizes, const std::shared_ptr<rig::SenderScript>& script,
              const std::shared_ptr<dravo::core::Device>& device = rig::makerDrive(),
              const std::string& destination = "")
{
    // The injection must exist before the feature is built. The recorder is attached after
    // construction, so what it collects are the reports of updateFirmwareBinaries. With a
    // destination, the mode and the mapping are set by hand, which makes the caller's payloads
    // pass for a module's package.
    rig::SenderInjection injection(script);
    FirmwareUpdate update(device, rig::payloadInput(rig::images(sizes)));
    if (!destination.empty()) {
        update.mode = FirmwareUpdate::Modules;
        update.mappingAttributes->setString(fw_attributes::Destination(), destination);
    }
    rig::CallbackRecorder recorder;
    recorder.attach(update);
    SequenceRun run;
    run.result = update.updateFirmwareBinaries();
    run.progress = recorder.progress;
    run.sent = script->sent;
    // Holds for success, failure and an empty list alike. The context is compared only after a
    // send, since it is sendFirmware that fills in contextSeen.
    EXPECT_EQ(update.progress, 100);
    if (!script->sent.empty()) {
        EXPECT_EQ(script->contextSeen, update.callbackContext);
    }
    return run;
}

TEST(FirmwareImageSequence, ProgressOfOneAndThreeImagesAndAFailureAtTheSecond)
{
    auto one = std::make_shared<rig::SenderScript>();
    SequenceRun single = runUpdate({100}, one);
    // An image reports 5, 90, 93 and 100 percent of its own share, and one more 100 closes the
    // run. With n images, image i shows (i * 100 + p) / n, rounded down. For three images the
    // first gives 5/3 = 1, 90/3 = 30, 93/3 = 31 and 100/3 = 33, and the second starts at 105/3 =
    // 35.
    EXPECT_EQ(single.progress, (std::vector<int>{5, 90, 93, 100, 100}));
    EXPECT_EQ(single.result, dravo::core::statuses::success());
    EXPECT_EQ(single.result.message, "Firmware updated successfully. Please reboot the system.");

    auto three = std::make_shared<rig::SenderScript>();
    SequenceRun all = runUpdate({10, 20, 30}, three);
    EXPECT_EQ(all.progress, (std::vector<int>{1, 30, 31, 33, 35, 63, 64, 66, 68, 96, 97, 100, 100}));
    ASSERT_EQ(all.sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all.sent[i].stage, i);
        EXPECT_EQ(all.sent[i].stages, 3);
        // Size and first byte both grow with the index, so a repeated, skipped or swapped image
        // cannot pass.
        EXPECT_EQ(all.sent[i].bytes, 10u * (i + 1));
        EXPECT_EQ(all.sent[i].firstByte, i + 1);
    }

    auto failing = std::make_shared<rig::SenderScript>();
    failing->sendAnswers = {Status(), failure};
    SequenceRun stopped = runUpdate({10, 20, 30}, failing);
    // The second image stops at 64, its 93 percent step; the 66 that would mark its completion is
    // missing. The closing 100 still comes, and the third image is not sent.
    EXPECT_EQ(stopped.progress, (std::vector<int>{1, 30, 31, 33, 35, 63, 64, 100}));
    EXPECT_EQ(stopped.sent.size(), 2u);
    EXPECT_EQ(stopped.result.code, 53);
}

TEST(FirmwareImageSequence, NoResetAtTheFirstOfThreeEndsInSuccessWithTheRebootMessage)
{
    auto script = std::make_shared<rig::SenderScript>();
    // Stages 1 and 2 have no scripted answer and would succeed, so a single send proves that 211
    // ended the run. It counts as success with a message of its own, and the progress goes from 31
    // straight to the closing 100.
    script->sendAnswers = {Status(10, 211, "No reset applied due to system limitations.")};
    SequenceRun run = runUpdate({10, 20, 30}, script);
    EXPECT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.result, dravo::core::statuses::success());
    EXPECT_EQ(run.result.message, "Firmware update successful. Please reboot to apply update.");
    EXPECT_EQ(run.progress, (std::vector<int>{1, 30, 31, 100}));
}

TEST(FirmwareImageSequence, FailedSendJudgedByTheRevisionAfterReidentification)
{
    struct Case {
        const char* name;
        std::string after;
        Status answer;
        bool security;
        int code;
    };
    // The drive starts at ZKS10000. A failed send still counts as taken if the revision afterwards
    // is different and of the same length, as ZKS30000 is; ZKS3000 is one character shorter and
    // does not count. With the revision unchanged, enabled security gives 15 even when the reset
    // failed, a failed reset alone keeps its 176, and a plain failure becomes 53.
    const std::vector<Case> cases = {
        {"same length, new text: took", "ZKS30000", failure, false, 0},
        {"other length: not taken", "ZKS3000", failure, false, 53},
        {"unchanged: not taken", "", failure, false, 53},
        {"ATA security enabled", "", failure, true, 15},
        {"NVMe reset failed kept", "", Status(10, 176, "NVMe Reset Failed."), false, 176},
        {"security before the reset failure", "", Status(10, 176, "NVMe Reset Failed."), true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<rig::SenderScript>();
        script->sendAnswers = {c.answer};
        // No identifier is added to this drive, so the text that the sender sets during the send
        // is the one that gets judged.
        script->revisionsAfter = {c.after};
        auto device = rig::makerDrive("ATA", "ZKS10000");
        device->setAttributeBoolean(core_attributes::SecurityEnabled(), c.security);
        dravo::testsupport::LogCapture log;
        SequenceRun run = runUpdate({10}, script, device);
        EXPECT_EQ(run.result.code, c.code);
        EXPECT_EQ(log.hasMessageContaining("Failed to update the firmware."), c.code != 0);
    }
}

// Reads the revision the drive shows at each identification, in turn; "" is a read that fails
// and leaves the attribute as it is. With `fails`, every identification fails, whatever it shows
// (the storage stack's copy of a revision stays readable when the drive is not).
class RevisionReader : public dravo::core::ProtocolIdentifier {
public:
    RevisionReader(std::shared_ptr<std::vector<std::string>> shown, bool fails) : shown(std::move(shown)), fails(fails)
    {
    }
    Status identify(dravo::core::Device& device) override
    {
        // The front entry has two effects: an empty one makes the read fail, and a filled one is
        // written to the drive even when `fails` is set. Once the list is used up, the attribute
        // stays as it is and `fails` alone decides the answer.
        bool read = !fails;
        if (!shown->empty()) {
            read = read && !shown->front().empty();
            if (!shown->front().empty()) device.setAttributeString(core_attributes::Firmware(), shown->front());
            shown->erase(shown->begin());
        }
        return read ? Status() : dravo::core::statuses::shortIoData();
    }
    std::unique_ptr<dravo::core::ProtocolIdentifier> clone() const override
    {
        // The clone shares the list instead of copying it, so the entries are used up in one order
        // whichever copy is asked.
        return std::make_unique<RevisionReader>(shown, fails);
    }
    std::shared_ptr<std::vector<std::string>> shown;
    bool fails;
};

// Where the drive gives no verdict on the last image, only the revision read afterwards says
// what became of it: a drive that runs the image at once says nothing of an image cut short,
// and a last command whose answer was lost may or may not have run. A revision that cannot be
// read then leaves the outcome unknown, never a success or a failure. Earlier images (a boot
// package) may keep the revision; a sender whose drive answered is judged by its commands.
TEST(FirmwareImageSequence, AnImageWithoutTheDrivesVerdictIsJudgedByTheRevisionOrLeftUnknown)
{
    const Status lost(1, 1117, "The request could not be performed because of an I/O device error.");
    // Rows fill the fields by position and leave out trailing ones to get their defaults. A new
    // field therefore belongs at the end, with a default; placed in between, it would shift the
    // values of the rows.
    const struct Case {
        const char* what;
        bool atOnce;
        std::vector<bool> answerLost;  // by stage
        std::vector<Status> answers;   // by stage
        std::vector<std::uint32_t> images;
        std::vector<std::string> shown;  // by identification
        bool identifyFails;
        int code;
        const char* after;
        std::string destination = "";  // the module's revision for the last image
        bool waits = false;            // the sender names where the image waits
        bool revisionTells = true;     // false: the commit only stores the image for the next reset
    } cases[] = {
        {"new revision", true, {}, {}, {10}, {"ZKS3"}, false, 0, "ZKS3"},
        {"same revision", true, {}, {}, {10}, {"ZKS1"}, false, 53, "ZKS1"},
        {"revision not read", true, {}, {}, {10}, {""}, false, 1007, "ZKS1"},
        {"the identification fails and shows the old revision", true, {}, {}, {10}, {"ZKS1"}, true, 1007, "ZKS1"},
        {"the identification fails but shows a new revision", true, {}, {}, {10}, {"ZKS3"}, true, 0, "ZKS3"},
        {"boot package first, then the new revision", true, {}, {}, {10, 20}, {"ZKS1", "ZKS3"}, false, 0, "ZKS3"},
        {"boot package first, then the same revision", true, {}, {}, {10, 20}, {"ZKS1", "ZKS1"}, false, 53, "ZKS1"},
        {"boot package first, then no revision", true, {}, {}, {10, 20}, {"ZKS1", ""}, false, 1007, "ZKS1"},
        {"a drive that may defer", false, {}, {}, {10}, {"ZKS1"}, false, 0, "ZKS1"},
        {"a drive that may defer, revision not read", false, {}, {}, {10}, {""}, false, 0, "ZKS1"},
        {"the last answer lost, then the new revision", false, {true}, {lost}, {10}, {"ZKS3"}, false, 0, "ZKS3"},
        // The old revision stays after a boot package, or an image of that same revision, that
        // the drive took: only an image known to bring another revision was refused. The drive
        // was read, so the outcome says that it still runs the old one.
        {"the last answer lost, then the same revision", false, {true}, {lost}, {10}, {"ZKS1"}, false, 1010, "ZKS1"},
        {"the module's last image lost, then the same revision", false, {true}, {lost}, {10}, {"ZKS1"}, false, 53,
         "ZKS1", "ZKS3"},
        {"the module's last image of the running revision lost, then that revision", false, {true}, {lost}, {10},
         {"ZKS1"}, false, 1010, "ZKS1", "ZKS1"},
        {"a commit for the next reset lost, then the same revision", false, {true}, {lost}, {10}, {"ZKS1"}, false,
         1010, "ZKS1", "ZKS3", false, false},
        {"a commit for the next reset lost, the identification fails and shows the old revision", false, {true},
         {lost}, {10}, {"ZKS1"}, true, 1007, "ZKS1", "ZKS3", false, false},
        {"a commit for the next reset lost, then a new revision", false, {true}, {lost}, {10}, {"ZKS3"}, false, 0,
         "ZKS3", "ZKS3", false, false},
        {"the last answer lost, the same revision, the drive names the image waiting", false, {true}, {lost}, {10},
         {"ZKS1"}, false, 53, "ZKS1", "", true},
        {"the last answer lost, revision not read", false, {true}, {lost}, {10}, {""}, false, 1007, "ZKS1"},
        {"the drive refused the last command, revision not read", false, {false}, {failure}, {10}, {""}, false, 53,
         "ZKS1"},
        {"the first image's answer lost, revision not read", false, {true}, {lost}, {10, 20}, {""}, false, 53,
         "ZKS1"},
    };
    // The drive starts at ZKS1, so ZKS3 is new and gives 0 even if the identification that showed
    // it failed. Where the last image has no verdict and the revision was not read, the result is
    // 1007. Where ZKS1 was read again, a sender that runs images at once gives 53. A lost answer
    // gives 1010 instead, or 53 if the drive names a waiting image, or if the module names ZKS3
    // and the revision tells the outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_shared<rig::SenderScript>();
        script->runsImageAtOnce = c.atOnce;
        script->revisionTellsOutcome = c.revisionTells;
        script->answerLost = c.answerLost;
        script->sendAnswers = c.answers;
        if (c.waits) {
            script->waitingNotice = "The new firmware is stored in slot 1 and becomes active at the next reset.";
        }
        auto device = rig::makerDrive("SCSI", "ZKS1");
        // Each identification uses up one entry, and the update identifies the drive once after
        // each image. With images {10, 20} and entries ZKS1, ZKS3, the boot package leaves ZKS1
        // and the last image brings ZKS3. One more identification in the feature would shift the
        // entries and change the outcomes.
        device->addProtocolIdentifier(
            RevisionReader(std::make_shared<std::vector<std::string>>(c.shown), c.identifyFails));
        dravo::testsupport::LogCapture log;
        SequenceRun run = runUpdate(c.images, script, device, c.destination);
        EXPECT_EQ(run.result.code, c.code) << run.result.toString();
        // A 53 with scripted answers stops at the last of them, so a lost first answer out of two
        // images means one send. A 53 without scripted answers comes from the revision read after
        // the last image, when the whole list has been sent. The other outcomes also send the
        // whole list.
        const std::size_t stopped = c.code == 53 && !c.answers.empty() ? c.answers.size() : c.images.size();
        EXPECT_EQ(run.sent.size(), stopped);
        // After a failed read the attribute still holds ZKS1, just as after a read that found no
        // change. The text cannot separate the two, so the result has to depend on the
        // identification's answer as well.
        EXPECT_EQ(device->getAttributeString(core_attributes::Firmware()), c.after);
        // This log line belongs to a 53 reached through the revision alone, after commands that
        // succeeded; a refused or lost command leads to 53 without it.
        EXPECT_EQ(log.hasMessageContaining("did not take the image"), c.code == 53 && c.answers.empty());
        if (c.code == 1007) {
            EXPECT_EQ(run.result.category, 0);
            EXPECT_EQ(run.result.message,
                      "The firmware was sent, but the drive could not be read afterwards. Restart the system and run "
                      "show to see which firmware it runs.");
        }
        if (c.code == 1010) {
            EXPECT_EQ(run.result.category, 0);
            EXPECT_EQ(run.result.message,
                      "The firmware was sent, and the drive still reports the firmware it ran before, but whether it "
                      "took the image is not known. Restart the system and run show to see which firmware it runs.");
        }
    }
}

// Notes the drive's timeout each time the drive is identified.
class TimeoutWitness : public dravo::core::ProtocolIdentifier {
public:
    explicit TimeoutWitness(std::shared_ptr<std::vector<std::int32_t>> seen) : seen(std::move(seen)) {}
    Status identify(dravo::core::Device& device) override
    {
        // Noted inside the identification, so it shows whether the timeout was put back before the
        // drive is read, not merely by the end of the update. Clones share the list, which lets
        // the test read what the drive's copy saw.
        seen->push_back(device.getTimeout());
        return Status();
    }
    std::unique_ptr<dravo::core::ProtocolIdentifier> clone() const override
    {
        return std::make_unique<TimeoutWitness>(seen);
    }
    std::shared_ptr<std::vector<std::int32_t>> seen;
};

// A sender that knows the drive keeps the image for its next reset adds that to the failure; the
// code stays the failure's. The image's revision is the module's, for its last image only.
TEST(FirmwareImageSequence, AFailureWhoseImageWaitsForAResetSaysWhere)
{
    const std::string notice = "The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset.";
    const Status resetFailed = dravo::features::statuses::nvmeResetFailed();
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sizes;
        std::vector<Status> answers;
        bool fromModule;
        int code;
        std::string message;
        std::vector<std::string> askedWith;
    } cases[] = {
        {"a failure of the only image", {10}, {failure}, false, 53, "Firmware update failed. " + notice, {""}},
        {"a failed reset", {10}, {resetFailed}, false, 176, "NVMe Reset Failed. " + notice, {""}},
        {"the module's last image", {10, 20}, {Status(), failure}, true, 53, "Firmware update failed. " + notice,
         {"ZKS3"}},
        {"the module's first image of two", {10, 20}, {failure}, true, 53, "Firmware update failed. " + notice, {""}},
        {"a success", {10}, {Status()}, false, 0, "Firmware updated successfully. Please reboot the system.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_shared<rig::SenderScript>();
        script->sendAnswers = c.answers;
        script->waitingNotice = notice;
        rig::SenderInjection injection(script);
        FirmwareUpdate update(rig::makerDrive(), rig::payloadInput(rig::images(c.sizes)));
        if (c.fromModule) {
            update.mode = FirmwareUpdate::Modules;
            update.mappingAttributes->setString(fw_attributes::Destination(), "ZKS3");
        }
        const Status result = update.updateFirmwareBinaries();
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        // Comparing the whole list also checks how often the sender was asked. A failure at the
        // last of the module's two images asks once with ZKS3; one at the first image asks with an
        // empty text, because the destination does not describe that image. A success must not
        // ask, although a notice is scripted.
        EXPECT_EQ(script->noticeAskedWith, c.askedWith);
    }
    // Nothing to add leaves the failure's own message.
    auto script = std::make_shared<rig::SenderScript>();
    script->sendAnswers = {failure};
    rig::SenderInjection injection(script);
    FirmwareUpdate update(rig::makerDrive(), rig::payloadInput(rig::images({10})));
    // The whole message is compared, so a blank left over from joining an empty notice would show.
    EXPECT_EQ(update.updateFirmwareBinaries().message, "Firmware update failed.");
}

TEST(FirmwareImageSequence, TimeoutIsTwentySecondsDuringTheSendAndRestoredBeforeReidentify)
{
    auto script = std::make_shared<rig::SenderScript>();
    auto device = rig::makerDrive();
    auto seen = std::make_shared<std::vector<std::int32_t>>();
    device->addProtocolIdentifier(TimeoutWitness(seen));
    // Two images are needed to show that the timeout is raised again after it was restored: the
    // drive goes through 20, 7, 20, 7, where 7 is the value makerDrive sets.
    SequenceRun run = runUpdate({10, 10}, script, device);
    ASSERT_EQ(run.sent.size(), 2u);
    EXPECT_EQ(run.sent[0].deviceTimeout, 20);
    EXPECT_EQ(run.sent[1].deviceTimeout, 20);
    EXPECT_EQ(*seen, (std::vector<std::int32_t>{7, 7}));
    EXPECT_EQ(device->getTimeout(), 7);
}

TEST(FirmwareImageSequence, EmptyListGives54WithOnlyTheLastProgress)
{
    auto script = std::make_shared<rig::SenderScript>();
    dravo::testsupport::LogCapture log;
    // The input still carries the payload attribute, with no bytes in it, so the feature has an
    // empty list of images and does not turn to a module.
    SequenceRun run = runUpdate({}, script);
    EXPECT_EQ(run.result.code, 54);
    EXPECT_EQ(run.result.category, 10);
    // The steps at 5, 90 and 93 belong to an image, so an empty list leaves just the closing 100.
    EXPECT_EQ(run.progress, std::vector<int>{100});
    EXPECT_TRUE(run.sent.empty());
    EXPECT_TRUE(log.hasMessageContaining("Failed to get the firmware data."));
}

TEST(FirmwareUpdateStatusQuery, MappingStatusToCurrencyStatus)
{
    struct Case {
        std::int64_t mapped;  // -1: no Status
        bool file;
        int code;
        // False: the drive's latest identification failed, so no mapping speaks for it.
        bool identified = true;
    };
    // 65 to 71 pass through unchanged. 71 turns into 64 once a file is named, and 72, 73, 0 or no
    // status at all give 64 as well. After a failed identification 1006 takes the place of 64, 65
    // and 68, and of 71 with a file; 71 without a file stands.
    const std::vector<Case> cases = {{65, false, 65}, {66, false, 66}, {67, false, 67}, {68, false, 68},
                                     {69, false, 69}, {70, false, 70}, {71, false, 71}, {71, true, 64},
                                     {72, false, 64}, {73, false, 64}, {0, false, 64},  {-1, false, 64},
                                     {64, false, 1006, false}, {65, false, 1006, false}, {68, false, 1006, false},
                                     {71, true, 1006, false}, {71, false, 71, false}};
    for (const Case& c : cases) {
        rig::SenderInjection injection;
        // The empty payload list keeps the module search out, so the mapping's status is the one
        // written below.
        AttributeCollection input = rig::payloadInput({});
        if (c.file) {
            input.setString(fw_attributes::FirmwareFile(), "/nonexistent/image.bin");
        }
        auto drive = rig::makerDrive();
        // Adding the identifier does not run it. identify() is called so that the failure is on
        // record as the drive's latest result before the feature is built.
        if (!c.identified) {
            dravo::testsupport::IdentifierScript script;
            script.answer = dravo::core::statuses::shortIoData();
            drive->addProtocolIdentifier(dravo::testsupport::RecordingProtocolIdentifier(script));
            drive->identify();
        }
        FirmwareUpdate update(drive, input);
        if (c.mapped < 0) {
            update.mappingAttributes->remove(fw_attributes::Status());
        } else {
            update.mappingAttributes->setUInt64(fw_attributes::Status(), static_cast<std::uint64_t>(c.mapped));
        }
        const Status answer = update.getUpdateStatus();
        EXPECT_EQ(answer.code, c.code) << c.mapped << " file " << c.file << " identified " << c.identified;
        EXPECT_EQ(answer.category, c.code == 1006 ? 0 : 10);
        if (c.code == 1006) {
            EXPECT_EQ(answer.message, "The drive could not be identified.");
        }
    }
}

}  // namespace image_sequence_test_file
