#include "dravo/features/nvme_features/NVMeFeature_LBARangeType.h"

#include <cstring>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint64_t kRangeEntryBytes = 64;
constexpr std::uint64_t kRangeMaxEntries = 64;
constexpr std::uint32_t kRangeTableBytes = kRangeEntryBytes * kRangeMaxEntries;

std::uint64_t rangeQwordAt(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::unique_ptr<core::xml::XmlObject> rangeEntryObject(const std::uint8_t* entry, std::uint64_t number)
{
    auto object = std::make_unique<core::xml::XmlObject>("LBA Range Type Entry " + std::to_string(number), "", "");
    object->addProperty("Type", "", std::to_string(entry[0]));
    object->addProperty("Attributes", "", std::to_string(entry[1]));
    object->addProperty("Starting LBA", "", std::to_string(rangeQwordAt(entry + 16)));
    object->addProperty("Number of Logical Blocks", "", std::to_string(rangeQwordAt(entry + 24)));
    object->addProperty("Unique Identifier", "", "0x" + core::strings::bytesToHex(entry + 32, 16));
    return object;
}

core::Status rangeRefusal(const char* reason)
{
    core::Status status = core::statuses::invalidArguments();
    status.message += reason;
    return status;
}

}  // namespace

core::Status NVMeFeature_LBARangeType::toXmlObject(std::unique_ptr<core::xml::XmlObject>& out)
{
    core::Status result;
    auto table = std::make_unique<core::xml::XmlObject>("LBA Range Type", "", "");
    // The count comes from the drive: in 64 bits, so that a hostile dword 0 cannot wrap the
    // size check into a read past the data.
    const std::uint64_t count = completion.size() >= 4 ? std::uint64_t{completionDword0()} + 1 : 0;
    if (dataBuffer.size() > 0 && dataBuffer.size() >= count * kRangeEntryBytes) {
        for (std::uint64_t i = 0; i < count; ++i) {
            table->objects.push_back(rangeEntryObject(dataBuffer.data() + i * kRangeEntryBytes, i + 1));
        }
    } else {
        result = statuses::failedToRetrieveData();
    }
    out = std::move(table);
    return result;
}

core::Status NVMeFeature_LBARangeType::sendSetFeature()
{
    if (!attributes.contains(attributes::InputFile())) return core::statuses::invalidArguments();
    const std::uint64_t size = dataBuffer.size();
    const std::uint64_t ranges = size / kRangeEntryBytes;
    DRAVO_LOG(info) << "LBA Ranges: " << ranges;
    if (size % kRangeEntryBytes != 0) {
        DRAVO_LOG(info) << "LBA Range Type data is not aligned to " << kRangeEntryBytes << " bytes: " << size << " bytes given.";
        return rangeRefusal(" LBA range type file data not aligned.");
    }
    if (ranges > kRangeMaxEntries) {
        DRAVO_LOG(info) << "LBA Range Type is too large: " << size;
        return rangeRefusal(" LBA range type file data larger than max allowable size.");
    }
    if (ranges == 0) {
        DRAVO_LOG(info) << "LBA Range Type specified zero ranges.";
        return rangeRefusal(" LBA range type file data specified zero ranges.");
    }
    // The drive always takes the whole table; the entries past the file's are zero. A new
    // buffer, so the caller's payload keeps its own size.
    core::Payload table(kRangeTableBytes);
    std::memcpy(table.data(), dataBuffer.data(), static_cast<std::size_t>(size));
    dataBuffer = table;
    attributes.setUInt32(attributes::TransferBytes(), kRangeTableBytes);
    attributes.setUInt64(attributes::DWORD11(), ranges - 1);
    return NVMeFeature::sendSetFeature();
}

}  // namespace dravo::features::nvme_features
