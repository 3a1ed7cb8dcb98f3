// Activation of firmware already on the drive: the preconditions in their order, the sender
// each protocol gets, the default commit action on the wire and each sender's outcome.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/FirmwareActivate.h"
#include "dravo/features/firmware_update/SendFirmware_ATA.h"
#include "dravo/features/firmware_update/SendFirmware_NVMe.h"
#include "dravo/features/firmware_update/SendFirmware_SCSI.h"
#include "tests/firmware_senders/SenderRig.h"
#include "tests/support/LogCapture.h"

namespace firmware_activate_test_file {

using dravo::core::Device;
using dravo::core::Status;
using dravo::features::firmware_update::FirmwareActivate;
using nlohmann::json;
using namespace sendertest;
namespace attrs = dravo::core::attributes;
namespace update = dravo::features::firmware_update::attributes;

// Shared by the callback and the precondition test, which empties it before each canRun call so
// that its size counts the reports of one case.
std::vector<Status> reported;
void recordStatus(std::uint64_t, const Status& status) { reported.push_back(status); }

// A device with the given command sets mapped, the identity it read and the maker's flag set; no
// path behind them.
std::shared_ptr<Device> device(std::initializer_list<const char*> sets)
{
    // Each set is mapped to a made-up path, so "NVME" becomes "NVME-path", and an empty list
    // leaves the device with no command set at all. The maker's flag is true by default, so a case
    // that wants the first precondition to fail has to turn it off itself.
    auto d = std::make_shared<Device>();
    for (const char* set : sets) d->setCommandSet(set, std::string(set) + "-path");
    d->setAttributeString(attrs::SerialNumber(), "QN545A000001");
    d->setAttributeString(attrs::Firmware(), "ZKS2");
    d->setAttributeBoolean(attrs::Quarnell(), true);
    return d;
}

TEST(FirmwareActivate, PreconditionsInTheirOrder)
{
    // The setup changes the device and the input before the feature is built from them. The first
    // row breaks two rules at once, a foreign drive and no command set, and expects 1 rather than
    // 35, which shows that the maker check comes before the missing sender. Rows with category 10
    // name a specific refusal, while 35 and 36 come back with category 0.
    struct Case {
        const char* what;
        std::function<void(Device&, dravo::core::AttributeCollection&)> setup;
        std::initializer_list<const char*> sets;
        int code;
        int category;
    } cases[] = {
        {"not the maker's drive, and no sender", [](Device& d, auto&) { d.setAttributeBoolean(attrs::Quarnell(), false); },
         {}, 1, 10},
        {"the maker's own NVMe driver", [](Device& d, auto&) { d.setAttributeBoolean(attrs::IsCommandPathNVMeQuarnell(), true); },
         {"NVME"}, 165, 10},
        {"a commit action on the inbox driver",
         [](Device& d, dravo::core::AttributeCollection& in) {
             d.setAttributeBoolean(attrs::IsCommandPathNVMeMSFT(), true);
             in.setUInt8(update::CommitAction(), 1);
         },
         {"NVME"}, 272, 10},
        {"an error text", [](Device& d, auto&) { d.setAttributeString(attrs::ErrorString(), "locked"); }, {"NVME"}, 2, 10},
        {"a RAID volume", [](Device& d, auto&) { d.setAttributeBoolean(attrs::RAID(), true); }, {"NVME"}, 11, 10},
        {"no command set", [](Device&, auto&) {}, {}, 35, 0},
        {"the NVMe sender's own check", [](Device&, dravo::core::AttributeCollection& in) { in.setUInt8(update::FirmwareSlot(), 8); },
         {"NVME"}, 175, 10},
        {"an ATA drive with a slot",
         [](Device& d, dravo::core::AttributeCollection& in) {
             d.setAttributeBoolean(attrs::DownloadMicrocodePossible(), true);
             in.setUInt8(update::FirmwareSlot(), 1);
         },
         {"ATA"}, 36, 0},
        {"a SCSI drive with an action", [](Device&, dravo::core::AttributeCollection& in) { in.setUInt8(update::CommitAction(), 2); },
         {"SCSI"}, 36, 0},
    };
    for (const auto& c : cases) {
        auto d = device(c.sets);
        dravo::core::AttributeCollection input;
        c.setup(*d, input);
        FirmwareActivate feature(d, input);
        // The sender has to be chosen before canRun, because the last checks are the sender's own:
        // slot 8 on NVMe gives 175, and a slot or an action on ATA or SCSI gives 36. With no
        // command set there is no sender to ask, and canRun answers 35.
        feature.setSendFWObject();
        feature.statusCallback = recordStatus;
        feature.callbackContext = 7;
        reported.clear();
        // Capturing starts right before canRun, so the count below concerns this call and not the
        // building of the feature.
        dravo::testsupport::LogCapture log;
        const Status result = feature.canRun();
        EXPECT_EQ(result.code, c.code) << c.what;
        EXPECT_EQ(result.category, c.category) << c.what;
        // One status has to come out the same in four places: the return value, getStatus, the
        // callback and the log.
        EXPECT_EQ(feature.getStatus(), result) << c.what;
        // This must stop the test on a mismatch, since the next line reads the first element. It
        // also catches a status reported twice, for instance by both the feature and its sender.
        ASSERT_EQ(reported.size(), 1u) << c.what;
        EXPECT_EQ(reported[0], result) << c.what;
        std::size_t logged = 0;
        // The category and the code are looked for as two lines of a single message, for the first
        // row "Status: Category: 10" followed by "Code: 1". Exactly one message may carry them.
        for (const auto& m : log.messages()) logged += m.find("Status: Category: " + std::to_string(result.category) + "\nCode: " + std::to_string(result.code)) != std::string::npos ? 1 : 0;
        EXPECT_EQ(logged, 1u) << c.what << "\n" << log.text();
    }
}

TEST(FirmwareActivate, AcceleratedChipsetRaidMembersByDriverVersion)
{
    // The limit lies between 17.8.9.1074, which is refused, and 17.8.9.1075, which passes. A
    // version with fewer parts such as 18.0 still counts as newer, and an empty version does not
    // lead to a refusal.
    struct Case {
        const char* version;
        bool refused;
    } cases[] = {{"17.8.9.1074", true}, {"16.0.0.1", true}, {"17.8.9.1075", false}, {"18.0", false}, {"", false}};
    for (const auto& c : cases) {
        auto d = device({"NVME"});
        // The accelerated path, the RAID membership and the several components are the same in all
        // rows, so the driver version alone decides between 236 and 0.
        d->setAttributeBoolean(attrs::IsCommandPathNVMeQurx(), true);
        d->setAttributeString(attrs::DriverVersion(), c.version);
        d->setAttributeBoolean(attrs::RAIDMember(), true);
        d->setAttributeBoolean(attrs::MultiComponentDevice(), true);
        FirmwareActivate feature(d, {});
        feature.setSendFWObject();
        EXPECT_EQ(feature.canRun().code, c.refused ? 236 : 0) << c.version;
    }
}

TEST(FirmwareActivate, EachProtocolGetsItsSenderAndAtaWinsOverNvme)
{
    using namespace dravo::features::firmware_update;
    // Senders are told apart by dynamic_cast on the object that was created. The rows with two
    // sets fix the precedence: ATA before NVME, and NVME before SCSI. The empty row expects a null
    // sender.
    struct Case {
        std::initializer_list<const char*> sets;
        std::function<bool(const SendFirmware*)> is;
    } cases[] = {
        {{"ATA"}, [](const SendFirmware* s) { return dynamic_cast<const SendFirmware_ATA*>(s) != nullptr; }},
        {{"ATA", "NVME"}, [](const SendFirmware* s) { return dynamic_cast<const SendFirmware_ATA*>(s) != nullptr; }},
        {{"NVME", "SCSI"}, [](const SendFirmware* s) { return dynamic_cast<const SendFirmware_NVMe*>(s) != nullptr; }},
        {{"SCSI"}, [](const SendFirmware* s) { return dynamic_cast<const SendFirmware_SCSI*>(s) != nullptr; }},
        {{}, [](const SendFirmware* s) { return s == nullptr; }},
    };
    for (const auto& c : cases) {
        FirmwareActivate feature(device(c.sets), {});
        feature.setSendFWObject();
        // The predicate only looks at the sender, and the feature keeps owning it. The number of
        // command sets is printed to tell the rows apart.
        EXPECT_TRUE(c.is(feature.sendFirmware.get())) << c.sets.size();
    }
}

TEST(FirmwareActivate, NvmeDefaultsToCommitAction2OnTheWire)
{
    const std::string restart = "Completed successfully. Restart system to apply firmware change.";
    // The commit's cdw10 holds the slot in bits 0 to 2 and the action in bits 3 to 5. Slot 1 with
    // the default action 2 is 1 + (2 << 3) = 0x11, and with action 3 it is 1 + (3 << 3) = 0x19.
    struct Case {
        const char* what;
        Stack stack;
        int action;  // -1 none
        std::uint32_t cdw10;
        int code, category;
    } cases[] = {
        {"maker's driver, no action: the running slot again", Stack::Vexa, -1, 0x11, 0, 0},
        {"inbox driver, no action", Stack::InboxNvme, -1, 0x11, 0, 0},
        // Action 3 replaces the slot's image with a download that never came: the driver's failure.
        {"maker's driver, action 3 asked for", Stack::Vexa, 3, 0x19, 25, 0},
    };
    for (const auto& c : cases) {
        SenderRig rig(machineWith(c.stack, saldrickDrive(c.stack)));
        // Commands recorded while the rig was being set up must not count, because exactly one
        // commit is expected below.
        rig.forget();
        dravo::core::AttributeCollection input;
        input.setUInt8(update::FirmwareSlot(), 1);
        // A negative action leaves the attribute unset, which is what lets the default take
        // effect. Storing a value here would test the caller's choice instead.
        if (c.action >= 0) input.setUInt8(update::CommitAction(), static_cast<std::uint8_t>(c.action));
        FirmwareActivate feature(rig.device, input);
        feature.setSendFWObject();
        const Status result = feature.activateFirmware();
        // Opcode 0x10 is the Firmware Commit command. Other commands the feature may send are
        // ignored here.
        std::vector<std::uint32_t> commits;
        for (const auto& cmd : rig.nvme())
            if (cmd.opcode == 0x10) commits.push_back(cmd.cdw10);
        ASSERT_EQ(commits.size(), 1u) << c.what;
        EXPECT_EQ(commits[0], c.cdw10) << c.what;
        EXPECT_EQ(result.code, c.code) << c.what << ": " << result.toString();
        EXPECT_EQ(result.category, c.category) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(result.message, restart) << c.what;
        }
        // The running revision stays ZKS1 in all three rows: action 2 takes effect at the next
        // reset, which this test does not perform, and the row with action 3 fails.
        EXPECT_EQ(rig.state()["firmware"], "ZKS1") << c.what;
    }
}

TEST(FirmwareActivate, AtaAndScsiDrivesEndBeforeAnyCommand)
{
    for (Stack stack : {Stack::Ahci, Stack::Sas}) {
        SenderRig rig(machineWith(stack, saldrickDrive(stack)));
        // Both passes use the same rig, so the journal is emptied at the start of each. A slot is
        // rejected as an invalid argument, and without one the answer is that the feature is not
        // implemented. canRun is not called here, so activateFirmware has to give these answers by
        // itself.
        for (bool withSlot : {true, false}) {
            rig.forget();
            dravo::core::AttributeCollection input;
            if (withSlot) input.setUInt8(update::FirmwareSlot(), 1);
            FirmwareActivate feature(rig.device, input);
            feature.setSendFWObject();
            const Status result = feature.activateFirmware();
            if (withSlot) {
                EXPECT_EQ(result, dravo::core::statuses::invalidArguments());
            } else {
                EXPECT_EQ(result, dravo::features::statuses::featureNotImplemented());
            }
            // The refusal has to come before any ioctl, not merely before a firmware command.
            EXPECT_TRUE(rig.journal("ioctl").empty());
        }
    }
}

}  // namespace firmware_activate_test_file
