#include "tests/security/SecurityRig.h"

#include <stdexcept>

#include "dravo/core/attributes/CoreAttributes.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/support/UpdaterConfiguration.h"

namespace securitytest {

using nlohmann::json;
namespace security = dravo::security;

namespace {

constexpr DWORD kAtaPassThroughDirect = 0x4D030;

json controllerOf(Stack stack) {
    switch (stack) {
        case Stack::Ata:
            return {{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
                    {"mode", "ahci"}, {"personality", "inbox"}, {"port", 0}};
        case Stack::Scsi:
            return {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "orviksas"},
                    {"mode", "sas"}, {"personality", "inbox"}, {"port", 0}};
        case Stack::NvmeInbox:
            return {{"name", "nvme0"}, {"pci", {{"vendor", "2B1A"}, {"device", "F1A8"}}}, {"service", "stornvme"},
                    {"mode", "nvme"}, {"personality", "inbox-nvme"}, {"port", 0}};
        case Stack::NvmeMiniport:
            return {{"name", "nvme1"}, {"pci", {{"vendor", "2B1A"}, {"device", "F1A6"}}}, {"service", "vexanvme"},
                    {"mode", "nvme"}, {"personality", "vexa"}, {"port", 0}};
    }
    throw std::logic_error("stack");
}

const char* diskStackOf(Stack stack) {
    switch (stack) {
        case Stack::Ata: return "ahci";
        case Stack::Scsi: return "sas";
        case Stack::NvmeInbox: return "inbox-nvme";
        case Stack::NvmeMiniport: return "vexa";
    }
    return "";
}

}  // namespace

const char* stackName(Stack stack) {
    switch (stack) {
        case Stack::Ata: return "ATA on the inbox AHCI driver";
        case Stack::Scsi: return "SCSI on a SAS controller";
        case Stack::NvmeInbox: return "NVMe on the inbox NVMe driver";
        case Stack::NvmeMiniport: return "NVMe on the maker's miniport";
    }
    return "";
}

json tcgDrive(Stack stack, const json& tcg, const json& extra) {
    json drive;
    switch (stack) {
        case Stack::Ata:
            drive = {{"protocol", "ATA"}, {"model", "ORVIK QN545 SATA 512GB"}, {"serial", "QN545T000101"},
                     {"firmware", "QN10"}, {"capacityBlocks", 1000215216}};
            break;
        case Stack::Scsi:
            drive = {{"protocol", "SCSI"}, {"model", "ORVIK QS900 SAS 1.6TB"}, {"serial", "QS900T000102"},
                     {"firmware", "QS11"}, {"scsi", {{"vendor", "ORVIK"}}}, {"capacityBlocks", 3125627568}};
            break;
        case Stack::NvmeInbox:
        case Stack::NvmeMiniport:
            drive = {{"protocol", "NVMe"}, {"model", "ORVIK QN760 NVMe 1TB"},
                     {"serial", stack == Stack::NvmeInbox ? "QN760T000103" : "QN860T000104"},
                     {"firmware", "QN12"}, {"capacityBlocks", 1953525168}};
            break;
    }
    drive["tcg"] = tcg;
    drive.merge_patch(extra);
    return drive;
}

json tcgMachine(Stack stack, const json& drive) {
    return {{"controllers", json::array({controllerOf(stack)})},
            {"disks", {{{"controller", controllerOf(stack)["name"]}, {"stack", diskStackOf(stack)}, {"drive", drive}}}}};
}

SecurityRig::SecurityRig(Stack stack, const json& tcg, const json& extra)
    : SecurityRig(tcgMachine(stack, tcgDrive(stack, tcg, extra))) {}

SecurityRig::SecurityRig(const json& machineDocument) : machine(machineDocument) {
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    if (manager.devices.empty()) throw std::runtime_error("discovery found no drive");
    device = manager.devices.front();
    context = std::make_shared<security::TCGContext>();
    rebuild();
    context->workPacket = work.packet();
}

void SecurityRig::rebuild() {
    methods.reset();
    transport = std::make_unique<security::TCGInterface>(device.get(), context, 1, 0, 0);
    methods = std::make_unique<security::Methods_TCG>(transport.get(), context);
}

sim::tcg::Tper& SecurityRig::tper(std::size_t disk) const {
    auto drive = sim::drives::attachDrive(*machine, machine->disks().at(disk));
    sim::tcg::Tper* tper = drive->ata()    ? drive->ata()->tper()
                           : drive->nvme() ? drive->nvme()->tper()
                                           : drive->scsi()->tper();
    if (tper == nullptr) throw std::runtime_error("the drive has no TPer");
    return *tper;
}

bool SecurityRig::discover() {
    uint8_t head[512] = {};
    if (transport->SecurityReceive(head, 1, 0x0001, 1) != 0) return false;
    const uint32_t length = (static_cast<uint32_t>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    context->level0DiscoveryBlocks = static_cast<int32_t>((length + 512) / 512);
    dravo::core::Payload buffer(static_cast<uint32_t>(context->level0DiscoveryBlocks) * 512);
    if (methods->Level0DiscoveryMethod(buffer.data()) != 0) return false;
    context->level0Discovery = security::Level0Discovery(buffer.size());
    if (!context->level0Discovery.Initialize(buffer.data())) return false;
    context->properties.SetDefaults();
    return true;
}

std::vector<TrustedRegisters> trustedCommands(const sim::Machine& machine) {
    namespace aptd = sim::inbox::aptd;
    std::vector<TrustedRegisters> out;
    for (const auto& record : sim::inbox::ioctls(machine, kAtaPassThroughDirect)) {
        const auto& in = record.input;
        const std::size_t tf = aptd::CurrentTaskFile;
        const uint8_t command = in[tf + 6];
        if (command < 0x5C || command > 0x5F) continue;
        out.push_back({in[tf], in[tf + 1], in[tf + 2], in[tf + 3], in[tf + 4], command,
                       static_cast<uint32_t>(sim::inbox::getLe(in, aptd::DataTransferLength, 4))});
    }
    return out;
}

}  // namespace securitytest
