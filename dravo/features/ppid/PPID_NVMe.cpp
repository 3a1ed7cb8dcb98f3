#include "dravo/features/ppid/PPID_NVMe.h"

#include <utility>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::ppid {

namespace {

constexpr std::uint32_t vendorAreaBytes = 1024;
constexpr std::uint32_t ppidOffset = 20;
constexpr std::uint32_t ppidReadBytes = 4;
constexpr std::uint8_t ppidOpcode = 0xC0;
constexpr std::uint32_t ppidSelector = 0x80;
// The newer controller generations take the PPID under a selector of their own.
constexpr std::uint32_t newerControllerTarget = 0x27;
constexpr std::uint32_t olderControllerTarget = 0x20;

std::uint32_t controllerTarget(const std::string& product)
{
    namespace products = product_identifiers::products;
    for (const std::string* prefix : {&products::Saldrick, &products::Trelmoss, &products::Vardeck, &products::Tindrel}) {
        if (core::strings::startsWith(product, *prefix, true)) {
            return newerControllerTarget;
        }
    }
    return olderControllerTarget;
}

}  // namespace

PPID_NVMe::PPID_NVMe(std::shared_ptr<core::Device> device) : PPIDInterface(std::move(device)) {}

PPID_NVMe::~PPID_NVMe() = default;

core::Status PPID_NVMe::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return device->supportsCommandSet(core::commandset::NVME) ? core::statuses::success()
                                                              : core::statuses::commandSetNotSupported();
}

core::Status PPID_NVMe::getPPID(std::string& ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    const core::Attribute area = device->getAttribute(core::attributes::VendorUniqueIdentifyPayload());
    if (area.getValue().data() == nullptr || area.getSize() < vendorAreaBytes) {
        return statuses::failedToRetrieveData();
    }
    ppid.assign(reinterpret_cast<const char*>(area.getValue().data()) + ppidOffset, ppidReadBytes);
    return result;
}

core::Status PPID_NVMe::setPPID(std::string ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    const std::string text = core::strings::makePrintable(std::move(ppid));
    if (text.size() != 3) {
        return statuses::invalidPpid();
    }
    const auto first = static_cast<std::uint8_t>(text[0]);
    const auto second = static_cast<std::uint8_t>(text[1]);
    const auto third = static_cast<std::uint8_t>(text[2]);
    // The two controller families read the characters from opposite ends of the dword.
    const std::uint32_t characters = device->getAttributeBoolean(core::attributes::SMI())
                                         ? (std::uint32_t{first} << 16) | (std::uint32_t{second} << 8) | third
                                         : (std::uint32_t{third} << 16) | (std::uint32_t{second} << 8) | first;

    commands::nvme::VUNonDataCommand command;
    command.submissionEntry.cdw0 = (command.submissionEntry.cdw0 & ~0xFFu) | ppidOpcode;
    command.submissionEntry.cdw10 = ppidSelector;
    command.submissionEntry.cdw12 = controllerTarget(device->getAttributeString(core::attributes::Product()));
    command.submissionEntry.cdw13 = characters;
    command.admin = true;
    command.dataNone = true;
    // No data moves: announcing a transfer would let a path read from a buffer that is not there.
    command.transferBytes = 0;
    command.transferBlocks = 0;
    return device->sendCommand(command).getStatus();
}

}  // namespace dravo::features::ppid
