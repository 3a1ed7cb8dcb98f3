#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <limits>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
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

}  // namespace

core::Status updateCapacity(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    if (device.getAttributeUInt32(attributes::SectorDataSize()) == 0) {
        device.setAttributeUInt32(attributes::SectorDataSize(), kDefaultSectorSize);
    }
    core::Status status = core::statuses::success();
    // The native maximum LBA read joins here once the max-address feature exists.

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
