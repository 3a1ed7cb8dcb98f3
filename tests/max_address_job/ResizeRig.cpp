#include "tests/max_address_job/ResizeRig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/nvme_identify/IdentifyMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace resizerig {

using identifymachine::identifyData;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

json nvmeDrive(const std::string& serial, const std::string& model, std::uint64_t totalBytes, std::uint64_t blocks,
               const json& nvme)
{
    json drive = {{"protocol", "NVMe"},
                  {"model", model},
                  {"serial", serial},
                  {"firmware", "QZ990A1"},
                  {"firmwareFamily", "Saldrick"},
                  {"capacityBlocks", totalBytes / 512},
                  {"nvme",
                   {{"vid", "0x2B1A"},
                    {"ssvid", "0x2B1A"},
                    {"version", "0x00010400"},
                    {"oacs", "0x000E"},
                    {"controllerId", 1},
                    {"maxNamespaces", 4},
                    {"totalCapacityBytes", totalBytes},
                    {"namespaces", json::array()}}}};
    if (blocks != 0) drive["nvme"]["namespaces"] = {{{"nsid", 1}, {"blocks", blocks}}};
    drive["nvme"].merge_patch(nvme);
    return drive;
}

std::string vendorAreaWithGranularity(std::uint8_t granules)
{
    // Byte 112 bit 0: namespaces of any size; byte 113: their granularity in GiB.
    char tail[8];
    std::snprintf(tail, sizeof tail, "01%02X", granules);
    return std::string(224, '0') + tail;
}

json miniportDisk(const json& drive, const json& extra)
{
    json disk = {{"controller", "nvme1"}, {"stack", "vexa"}, {"sectors", drive["capacityBlocks"]}, {"drive", drive}};
    disk.merge_patch(extra);
    return disk;
}

json miniportMachine(const std::vector<json>& disks)
{
    json document = {{"description", "max address and namespace resize"},
                     {"kernelVersion", "10.0.19041.1"},
                     {"controllers", identifymachine::machineControllers()}};
    document["disks"] = disks;
    return document;
}

OcpMark::OcpMark(std::set<std::string> serials) : serials_(std::move(serials))
{
    setPriority(DEFAULT_PRIORITY + 1);
}

dravo::core::Status OcpMark::identify(dravo::core::Device& device)
{
    if (serials_.count(device.getAttributeString(attrs::SerialNumber())) != 0) {
        device.setAttributeBoolean(attrs::OCPSupported(), true);
    }
    return dravo::core::Status();
}

std::unique_ptr<dravo::core::ProductIdentifier> OcpMark::clone() const
{
    auto copy = std::make_unique<OcpMark>(serials_);
    copy->copyFrom(*this);
    return copy;
}

void configure(dravo::core::DeviceManager& manager, const std::set<std::string>& serials)
{
    dravo::testsupport::configureLikeUpdater(manager);
    manager.productIdentifiers.push_back(std::make_shared<OcpMark>(serials));
}

Scanned::Scanned(const json& document) : installed_(document)
{
    configure(manager_);
    manager_.scan();
}

std::shared_ptr<dravo::core::Device> Scanned::device(const std::string& serial) const
{
    for (const auto& device : manager_.devices)
        if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
    return nullptr;
}

std::vector<AdminCommand> adminCommands(const sim::Machine& machine)
{
    namespace mp = sim::nvme_miniport;
    constexpr DWORD SCSI_MINIPORT = 0x4D008;
    std::vector<AdminCommand> out;
    for (const auto& record : sim::inbox::ioctls(machine, SCSI_MINIPORT)) {
        const auto& in = record.input;
        const std::size_t sqe = mp::passThrough::Command;
        if (in.size() < sqe + 64 || sim::inbox::getLe(in, mp::srb::ControlCode, 4) != mp::kPassThrough) continue;
        AdminCommand command;
        command.opcode = in[sqe];
        command.nsid = static_cast<std::uint32_t>(sim::inbox::getLe(in, sqe + 4, 4));
        command.cdw10 = static_cast<std::uint32_t>(sim::inbox::getLe(in, sqe + 40, 4));
        command.cdw11 = static_cast<std::uint32_t>(sim::inbox::getLe(in, sqe + 44, 4));
        command.cdw12 = static_cast<std::uint32_t>(sim::inbox::getLe(in, sqe + 48, 4));
        out.push_back(command);
    }
    return out;
}

std::vector<std::string> namespaceCommands(const sim::Machine& machine)
{
    std::vector<std::string> out;
    for (const auto& command : adminCommands(machine)) {
        const std::uint32_t select = command.cdw10 & 0xF;
        if (command.opcode == 0x0D) out.push_back(select == 0 ? "create" : "delete");
        if (command.opcode == 0x15) out.push_back(select == 0 ? "attach " + std::to_string(command.nsid) : "detach");
    }
    return out;
}

namespace {

std::vector<std::uint32_t> idList(const dravo::core::Payload& data)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t offset = 0; data.data() != nullptr && offset + 4 <= data.size(); offset += 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, data.data() + offset, 4);
        if (id == 0) break;
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

std::vector<NamespaceState> namespaces(const std::shared_ptr<dravo::core::Device>& device)
{
    const auto attached = idList(identifyData(device, 0x02, 0));
    std::vector<NamespaceState> out;
    for (std::uint32_t nsid : idList(identifyData(device, 0x10, 0))) {
        NamespaceState state;
        state.nsid = nsid;
        state.attached = std::find(attached.begin(), attached.end(), nsid) != attached.end();
        const auto data = identifyData(device, 0x11, nsid);
        if (data.data() != nullptr && data.size() >= 8) std::memcpy(&state.size, data.data(), 8);
        out.push_back(state);
    }
    return out;
}

std::vector<std::uint64_t> setMaxAddresses(const featuretest::AtaRig& rig)
{
    std::vector<std::uint64_t> lbas;
    for (const auto& r : rig.sent()) {
        if (r.command != 0x37) continue;
        std::uint64_t lba = 0;
        for (int i : {4, 3, 2}) lba = lba << 8 | r.previous[i];
        lbas.push_back(lba << 24 | static_cast<std::uint64_t>(r.lbaHigh) << 16 |
                       static_cast<std::uint64_t>(r.lbaMid) << 8 | r.lbaLow);
    }
    return lbas;
}

std::unique_ptr<dravo::interfaces::dravoi::MaxAddressJob> jobFor(const std::shared_ptr<dravo::core::Device>& drive)
{
    auto job = std::make_unique<dravo::interfaces::dravoi::MaxAddressJob>();
    job->devices = {drive};
    return job;
}

}  // namespace resizerig
