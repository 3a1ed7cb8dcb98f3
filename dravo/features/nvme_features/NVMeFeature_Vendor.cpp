#include "dravo/features/nvme_features/NVMeFeature_Vendor.h"

#include <cstring>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/FeatureSupport.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::nvme_features {

namespace {

namespace products = product_identifiers::products;
namespace oems = product_identifiers::oems;
using core::strings::contains;
using core::strings::equals;
using support::matches;
using support::succeeded;
using support::truthOf;

constexpr std::int32_t kMaxLbaTimeoutSeconds = 30;
// This family rebuilds its mapping tables when the maximum changes, which takes minutes.
constexpr std::int32_t kMaxLbaSlowTimeoutSeconds = 600;

std::uint64_t firstQword(const core::Payload& payload)
{
    std::uint64_t value = 0;
    if (payload.size() >= 8) std::memcpy(&value, payload.data(), sizeof value);
    return value;
}

}  // namespace

// ---- C1h -----------------------------------------------------------------------------------

core::Status NVMeFeature_MaxLBA::setMaxLBA(std::uint64_t lba)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "LBA value given = " << lba;
    attributes.setUInt32(attributes::DWORD11(), static_cast<std::uint32_t>(lba));
    attributes.setUInt32(attributes::DWORD12(), static_cast<std::uint32_t>(lba >> 32));
    const std::int32_t saved = device->getTimeout();
    const bool slow = contains(device->getAttributeString(core::attributes::Product()), products::Mordane, true);
    device->setTimeout(slow ? kMaxLbaSlowTimeoutSeconds : kMaxLbaTimeoutSeconds);
    const core::Status result = sendSetFeature();
    device->setTimeout(saved);
    return result;
}

core::Status NVMeFeature_MaxLBA::getProperties(core::AttributeCollection&)
{
    return statuses::featureNotSupported();
}

// ---- C2h -----------------------------------------------------------------------------------

NVMeFeature_NativeMaxLBA::NVMeFeature_NativeMaxLBA(std::shared_ptr<core::Device> device)
    : NVMeFeature(namespaceScoped, std::move(device), 0xC2, 0)
{
    attributes.setUInt32(attributes::TransferBytes(), 4096);
}

core::Status NVMeFeature_NativeMaxLBA::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = NVMeFeature::canRun();
    if (succeeded(result) && !device->getAttributeBoolean(core::attributes::QuarnellNVMe())) {
        result = statuses::featureNotSupportedByDrive();
    }
    return result;
}

core::Status NVMeFeature_NativeMaxLBA::getProperties(core::AttributeCollection& properties)
{
    std::uint64_t value = firstQword(dataBuffer);
    if (value == 0) value = firstQword(completion);
    if (value == 0) return statuses::failedToRetrieveData();
    const std::uint64_t sector = device->getAttributeUInt64(core::attributes::SectorDataSize());
    if (device->getAttributeBoolean(core::attributes::QuarnellNVMe()) && (sector & ~std::uint64_t{512}) != 0) {
        // The product of a last LBA near 2^64 and 512 needs more than 64 bits.
        const core::uint128 scaled = static_cast<core::uint128>(value) * 512 / sector;
        if (scaled > UINT64_MAX) {
            DRAVO_LOG(error) << "The native max LBA " << value << " in 512-byte units does not fit 64 bits in "
                             << sector << "-byte sectors.";
            return core::statuses::invalidArguments();
        }
        value = static_cast<std::uint64_t>(scaled);
    }
    properties.setUInt64(attributes::NativeMaxLBA(), value);
    return core::statuses::success();
}

// ---- C8h -----------------------------------------------------------------------------------

core::Status NVMeFeature_SMBus::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = NVMeFeature::canRun();
    if (succeeded(result) && !device->getAttributeBoolean(core::attributes::QuarnellNVMe())) {
        result = statuses::featureNotSupportedByDrive();
    }
    return result;
}

