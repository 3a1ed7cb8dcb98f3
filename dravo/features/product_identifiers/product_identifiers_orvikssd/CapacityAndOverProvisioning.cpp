#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <limits>
#include <memory>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "dravo/features/max_address/MaxAddress.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

namespace {

namespace attributes = core::attributes;

constexpr std::uint32_t kDefaultSectorSize = 512;

using boost::multiprecision::uint128_t;

// A sector size times a 64-bit block count can pass 2^64 bytes; such a size is shown in the
// largest unit, as every size beyond a petabyte is.
std::string unitText(const uint128_t& bytes)
{
    if (bytes <= std::numeric_limits<std::uint64_t>::max()) {
        return core::strings::formatCapacity(static_cast<std::uint64_t>(bytes), false, false);
    }
    const double petabytes = bytes.convert_to<double>() / 1125899906842624.0;
    return core::strings::toString(petabytes, 0, 2) + " PB";
}

// "465.76 GB (500,107,862,016 bytes)"
std::string capacityText(const uint128_t& bytes)
{
    return unitText(bytes) + " (" + core::strings::groupDigits(bytes.str(), ',', 3) + " bytes)";
}

void writeNativeMaxLba(core::Device& device, std::uint64_t lba)
{
    device.setAttributeUInt64(attributes::NativeMaxLBA(), lba);
    DRAVO_LOG(info) << "native max LBA value .. = " << lba;
}

// NativeMaxLBA from the max-address feature, or from the total NVM capacity on drives whose
// capacity is managed through namespaces. The status of the read that decided.
core::Status readNativeMaxLba(core::Device& device)
{
    const std::shared_ptr<core::Device> unowned(&device, [](core::Device*) {});
    max_address::MaxAddress maxAddress(unowned);
    core::AttributeCollection properties;
    core::Status status = maxAddress.readNativeMaxLBA();
    if (status == core::statuses::success()) {
        DRAVO_LOG(info) << "Getting native max LBA was successful, convert the input";
        status = maxAddress.getProperties(properties);
        if (status == core::statuses::success()) {
            writeNativeMaxLba(device, properties.getUInt64(max_address::attributes::NativeMaxLBA()));
        }
    } else if (status == features::statuses::maxAddressNotSupported()) {
        core::uint128 capacity = 0;
        status = identify::nvme::readNamespaceTotalNVMCapacity(unowned, capacity);
        const core::uint128 blocks = capacity / device.getAttributeUInt32(attributes::SectorDataSize());
        // A drive that reports no capacity has no last block: nothing is written rather than
        // a native maximum of all ones.
        if (status == core::statuses::success() && blocks != 0) {
            writeNativeMaxLba(device, static_cast<std::uint64_t>(blocks) - 1);
        }
    }
    return status;
}

}  // namespace

core::Status updateCapacity(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    if (device.getAttributeUInt32(attributes::SectorDataSize()) == 0) {
        device.setAttributeUInt32(attributes::SectorDataSize(), kDefaultSectorSize);
    }
    core::Status status = readNativeMaxLba(device);

    // LBA counts wrap as the drive's 64-bit fields do: all ones plus one is 0.
    const std::uint64_t lbaSize = device.getAttributeUInt64(attributes::MaximumLBA()) + 1;
    const std::uint64_t nativeMaxSize = device.getAttributeUInt64(attributes::NativeMaxLBA()) + 1;
    DRAVO_LOG(info) << "lbaSize ..  " << lbaSize;
    DRAVO_LOG(info) << "nativeMaxSize ..  " << nativeMaxSize;
    if (lbaSize == 0) {
        return status;
    }
    if (nativeMaxSize != 0) {
        const double percent = static_cast<double>(lbaSize) / static_cast<double>(nativeMaxSize) * 100;
        const std::string text = core::strings::toString(percent, 0, 2);
        if (percent <= 100.0) {
            device.setAttributeString(attributes::CurrentPercent(), text);
            device.setAttributeString(attributes::PercentOverProvisioned(), text);
        } else {
            DRAVO_LOG(info) << "Error CurrentPercent = " << text << ";\nError lbaSize = " << lbaSize
                            << ";\nError nativeMaxSize = " << nativeMaxSize;
        }
    }
    const uint128_t bytes = uint128_t(device.getAttributeUInt32(attributes::SectorDataSize())) * lbaSize;
    const std::string capacity = capacityText(bytes);
    DRAVO_LOG(info) << "capacityS : " << capacity;
    device.setAttributeString(attributes::Capacity(), capacity);
    return status;
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
