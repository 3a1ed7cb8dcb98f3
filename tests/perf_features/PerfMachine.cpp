#include "tests/perf_features/PerfMachine.h"

#include "dravo/core/attributes/CoreAttributes.h"
#include "tests/features/SctRig.h"
#include "tests/support/BuiltInProfiles.h"
#include "tests/support/UpdaterConfiguration.h"

namespace perftest {

using nlohmann::json;

namespace {

json controller(const std::string& name, const std::string& device, const std::string& service,
                const std::string& mode, const std::string& personality, const std::string& vendor = "2B1A")
{
    return {{"name", name},
            {"pci", {{"vendor", vendor}, {"device", device}, {"revision", "01"}}},
            {"service", service},
            {"mode", mode},
            {"personality", personality},
            {"description", name + " controller"},
            {"driver", {{"version", "2.1.0.1000"}, {"date", "2023-04-01"}, {"provider", "Orvik Corporation"}}}};
}

json disk(const std::string& controllerName, const std::string& stack, const json& drive)
{
    return {{"controller", controllerName}, {"stack", stack}, {"sectors", drive.value("capacityBlocks", 2000000)},
            {"drive", drive}};
}

}  // namespace

json perfMachine(const json& quarnvmDrive, const json& quarnvmSettings)
{
    json sata = testsupport::builtInDriveProfile(testsupport::BUILT_IN_SATA_SERIAL, SATA_SERIAL);
    sata["model"] = "ORVIK MN59A480G";
    sata.merge_patch(featuretest::sctDrive({{"model", "ORVIK MN59A480G"}, {"serial", SATA_SERIAL}}));

    json quarnvm = testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, QUARNVM_SERIAL);
    quarnvm["model"] = "ORVIK PSQ0202512G";
    quarnvm["nvme"].merge_patch({{"vendor", {{"latencyTracking", false}, {"powerGovernorMode", 0}}},
                                 {"ctratt", "0x200"},
                                 {"uuids", {"2b1a0000000000000000000000000001", "b2bbf6874165aaaaad431bc16e581996"}},
                                 {"latency", {{"reads", {{"0", {{"0", 11}, {"5", 12}}}}},
                                              {"writes", {{"0", {{"0", 21}}}}},
                                              {"readAverage", 7}}}});
    quarnvm["hmc"] = {{"status", 4}};
    quarnvm.merge_patch(quarnvmDrive);

    json inbox = testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, INBOX_SERIAL);
    json foreign = {{"protocol", "NVMe"},     {"model", "FALKMAR FX100 1TB"}, {"serial", FOREIGN_SERIAL},
                    {"firmware", "FX01"},     {"capacityBlocks", 2000000},   {"firmwareFamily", "FX"},
                    {"nvme", {{"vid", "0x1D9A"}, {"ssvid", "0x1D9A"}}}};

    json quarnvmPort = controller("nvme0", "F1B0", "quarnvm", "nvme", "quarnvm");
    if (!quarnvmSettings.empty()) quarnvmPort["settings"] = quarnvmSettings;
    json quarnvmDisk = disk("nvme0", "quarnvm", quarnvm);
    quarnvmDisk["address"] = {{"path", QUARNVM_PATH}, {"target", QUARNVM_TARGET}, {"lun", QUARNVM_LUN}};
    return {{"description", "drive controls"},
            {"kernelVersion", "10.0.19041.1"},
            {"controllers",
             {controller("sata0", "2822", "storahci", "ahci", "inbox", "F1A0"), quarnvmPort,
              controller("nvme1", "F1A8", "stornvme", "nvme", "inbox-nvme"),
              controller("nvme2", "0A10", "fxnvme", "nvme", "nvmemini", "1D9A")}},
            {"disks",
             {disk("sata0", "ahci", sata), quarnvmDisk, disk("nvme1", "inbox-nvme", inbox),
              disk("nvme2", "nvmemini", foreign)}}};
}

ScannedMachine::ScannedMachine(const json& document) : machine(document)
{
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
}

ScannedMachine::ScannedMachine(std::shared_ptr<sim::Machine> loaded) : machine(std::move(loaded))
{
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
}

std::shared_ptr<dravo::core::Device> ScannedMachine::device(const std::string& serial) const
{
    for (const auto& d : manager.devices) {
        if (d->getAttributeString(dravo::core::attributes::SerialNumber()) == serial) return d;
    }
    return nullptr;
}

}  // namespace perftest
