#include "tests/firmware_senders/SenderRig.h"

#include <stdexcept>

#include "dravo/core/attributes/CoreAttributes.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/UpdaterConfiguration.h"

namespace sendertest {

using nlohmann::json;

namespace {

constexpr DWORD ATA_PASS_THROUGH = 0x4D030, SCSI_PASS_THROUGH = 0x4D014;
constexpr DWORD NVME_PROTOCOL = 0x2DD3C0, NVME_DOWNLOAD = 0x2DDC04, NVME_ACTIVATE = 0x2DDC08;

const char* model(Stack stack) { return stack == Stack::Ahci || stack == Stack::Sas ? "ORVIK SLDZK512G" : "ORVIK SLDZK1T0"; }

json controllerOf(Stack stack)
{
    switch (stack) {
        case Stack::Ahci:
            return {{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "2822"}}}, {"service", "storahci"},
                    {"mode", "ahci"}, {"personality", "inbox"}};
        case Stack::InboxNvme:
            return {{"name", "nvme0"}, {"pci", {{"vendor", "2B1A"}, {"device", "F1A8"}}}, {"service", "stornvme"},
                    {"mode", "nvme"}, {"personality", "inbox-nvme"}};
        case Stack::Vexa:
            return {{"name", "nvme0"},
                    {"pci", {{"vendor", "2B1A"}, {"device", "F1A6"}}},
                    {"service", "vexanvme"},
                    {"mode", "nvme"},
                    {"personality", "vexa"},
                    {"driver", {{"version", "1.9.0.1003"}, {"date", "2021-03-15"}, {"provider", "Orvik Corporation"}}}};
        case Stack::Sas:
            return {{"name", "sas0"}, {"pci", {{"vendor", "2B1B"}, {"device", "0A30"}}}, {"service", "orviksas"},
                    {"mode", "sas"}, {"personality", "inbox"}};
    }
    return {};
}

const char* stackName(Stack stack)
{
    switch (stack) {
        case Stack::Ahci: return "ahci";
        case Stack::InboxNvme: return "inbox-nvme";
        case Stack::Vexa: return "vexa";
        case Stack::Sas: return "sas";
    }
    return "";
}

std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width)
{
    return at + width <= b.size() ? sim::drives::getLe(b, at, width) : 0;
}

}  // namespace

json saldrickDrive(Stack stack, const std::string& firmware, const json& extra)
{
    const bool nvme = stack == Stack::InboxNvme || stack == Stack::Vexa;
    json drive = {{"protocol", nvme ? "NVMe" : stack == Stack::Sas ? "SCSI" : "ATA"},
                  {"model", model(stack)},
                  {"serial", "QN545S000042"},
                  {"firmware", firmware},
                  {"capacityBlocks", nvme ? 1953525168 : 1000215216},
                  {"firmwareFamily", "Saldrick"}};
    if (nvme) drive["nvme"] = {{"vendor", true}, {"frmw", {{"slots", 2}}}};
    drive.merge_patch(extra);
    return drive;
}

json machineWith(Stack stack, const json& drive, const json& machine)
{
    const bool nvme = stack == Stack::InboxNvme || stack == Stack::Vexa;
    json doc = {{"controllers", {controllerOf(stack)}},
                {"disks",
                 {{{"controller", controllerOf(stack)["name"]},
                   {"stack", stackName(stack)},
                   {"sectors", nvme ? 1953525168 : 1000215216},
                   {"drive", drive}}}}};
    doc.merge_patch(machine);
    return doc;
}

dravo::core::Payload image(const std::string& revision, std::size_t size, const std::string& family)
{
    auto bytes = sim::drives::test::makeImage(family, revision, size);
    return dravo::core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

SenderRig::SenderRig(const json& document) : machine(document)
{
    dravo::testsupport::configureLikeUpdater(manager);
    device = rescan();
}

std::shared_ptr<dravo::core::Device> SenderRig::rescan()
{
    manager.scan();
    const std::string serial = machine->disks()[0].drive.value("serial", "");
    for (const auto& found : manager.devices)
        if (found->getAttributeString(dravo::core::attributes::SerialNumber()) == serial) return found;
    throw std::runtime_error("the scan did not find disk 0");
}

std::vector<AtaCommand> SenderRig::ata() const
{
    namespace aptd = sim::inbox::aptd;
    std::vector<AtaCommand> out;
    for (const auto& record : sim::inbox::ioctls(*machine, ATA_PASS_THROUGH)) {
        const auto& in = record.input;
        const std::size_t tf = aptd::CurrentTaskFile;
        out.push_back({in[tf], in[tf + 1], in[tf + 2], in[tf + 3], in[tf + 4], in[tf + 6],
                       static_cast<std::uint32_t>(le(in, aptd::DataTransferLength, 4)),
                       static_cast<std::uint32_t>(le(in, aptd::TimeOutValue, 4))});
    }
    return out;
}

std::vector<NvmeCommand> SenderRig::nvme() const
{
    std::vector<NvmeCommand> out;
    for (const auto& r : sim::nvme_inbox::requests(*machine)) {
        if (r.code == NVME_PROTOCOL) {
            out.push_back({static_cast<std::uint8_t>(r["Opcode"]), static_cast<std::uint32_t>(r["CDW10"]),
                           static_cast<std::uint32_t>(r["CDW11"]), r.data.size(), "protocol"});
        } else if (r.code == NVME_DOWNLOAD) {
            const std::uint64_t size = r["BufferSize"];
            out.push_back({0x11, static_cast<std::uint32_t>(size / 4 - 1), static_cast<std::uint32_t>(r["Offset"] / 4),
                           size, "download"});
        } else if (r.code == NVME_ACTIVATE) {
            const std::uint32_t action = (r["Flags"] & 0x80000000u) ? 2 : 1;
            out.push_back({0x10, static_cast<std::uint32_t>(r["Slot"] | (action << 3)), 0, 0, "activate"});
        }
    }
    for (const auto& r : sim::nvme_miniport::requests(*machine)) {
        if (r.command.size() < 64) continue;
        out.push_back({r.command[0], static_cast<std::uint32_t>(le(r.command, 40, 4)),
                       static_cast<std::uint32_t>(le(r.command, 44, 4)), r.dataBufferLen, "miniport"});
    }
    return out;
}

std::vector<ScsiCommand> SenderRig::scsi() const
{
    namespace sptd = sim::inbox::sptd;
    std::vector<ScsiCommand> out;
    for (const auto& record : sim::inbox::ioctls(*machine, SCSI_PASS_THROUGH)) {
        const auto& in = record.input;
        const std::size_t length = in.size() > sptd::CdbLength ? in[sptd::CdbLength] : 0;
        out.push_back({std::vector<std::uint8_t>(in.begin() + sptd::Cdb, in.begin() + sptd::Cdb + length),
                       static_cast<std::uint32_t>(le(in, sptd::DataTransferLength, 4))});
    }
    return out;
}

std::vector<std::string> SenderRig::journal(const std::string& action) const
{
    std::vector<std::string> targets;
    for (const auto& e : machine->journal())
        if (e.action == action) targets.push_back(e.target);
    return targets;
}

json SenderRig::state() const
{
    const json drive = machine->document()["disks"][0]["drive"];
    // A drive writes no state while it runs what its profile says.
    return drive.value("state", json{{"firmware", drive["firmware"]}});
}

}  // namespace sendertest
