#include "dravo/features/nvme_get_log/UUIDSelector.h"

#include <algorithm>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/identify/Identify.h"

namespace dravo::features::nvme_get_log {

namespace {

constexpr std::uint8_t CNS_UUID_LIST = 0x17;
constexpr std::uint32_t UUID_LIST_SIZE = 4096;
constexpr std::uint32_t FIRST_ENTRY = 32;
constexpr std::uint32_t ENTRY_SIZE = 32;
constexpr std::uint32_t UUID_IN_ENTRY = 16;
constexpr std::uint32_t ENTRIES = 127;

}  // namespace

UUIDSelector::UUIDSelector(std::shared_ptr<core::Device> device) : device(std::move(device)) {}

std::map<UUID, std::uint8_t> UUIDSelector::readUUIDIndexes() const
{
    DRAVO_FUNCTION_TRACE();
    std::map<UUID, std::uint8_t> indexes;
    if (!device || !device->getAttributeBoolean(core::attributes::UUIDSupported())) {
        return indexes;
    }
    indexes[zeroUUID] = 0;

    core::AttributeCollection request;
    request.setUInt8(identify::attributes::ControllerNamespaceStructure(), CNS_UUID_LIST);
    request.setUInt32(identify::attributes::NamespaceId(), 0);
    identify::Identify uuidList(device, request);
    if (uuidList.identify() != core::statuses::success() || uuidList.implementation() == nullptr) {
        DRAVO_LOG(debug) << "The UUID list could not be read; only the zero UUID has an index.";
        return indexes;
    }
    const core::Payload& data = uuidList.implementation()->getIdentifyData();
    if (data.data() == nullptr || data.size() < UUID_LIST_SIZE) {
        return indexes;
    }
    for (std::uint32_t i = 0; i < ENTRIES; ++i) {
        UUID uuid;
        std::copy_n(data.data() + FIRST_ENTRY + ENTRY_SIZE * i + UUID_IN_ENTRY, uuid.bytes.size(), uuid.bytes.begin());
        // The list ends at the first empty entry.
        if (uuid.isZero()) {
            break;
        }
        indexes[uuid] = static_cast<std::uint8_t>(i + 1);
    }
    return indexes;
}

bool UUIDSelector::isUUIDIndexValid(const core::Attribute& uuidIndex) const
{
    DRAVO_FUNCTION_TRACE();
    if (!(uuidIndex == attributes::UUIDIndex())) {
        return false;
    }
    const std::map<UUID, std::uint8_t> indexes = readUUIDIndexes();
    const core::Payload& value = uuidIndex.getValue();
    const std::uint8_t wanted = (value.data() != nullptr && value.size() > 0) ? value.data()[0] : 0;
    for (const UUID& uuid : uuids) {
        auto found = indexes.find(uuid);
        if (found != indexes.end() && found->second == wanted) {
            return true;
        }
    }
    return false;
}

}  // namespace dravo::features::nvme_get_log
