#include "tests/features/AtaRig.h"

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"

namespace featuretest {

using nlohmann::json;

json ataDrive(std::uint64_t blocks, const json& extra)
{
    json drive = {{"protocol", "ATA"},         {"model", "ORVIK QN545 SATA 512GB"}, {"serial", "QN545T000001"},
                  {"firmware", "QN10"},        {"capacityBlocks", blocks},          {"firmwareFamily", "QN545"}};
    drive.merge_patch(extra);
    return drive;
}

json ataMachine(const json& drive)
{
    return {{"controllers",
             {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
               {"personality", "inbox"}, {"port", 0}}}},
            {"disks", {{{"controller", "sata0"}, {"stack", "ahci"}, {"drive", drive}}}}};
}

std::vector<AtaRequest> ataRequests(const sim::Machine& machine)
{
    namespace aptd = sim::inbox::aptd;
    std::vector<AtaRequest> out;
    for (const auto& record : sim::inbox::ioctls(machine, ATA_PASS_THROUGH)) {
        const auto& in = record.input;
        AtaRequest r{};
        const std::size_t tf = aptd::CurrentTaskFile;
        r.features = in[tf];
        r.count = in[tf + 1];
        r.lbaLow = in[tf + 2];
        r.lbaMid = in[tf + 3];
        r.lbaHigh = in[tf + 4];
        r.device = in[tf + 5];
        r.command = in[tf + 6];
        for (int i = 0; i < 8; ++i) r.previous[i] = in[aptd::PreviousTaskFile + i];
        r.transferLength = static_cast<std::uint32_t>(sim::inbox::getLe(in, aptd::DataTransferLength, 4));
        r.timeoutSeconds = static_cast<std::uint32_t>(sim::inbox::getLe(in, aptd::TimeOutValue, 4));
        out.push_back(r);
    }
    return out;
}

AtaRig::AtaRig(const json& document) : AtaRig(sim::Machine::fromJson(document)) {}

AtaRig::AtaRig(std::shared_ptr<sim::Machine> loaded)
    : machine(std::move(loaded)), device(std::make_shared<dravo::core::Device>())
{
    const std::string path = "\\\\.\\PHYSICALDRIVE0";
    device->setAttributeString(dravo::core::attributes::DevicePath(), path);
    device->setAttributeBoolean(dravo::core::attributes::Quarnell(), true);
    auto connection = std::make_shared<dravo::connections::path::Connection>(path);
    connection->open();
    auto ata = std::make_shared<dravo::command_paths::ata::msft::CommandPath>(connection);
    device->addCommandPath(ata);
    device->setCommandSet("ATA", ata->getName());
}

}  // namespace featuretest
