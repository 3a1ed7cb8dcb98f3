#include "dravo/features/max_address/MaxAddress_NVMe.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/NVMeFeature_Vendor.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::max_address {

namespace {

namespace products = product_identifiers::products;

constexpr std::uint8_t kMaxLbaFeature = 0xC1;

bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

}  // namespace

MaxAddress_NVMe::MaxAddress_NVMe(std::shared_ptr<core::Device> device) : MaxAddressInterface(std::move(device)) {}

MaxAddress_NVMe::~MaxAddress_NVMe() = default;

core::Status MaxAddress_NVMe::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->supportsCommandSet(core::commandset::NVME)) {
        result = core::statuses::commandSetNotSupported();
    } else if (core::strings::contains(device->getAttributeString(core::attributes::Product()), products::TovrinPlus,
                                       true) ||
               device->getAttributeBoolean(core::attributes::OCPSupported())) {
        // These resize through namespace management instead.
        result = statuses::maxAddressNotSupported();
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

core::Status MaxAddress_NVMe::setMaxAddress(std::uint64_t lba)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "LBA value given = " << lba;
    core::Status result = canRun();
    if (succeeded(result)) {
        // The feature counts 512-byte units.
        const std::uint64_t sector = device->getAttributeUInt32(core::attributes::SectorDataSize());
        if (sector % 512 != 0) {
            // A smaller sector would scale the LBA to 0 and shrink the drive to nothing.
            DRAVO_LOG(error) << "A data sector of " << sector << " bytes is no multiple of 512.";
            result = core::statuses::invalidArguments();
        } else if (sector != 0 && sector != 512) {
            const core::uint128 scaled = static_cast<core::uint128>(lba) * (sector / 512);
            if (scaled > UINT64_MAX) {
                DRAVO_LOG(error) << "LBA " << lba << " in " << sector << "-byte sectors does not fit 64 bits.";
                result = core::statuses::invalidArguments();
            }
            lba = static_cast<std::uint64_t>(scaled);
        }
        if (succeeded(result)) {
            nvme_features::NVMeFeature_MaxLBA feature(device, kMaxLbaFeature, 0);
            result = feature.setMaxLBA(lba);
        }
    }
    reportStatus(result);
    return result;
}

core::Status MaxAddress_NVMe::readNativeMaxLBA()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (succeeded(result)) {
        nvme_features::NVMeFeature_NativeMaxLBA feature(device);
        result = feature.sendGetFeature();
        core::AttributeCollection properties;
        feature.getProperties(properties);
        if (properties.contains(nvme_features::attributes::NativeMaxLBA())) {
            nativeMaxLBA = properties.getUInt64(nvme_features::attributes::NativeMaxLBA());
        }
    }
    reportStatus(result);
    return result;
}

core::Status MaxAddress_NVMe::getProperties(core::AttributeCollection& properties)
{
    return nativeMaxProperties(properties);
}

}  // namespace dravo::features::max_address
