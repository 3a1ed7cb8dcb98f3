// Whole updates on the simulated machine with the real senders and the real module from the
// build's FirmwareModules folder: the drive found by the updater's scan, every stage of its
// package sent and judged after re-identification, the new revision in the drive and in the
// machine file; a second run finds the firmware current; a fault in the middle of the download
// fails the update and leaves the old firmware running.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "platform/sim/Sim.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/support/SimMachine.h"

namespace update_end_to_end_test_file {

using dravo::core::Status;
using dravo::features::firmware_update::FirmwareUpdate;
using nlohmann::json;
namespace core_attributes = dravo::core::attributes;
namespace fw_attributes = dravo::features::firmware_update::attributes;

// One drive and the machine it sits in.
struct Road {
    const char* name;
    bool builtIn;  // else tests/machines/scsi-firmware.json
    const char* serial;
    const char* oldFirmware;
    std::size_t stages;
    std::uint16_t downloadOpcode;  // what the drive sees for each chunk
    std::uint32_t chunksBeforeTheFault;
    // How the new image came to run, as the machine journals it: the inbox NVMe driver
    // activates a committed image itself, so the sender neither resets nor rescans there.
    std::vector<std::string> activation;
};

const Road ata{"ATA on the inbox AHCI driver", true, "QN545A000001", "ZKS2", 1, 0x92, 3, {}};
const Road inboxNvme{"NVMe on the inbox NVMe driver", true, "QN760B000002", "ZKS1", 1, 0x11, 3, {"driver-activation"}};
const Road vexaNvme{"NVMe on the maker's driver, boot package first", true, "QN860C000003", "BRZKS1", 2, 0x11, 40,
                    {"bus-reset", "rescan", "bus-reset", "rescan"}};
const Road scsi{"SCSI behind a SAS adapter", false, "QN545S000031", "ZKS1", 1, 0x3B, 100, {}};

json machineDocument(const Road& road)
{
    if (road.builtIn) return json::parse(sim::Machine::builtInDocument());
    return json::parse(::testsupport::readFile(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/scsi-firmware.json"));
}

// The machine of a road written to a file of its own, so that what the drives write back can
// be read from it, and installed with a manual clock: the senders' settle times cost nothing.
struct RoadMachine {
    RoadMachine(const Road& road, const json& faults = json())
    {
        json document = machineDocument(road);
        if (!faults.is_null()) {
            for (auto& disk : document["disks"]) {
                if (disk["drive"].value("serial", "") == road.serial) disk["drive"]["faults"] = faults;
            }
        }
        ::testsupport::writeFile(file, document.dump(2));
        sim::setClock(clock);
        machine.emplace(sim::Machine::fromFile(file));
    }
    // As the next run of the program sees the machine: from its file, every drive powered on.
    void reload()
    {
        machine.reset();
        machine.emplace(sim::Machine::fromFile(file));
    }
    ~RoadMachine()
    {
        machine.reset();
        sim::setClock(nullptr);
    }

    std::vector<std::string> activations() const
    {
        std::vector<std::string> actions;
        for (const auto& entry : (*machine)->journal()) {
            if (entry.action == "driver-activation" || entry.action == "bus-reset" || entry.action == "rescan") {
                actions.push_back(entry.action);
            }
        }
        return actions;
    }

    // What the machine file says the drive runs.
    json driveOnFile(const std::string& serial) const
    {
        const json document = json::parse(::testsupport::readFile(file));
        for (const auto& disk : document["disks"]) {
            if (disk["drive"].value("serial", "") != serial) continue;
            const json& drive = disk["drive"];
            return drive.value("state", json{{"firmware", drive["firmware"]}});
        }
        return json();
    }

    ::testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>();
    std::optional<::testsupport::InstalledMachine> machine;
};

TEST(FirmwareUpdateOnTheMachine, EveryStageSentAndTheSecondRunFindsTheFirmwareCurrent)
{
    for (const Road& road : {ata, inboxNvme, vexaNvme, scsi}) {
        SCOPED_TRACE(road.name);
        RoadMachine machine(road);
        auto device = dravo::testsupport::fwu::scanFor(road.serial);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getAttributeString(core_attributes::Firmware()), road.oldFirmware);
        {
            FirmwareUpdate update(device, {});
            ASSERT_EQ(update.getUpdateStatus().code, 65);
            ASSERT_EQ(update.binaries.size(), road.stages);
            dravo::testsupport::fwu::CallbackRecorder recorder;
            recorder.attach(update);

            const Status result = update.updateFirmware();

            EXPECT_EQ(result, dravo::core::statuses::success()) << result.message;
            EXPECT_EQ(result.message, "Firmware updated successfully. Please reboot the system.");
            // Each stage is judged after the drive was identified again: the feature's own
            // device shows the new revision without a scan.
            EXPECT_EQ(device->getAttributeString(core_attributes::Firmware()), "ZKS3");
            for (std::size_t stage = 0; stage < road.stages; ++stage) {
                const int judged = static_cast<int>((100 * stage + 93) / road.stages);
                EXPECT_NE(std::find(recorder.progress.begin(), recorder.progress.end(), judged),
                          recorder.progress.end())
                    << "stage " << stage;
            }
            EXPECT_EQ(recorder.progress.back(), 100);
        }
        EXPECT_EQ(machine.activations(), road.activation);
        const json onFile = machine.driveOnFile(road.serial);
        EXPECT_EQ(onFile.value("firmware", ""), "ZKS3");
        if (road.stages == 2) {
            // The boot package went first and changed the boot loader alone.
            EXPECT_EQ(onFile.value("bootLoader", ""), "54K2263");
        }

        auto again = dravo::testsupport::fwu::scanFor(road.serial);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getAttributeString(core_attributes::Firmware()), "ZKS3");
        FirmwareUpdate second(again, {});
        EXPECT_TRUE(second.binaries.empty());
        const Status current = second.updateFirmware();
        EXPECT_EQ(current.code, 64);
        EXPECT_EQ(current.category, 10);
    }
}

TEST(FirmwareUpdateOnTheMachine, AFaultMidDownloadFailsTheUpdateAndTheOldFirmwareRuns)
{
    struct Case {
        const Road& road;
        const char* action;  // "status": the drive fails the chunk; "disappear": it drops off the bus
        // An ATA drive that dropped off the bus keeps the SMART that the download switched off.
        bool smartLeftOff = false;
    };
    const std::vector<Case> cases = {
        {ata, "status"}, {ata, "disappear", true}, {inboxNvme, "status"}, {inboxNvme, "disappear"},
        {scsi, "status"}, {scsi, "disappear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road.name) + ", " + c.action);
        RoadMachine machine(c.road, json::array({{{"opcode", c.road.downloadOpcode},
                                                  {"after", c.road.chunksBeforeTheFault},
                                                  {"times", 1},
                                                  {"action", c.action}}}));
        auto device = dravo::testsupport::fwu::scanFor(c.road.serial);
        ASSERT_NE(device, nullptr);
        Status result;
        {
            FirmwareUpdate update(device, {});
            ASSERT_EQ(update.getUpdateStatus().code, 65);
            result = update.updateFirmware();
        }
        EXPECT_EQ(result.code, 53) << result.message;
        EXPECT_EQ(result.category, 10);
        EXPECT_EQ(result.message,
                  std::string("Firmware update failed.") +
                      (c.smartLeftOff ? " SMART could not be switched back on; enable it before relying on the "
                                        "drive's health data."
                                      : ""));
        EXPECT_EQ(machine.driveOnFile(c.road.serial).value("firmware", ""), c.road.oldFirmware);

        // The next run finds the drive, a dropped one too, on the firmware it ran before.
        machine.reload();
        auto after = dravo::testsupport::fwu::scanFor(c.road.serial);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->getAttributeString(core_attributes::Firmware()), c.road.oldFirmware);
        EXPECT_EQ(FirmwareUpdate(after, {}).getUpdateStatus().code, 65);
    }
}

}  // namespace update_end_to_end_test_file
