// The preconditions of an update in their order, each refusal stored, logged and reported once,
// and nothing sent on a refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/connections/win/WindowsError.h"
#include "dravo/features/firmware_update/FirmwareActivate.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace can_run_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using dravo::features::firmware_update::FirmwareActivate;
using dravo::features::firmware_update::FirmwareUpdate;
namespace core_attributes = dravo::core::attributes;
namespace fw_attributes = dravo::features::firmware_update::attributes;
namespace rig = dravo::testsupport::fwu;

struct Arrangement {
    std::shared_ptr<Device> device = rig::makerDrive();
    std::vector<Payload> images = rig::images({64});
    AttributeCollection extraInput;
    // Overrides the mapping's status after construction; -1 leaves it.
    std::int64_t mappingStatus = -1;
};

struct Case {
    const char* name;
    std::function<void(Arrangement&)> arrange;
    int code;
    int category;
    // Whether the sender's own check is reached.
    bool senderAsked;
};

void setFlag(Arrangement& s, const dravo::core::Attribute& key, bool value = true)
{
    s.device->setAttributeBoolean(key, value);
}

// The drive's identification ends with an identifier that could not read it.
void notIdentified(Arrangement& s)
{
    dravo::testsupport::IdentifierScript script;
    script.answer = Status(1, 1117, "The request could not be performed because of an I/O device error.");
    s.device->addProtocolIdentifier(dravo::testsupport::RecordingProtocolIdentifier(script));
    s.device->identify();
}

void qurxMember(Arrangement& s, const std::string& version)
{
    setFlag(s, core_attributes::IsCommandPathNVMeQurx());
    setFlag(s, core_attributes::RAIDMember());
    setFlag(s, core_attributes::MultiComponentDevice());
    s.device->setAttributeString(core_attributes::DriverVersion(), version);
}

TEST(FirmwareUpdateCanRun, RowsInTheirOrder)
{
    const std::vector<Case> cases = {
        {"RAID before the brand check", [](Arrangement& s) { setFlag(s, core_attributes::RAID()); setFlag(s, core_attributes::Quarnell(), false); }, 11, 10, false},
        {"not the maker's drive", [](Arrangement& s) { setFlag(s, core_attributes::Quarnell(), false); }, 1, 10, false},
        {"commit action on the inbox NVMe path before current firmware",
         [](Arrangement& s) { setFlag(s, core_attributes::IsCommandPathNVMeMSFT()); s.extraInput.setUInt8(fw_attributes::CommitAction(), 1); s.mappingStatus = 64; }, 272, 10, false},
        {"commit action on the maker's NVMe path",
         [](Arrangement& s) { setFlag(s, core_attributes::IsCommandPathNVMeQuarnell()); s.extraInput.setUInt8(fw_attributes::CommitAction(), 3); }, 272, 10, false},
        {"error string before current firmware",
         [](Arrangement& s) { s.device->setAttributeString(core_attributes::ErrorString(), "Locked"); s.mappingStatus = 64; }, 2, 10, false},
        {"not identified, and nothing names the drive's maker",
         [](Arrangement& s) { notIdentified(s); setFlag(s, core_attributes::Quarnell(), false); }, 1006, 0, false},
        {"not identified, and the storage stack names another vendor (an empty card reader)",
         [](Arrangement& s) {
             notIdentified(s);
             setFlag(s, core_attributes::Quarnell(), false);
             s.device->setAttributeString(core_attributes::ModelNumber(), "Generic- SD/MMC");
         },
         1, 10, false},
        {"identified as another maker's drive", [](Arrangement& s) {
             s.device->setAttributeString(core_attributes::ModelNumber(), "KESTREL K2 SSD 240GB");
             setFlag(s, core_attributes::Quarnell(), false);
         }, 1, 10, false},
        {"not identified before current firmware", [](Arrangement& s) { notIdentified(s); s.mappingStatus = 64; },
         1006, 0, false},
        {"not identified though an update is available",
         [](Arrangement& s) { notIdentified(s); s.mappingStatus = 65; }, 1006, 0, false},
        {"firmware current", [](Arrangement& s) { s.mappingStatus = 64; }, 64, 10, false},
        {"no known update", [](Arrangement& s) { s.mappingStatus = 70; }, 70, 10, false},
        {"update available passes", [](Arrangement& s) { s.mappingStatus = 65; }, 0, 0, true},
        {"an empty image among others", [](Arrangement& s) { s.images = rig::images({64, 0, 64}); }, 52, 10, false},
        {"an oversize payload", [](Arrangement& s) { s.images = rig::images({64, 10485761}); }, 223, 10, false},
        {"no images and no module", [](Arrangement& s) { s.images.clear(); }, 71, 10, false},
        {"no images but a slot: activation only",
         [](Arrangement& s) { s.images.clear(); s.extraInput.setUInt8(fw_attributes::FirmwareSlot(), 2); }, 0, 0, true},
        {"not identified RAID volume", [](Arrangement& s) { notIdentified(s); setFlag(s, core_attributes::RAID()); }, 11, 10, false},
        {"threshold driver on an accelerated member", [](Arrangement& s) { qurxMember(s, "17.8.9.1074"); }, 236, 10, false},
        // What the drive is comes before what the request finds for it.
        {"threshold driver on an accelerated member with current firmware",
         [](Arrangement& s) { qurxMember(s, "17.8.9.1074"); s.mappingStatus = 64; }, 236, 10, false},
        {"shorter threshold text is the same version", [](Arrangement& s) { qurxMember(s, "17.8.9"); }, 236, 10, false},
        {"next driver build passes", [](Arrangement& s) { qurxMember(s, "17.8.9.1075"); }, 0, 0, true},
        {"no driver version passes", [](Arrangement& s) { qurxMember(s, ""); }, 0, 0, true},
        {"no reset with one image", [](Arrangement& s) { s.extraInput.setBoolean(fw_attributes::NoReset(), true); }, 0, 0, true},
        {"no reset with two images",
         [](Arrangement& s) { s.images = rig::images({64, 64}); s.extraInput.setBoolean(fw_attributes::NoReset(), true); }, 273, 10, false},
        {"no sender for the drive's command sets", [](Arrangement& s) { s.device = rig::makerDrive("SMART"); }, 35, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::SenderInjection injection;
        Arrangement setup;
        c.arrange(setup);
        AttributeCollection input = rig::payloadInput(setup.images);
        input.add(setup.extraInput);
        FirmwareUpdate update(setup.device, input);
        if (setup.mappingStatus >= 0) {
            update.mappingAttributes->setUInt64(fw_attributes::Status(), static_cast<std::uint64_t>(setup.mappingStatus));
        }
        rig::CallbackRecorder recorder;
        recorder.attach(update);
        dravo::testsupport::LogCapture log;

        const Status result = update.canRun();

        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.category, c.category);
        EXPECT_EQ(update.getStatus(), result);
        ASSERT_EQ(recorder.statuses.size(), 1u);
        EXPECT_EQ(recorder.statuses[0], result);
        EXPECT_TRUE(log.hasMessageContaining("Status: " + result.toString()));
        EXPECT_EQ(injection.script->canRunCalls, c.senderAsked ? 1 : 0);
        EXPECT_TRUE(injection.script->sent.empty());
    }
}