core::Status NVMeFeature_SMBus::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() < 4) return statuses::failedToRetrieveData();
    properties.setUInt32(attributes::SMBusAddress(), completionDword0() >> 1);
    return core::statuses::success();
}

core::Status NVMeFeature_SMBus::setSMBusAddress(std::uint16_t address)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "SM Bus address given = " << address;
    if (address == 0 || address > 255) return core::Status(10, 35, "Invalid SM Bus address.");
    const std::uint32_t dword11 = attributes.getUInt32(attributes::DWORD11());
    attributes.setUInt32(attributes::DWORD11(), (dword11 & 0xFFFFFC01u) | ((address & 0x1FFu) << 1));
    return core::statuses::success();
}

core::Status NVMeFeature_SMBus::setProperty(const core::Attribute& property)
{
    core::Status result = statuses::invalidProperty();
    if (matches(property, attributes::SMBusAddress())) {
        result = setSMBusAddress(static_cast<std::uint16_t>(property.getUInt32()));
        if (succeeded(result)) result = sendSetFeature();
    }
    return result;
}

// ---- CBh -----------------------------------------------------------------------------------

core::Status NVMeFeature_DynamicMMIO::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = statuses::featureNotSupportedByDrive();
    if (device->getAttributeString(core::attributes::Product()) == products::Buvrane) {
        result = NVMeFeature::canRun();
    }
    record(result);
    logStatus(result, false);
    return result;
}

core::Status NVMeFeature_DynamicMMIO::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() < 4) return statuses::failedToRetrieveData();
    properties.setBoolean(attributes::DynamicMMIOEnabled(), completionDword0() == 1);
    return core::statuses::success();
}

core::Status NVMeFeature_DynamicMMIO::enableMMIO(bool enable)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Dynamic MMIO value given = " << (enable ? "True" : "False");
    attributes.setUInt16(attributes::DWORD11(), enable ? 1 : 0);
    return sendSetFeature();
}

core::Status NVMeFeature_DynamicMMIO::setProperty(const core::Attribute& property)
{
    if (!matches(property, attributes::DynamicMMIOEnabled())) return statuses::invalidProperty();
    return enableMMIO(truthOf(property));
}

// ---- D5h -----------------------------------------------------------------------------------

core::Status NVMeFeature_ResetCRCError::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = NVMeFeature::canRun();
    if (!succeeded(result)) return result;
    const std::string product = device->getAttributeString(core::attributes::Product());
    const bool offered = equals(product, products::Pasquor, true) || equals(product, products::Wistrane, true) ||
                         contains(product, products::Mordane, true) || contains(product, products::TovrinPlus, true);
    return offered ? result : statuses::featureNotSupportedByDrive();
}

core::Status NVMeFeature_ResetCRCError::setProperty(const core::Attribute& property)
{
    DRAVO_FUNCTION_TRACE();
    if (!matches(property, attributes::ResetCRCError()) || !truthOf(property)) return statuses::invalidProperty();
    return sendSetFeature();
}

// ---- D9h -----------------------------------------------------------------------------------

core::Status NVMeFeature_DisableThermalThrottle::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = NVMeFeature::canRun();
    if (succeeded(result)) {
        const std::string oem = device->getAttributeString(core::attributes::OEM());
        if (oem != oems::Vaskerin && oem != oems::Pruvelle) result = statuses::featureNotSupportedByDrive();
        record(result);
        logStatus(result, false);
    }
    return result;
}

core::Status NVMeFeature_DisableThermalThrottle::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() < 4) return statuses::failedToRetrieveData();
    properties.setBoolean(attributes::DisableThermalThrottle(), (completionDword0() & 1) != 0);
    return core::statuses::success();
}

core::Status NVMeFeature_DisableThermalThrottle::setProperty(const core::Attribute& property)
{
    if (!matches(property, attributes::DisableThermalThrottle())) return statuses::invalidProperty();
    attributes.setUInt16(attributes::DWORD11(), truthOf(property) ? 1 : 0);
    attributes.setUInt16(core::attributes::NamespaceId(), 0);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
