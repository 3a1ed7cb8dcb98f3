/*
 * Runs a device's admin commands in-process against a simulated NVMe controller, so a test can
 * check both the raw entries sent and the decoded results. The rig merges the profile, stores the
 * controller in a link shared with the command path, then registers the path and sets the
 * attributes. Each send logs the submission entry in the link, lets the controller work on a
 * buffer, and turns its answer into a command result. Because the link is shared, a test can
 * change returnedBytes or read the log at any time after construction. The link needs its
 * controller before the first send, which dereferences it unchecked.
 */
#include "tests/features/NvmeControllerRig.h"

#include <cstring>
#include <span>

#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/sim/drives/DriveProfile.h"
#include "platform/win/errors.h"

namespace featuretest {

namespace {

using namespace dravo;

constexpr const char* PATH_NAME = "test::nvme::controller";

class ControllerPath : public core::CommandPath {
public:
    explicit ControllerPath(std::shared_ptr<ControllerLink> link) : core::CommandPath(nullptr, PATH_NAME), link(link) {}

    // A clone keeps the same link, so its commands land in the same log and change the same
    // controller.
    std::unique_ptr<core::CommandPath> clone() const override { return std::make_unique<ControllerPath>(link); }
    bool test(const core::AttributeCollection&) override { return true; }

    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection&) override
    {
        core::CommandResult result;
        result.setCommand(command);
        result.inputPayload = payload;
        const auto* nvme = dynamic_cast<const commands::nvme::Command*>(&command);
        if (nvme == nullptr) {
            result.setStatus(core::statuses::onlyNVMeCommandsSupported());
            return result;
        }
        std::uint8_t sqe[64];
        std::memcpy(sqe, &nvme->submissionEntry, sizeof sqe);
        // Logged before the controller runs, so commands it fails are in the log too; a non-NVMe
        // command has already returned.
        link->sent.push_back(sim::drives::NvmeCommand::parse(sqe));
        core::Payload buffer(static_cast<std::uint32_t>(nvme->transferBytes));
        if (payload.data() != nullptr && buffer.data() != nullptr) {
            std::memcpy(buffer.data(), payload.data(), std::min(payload.size(), buffer.size()));
        }
        const sim::drives::NvmeResult answer =
            link->controller->submitAdmin(std::span<const std::uint8_t>(sqe), std::span<std::uint8_t>(buffer.data(), buffer.size()));
        if (answer.outcome != sim::drives::Outcome::Completed) {
            result.setStatus(command_paths::support::windowsError(ERROR_IO_DEVICE));
            return result;
        }
        protocol_results::nvme::ProtocolResult completion;
        const auto entry = answer.cqe.toBytes();
        completion.completion = core::Payload(entry.data(), static_cast<std::uint32_t>(entry.size()));
        result.setProtocolResult(completion);
        // The completion was attached above, so a failed command still carries the drive's own
        // status for the caller to decode.
        if (!answer.cqe.ok()) {
            result.setStatus(core::statuses::nvmeCommandProblem());
            return result;
        }
        if (nvme->dataIn) {
            // With a 512-byte buffer, a returnedBytes of 4 yields 4 bytes and 1000 yields 512, so
            // the copy stays inside the buffer.
            const std::uint32_t returned = link->returnedBytes.value_or(buffer.size());
            result.outputPayload = core::Payload(buffer.data(), std::min(returned, buffer.size()));
        }
        return result;
    }

    std::shared_ptr<ControllerLink> link;
};

nlohmann::json defaultProfile()
{
    return nlohmann::json::parse(R"({
      "protocol": "NVMe", "model": "ORVIK QN870 NVMe 1TB", "serial": "QN870T000001", "firmware": "QN87",
      "capacityBlocks": 1953525168, "firmwareFamily": "QN870",
      "nvme": {"namespaces": [{"nsid": 1, "blocks": 1953525168, "lbaSize": 512}]}
    })");
}

}  // namespace

std::vector<sim::drives::NvmeCommand> ControllerLink::sentWithOpcode(std::uint8_t opcode) const
{
    std::vector<sim::drives::NvmeCommand> out;
    for (const auto& c : sent) {
        if (c.opcode == opcode) out.push_back(c);
    }
    return out;
}

NvmeControllerRig::NvmeControllerRig(const nlohmann::json& profile, const nlohmann::json& attributes)
    : link(std::make_shared<ControllerLink>()), device(std::make_shared<core::Device>())
{
    nlohmann::json merged = defaultProfile();
    // A merge patch replaces arrays whole, so a profile naming nvme.namespaces must give complete
    // entries. A non-object would replace the entire default, hence the check.
    if (profile.is_object()) merged.merge_patch(profile);
    link->controller = std::make_shared<sim::drives::NvmeController>(sim::drives::DriveProfile::fromJson(merged));
    device->addCommandPath(std::make_shared<ControllerPath>(link));
    device->setCommandSet(core::commandset::NVME, PATH_NAME);
    device->setAttributeBoolean(core::attributes::Quarnell(), true);
    // Kept in a named variable because items() only refers to the object it walks.
    const nlohmann::json flags = attributes.is_object() ? attributes : nlohmann::json::object();
    for (const auto& [key, value] : flags.items()) {
        // Anything not boolean is read as a number, so a string value throws here.
        if (value.is_boolean()) {
            device->setAttributeBoolean(core::Attribute(key, key, core::attribute_types::boolean()), value.get<bool>());
        } else {
            device->setAttributeUInt32(core::Attribute(key, key, core::attribute_types::uint32()),
                                       value.get<std::uint32_t>());
        }
    }
}

}  // namespace featuretest