// The update and the activation run one chain: whatever refuses a drive for the one refuses it
// for the other with the same status, whichever of its conditions holds at once.
TEST(FirmwareUpdateCanRun, TheActivationRefusesEveryDriveWithTheUpdatesStatus)
{
    const struct Shared {
        const char* name;
        std::function<void(Arrangement&)> arrange;
        int code;
        int category;
    } cases[] = {
        {"a RAID volume that could not be identified",
         [](Arrangement& s) { notIdentified(s); setFlag(s, core_attributes::RAID()); }, 11, 10},
        {"another maker's RAID volume",
         [](Arrangement& s) { setFlag(s, core_attributes::RAID()); setFlag(s, core_attributes::Quarnell(), false); }, 11, 10},
        {"not identified, with an error text", [](Arrangement& s) {
             notIdentified(s);
             s.device->setAttributeString(core_attributes::ErrorString(), "Locked");
         }, 1006, 0},
        {"not the maker's drive, on the maker's NVMe driver", [](Arrangement& s) {
             setFlag(s, core_attributes::Quarnell(), false);
             setFlag(s, core_attributes::IsCommandPathNVMeQuarnell());
         }, 1, 10},
        {"a commit action on the inbox NVMe driver, with an error text", [](Arrangement& s) {
             setFlag(s, core_attributes::IsCommandPathNVMeMSFT());
             s.extraInput.setUInt8(fw_attributes::CommitAction(), 1);
             s.device->setAttributeString(core_attributes::ErrorString(), "Locked");
         }, 272, 10},
        {"an error text on an accelerated member", [](Arrangement& s) {
             qurxMember(s, "17.8.9.1074");
             s.device->setAttributeString(core_attributes::ErrorString(), "Locked");
         }, 2, 10},
        {"an accelerated member on the threshold driver", [](Arrangement& s) { qurxMember(s, "17.8.9.1074"); }, 236, 10},
        {"no road that carries firmware", [](Arrangement& s) { s.device = rig::makerDrive("SMART"); }, 35, 0},
        {"a drive that passes", [](Arrangement&) {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::SenderInjection injection;
        Arrangement setup;
        c.arrange(setup);
        AttributeCollection updateInput = rig::payloadInput(setup.images);
        updateInput.add(setup.extraInput);
        FirmwareUpdate update(setup.device, updateInput);
        AttributeCollection activationInput = setup.extraInput;
        activationInput.setUInt8(fw_attributes::FirmwareSlot(), 1);
        FirmwareActivate activation(setup.device, activationInput);
        activation.setSendFWObject();

        const Status updated = update.canRun();
        const Status activated = activation.canRun();

        EXPECT_EQ(updated.code, c.code) << updated.toString();
        EXPECT_EQ(updated.category, c.category) << updated.toString();
        EXPECT_EQ(activated.code, updated.code) << activated.toString();
        EXPECT_EQ(activated.category, updated.category) << activated.toString();
        EXPECT_TRUE(injection.script->sent.empty());
    }
}

// A disk that the system refused to open for want of rights gets no transport; its refusal says
// what the user can do about it, whether or not anything names the drive's maker.
TEST(FirmwareUpdateCanRun, ADriveRefusedForWantOfRightsIsNotIdentifiedAndSaysToRunAsAdministrator)
{
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "the storage stack named the maker" : "nothing names the maker");
        rig::SenderInjection injection;
        auto device = rig::makerDrive();
        device->setAttributeBoolean(core_attributes::Quarnell(), named);
        dravo::protocol_identifiers::unanswered::markUnanswered(*device, dravo::connections::windowsError(2));
        dravo::protocol_identifiers::unanswered::markUnanswered(*device, dravo::connections::windowsError(5));
        device->identify();
        FirmwareUpdate update(device, rig::payloadInput(rig::images({64})));
        const Status result = update.canRun();
        EXPECT_EQ(result.code, 1006);
        EXPECT_EQ(result.category, 0);
        EXPECT_EQ(result.message, "The drive could not be identified. Run the program as an administrator.");
    }
    auto device = rig::makerDrive();
    dravo::protocol_identifiers::unanswered::markUnanswered(*device, dravo::connections::windowsError(1117));
    device->identify();
    FirmwareUpdate update(device, rig::payloadInput(rig::images({64})));
    EXPECT_EQ(update.canRun().message, "The drive could not be identified.");
}

TEST(FirmwareUpdateCanRun, QurxDriverVersionLines)
{
    for (const auto& [version, lower] : std::vector<std::pair<std::string, int>>{{"17.8.9.1074", 1}, {"17.8.10", 0}, {"", 0}}) {
        rig::SenderInjection injection;
        Arrangement setup;
        qurxMember(setup, version);
        FirmwareUpdate update(setup.device, rig::payloadInput(setup.images));
        dravo::testsupport::LogCapture log;
        update.canRun();
        EXPECT_TRUE(log.hasMessageContaining("Qurx version: " + version)) << version;
        EXPECT_TRUE(log.hasMessageContaining("Qurx threshold version: 17.8.9.1074")) << version;
        EXPECT_TRUE(log.hasMessageContaining("Is version lower than threshold: " + std::to_string(lower))) << version;
    }
}

TEST(FirmwareUpdateCanRun, SenderChecksEveryImageAfterItsOwnCheck)
{
    rig::SenderInjection injection;
    injection.script->refuseImage = 1;
    FirmwareUpdate update(rig::makerDrive(), rig::payloadInput(rig::images({16, 32, 48})));
    const Status refused = update.canRun();
    EXPECT_EQ(refused.code, 223);
    EXPECT_EQ(injection.script->canRunCalls, 1);
    EXPECT_EQ(injection.script->checkCalls, 2);

    rig::SenderInjection own;
    own.script->canRunAnswer = Status(10, 41, "sender refuses");
    FirmwareUpdate second(rig::makerDrive(), rig::payloadInput(rig::images({16})));
    EXPECT_EQ(second.canRun().code, 41);
    EXPECT_EQ(own.script->checkCalls, 0);
}


TEST(FirmwareUpdateCanRun, FirmwareFileSizeBoundaryAndUnreadableFile)
{
    dravo::testsupport::TempDir dir;
    struct FileCase {
        std::string file;
        std::uint32_t bytes;
        int code;
    };
    const std::vector<FileCase> cases = {
        {dir.file("exact.bin"), 10485760, 0},
        {dir.file("over.bin"), 10485761, 223},
        {dir.file("missing.bin"), 0, 52},
    };
    for (const FileCase& c : cases) {
        if (c.bytes != 0) {
            std::ofstream(c.file, std::ios::binary) << std::string(c.bytes, '\x5A');
        }
        rig::SenderInjection injection;
        AttributeCollection input;
        input.setString(fw_attributes::FirmwareFile(), c.file);
        FirmwareUpdate update(rig::makerDrive(), input);
        EXPECT_EQ(update.mode, FirmwareUpdate::FirmwareFile);
        EXPECT_EQ(update.mappingAttributes->getUInt64(fw_attributes::Status()), 71u);
        EXPECT_EQ(update.canRun().code, c.code) << c.file;
    }
}

}  // namespace can_run_test_file
