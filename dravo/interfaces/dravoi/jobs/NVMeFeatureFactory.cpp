// The feature classes the NVMe features job makes, by identifier. Which namespace a feature
// addresses is part of its construction: the drive's own for the features a namespace can hold
// apart, 0 for those that are the controller's.
#include <cstdint>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/features/nvme_features/NVMeFeature_AsyncEventConfig.h"
#include "dravo/features/nvme_features/NVMeFeature_InterruptCoalescing.h"
#include "dravo/features/nvme_features/NVMeFeature_LBARangeType.h"
#include "dravo/features/nvme_features/NVMeFeature_OCP.h"
#include "dravo/features/nvme_features/NVMeFeature_Standard.h"
#include "dravo/features/nvme_features/NVMeFeature_TempThreshold.h"
#include "dravo/features/nvme_features/NVMeFeature_Timestamp.h"
#include "dravo/features/nvme_features/NVMeFeature_Vendor.h"
#include "dravo/interfaces/dravoi/jobs/NVMeFeaturesJob.h"

namespace dravo::interfaces::dravoi {

namespace nvme_feature_factory {

namespace nf = features::nvme_features;
using Made = std::unique_ptr<nf::NVMeFeature>;
using Drive = std::shared_ptr<core::Device>;

// The OCP clearing features must have bit 31 of CDW11 set to clear anything.
constexpr std::uint32_t kOcpClearBit = 0x80000000u;
// The CRC error reset takes its action code in CDW11.
constexpr std::uint32_t kResetCrcAction = 2;
constexpr std::uint64_t kLbaRangeTableBytes = 4096;

template <class Feature>
Made onDriveNamespace(const Drive& drive, std::uint8_t id, std::uint32_t dword11 = 0)
{
    return std::make_unique<Feature>(nf::namespaceScoped, drive, id, dword11);
}

template <class Feature>
Made onNamespaceZero(const Drive& drive, std::uint8_t id, std::uint32_t dword11 = 0)
{
    return std::make_unique<Feature>(drive, id, dword11);
}

// Built like the namespace features, then pointed at the controller: these features have one
// value for the whole controller, which a namespace identifier would only make the drive refuse.
template <class Feature>
Made controllerWide(const Drive& drive, std::uint8_t id, std::uint32_t dword11 = 0)
{
    Made feature = onDriveNamespace<Feature>(drive, id, dword11);
    feature->attributes.setUInt32(core::attributes::NamespaceId(), 0);
    return feature;
}

// C0h-C7h exist only on drives of the cloud SSD specification; elsewhere the identifiers are
// other features (or none), reached only through the generic feature.
Made ocpFeature(int id, const Drive& drive)
{
    const auto low = static_cast<std::uint8_t>(id);
    switch (id) {
    case 0xC0: return std::make_unique<nf::NVMeFeature_OCPErrorInjection>(drive);
    case 0xC1: return controllerWide<nf::NVMeFeature_OCPClearFirmwareUpdateHistory>(drive, low, kOcpClearBit);
    case 0xC3: return controllerWide<nf::NVMeFeature_OCPClearPCIeCorrectable>(drive, low, kOcpClearBit);
    case 0xC4: return std::make_unique<nf::NVMeFeature_OCPIEEE1667Silo>(drive);
    case 0xC6: return std::make_unique<nf::NVMeFeature_OCPPLPCheck>(drive);
    case 0xC7: return std::make_unique<nf::NVMeFeature_OCPDSSDPowerState>(drive);
    default: return nullptr;
    }
}

Made make(int featureId, const Drive& drive)
{
    const auto low = static_cast<std::uint8_t>(featureId);
    const bool ocp = drive->getAttributeBoolean(core::attributes::OCPSupported());
    switch (featureId) {
    case 0x01: return controllerWide<nf::NVMeFeature_Arbitration>(drive, low);
    case 0x02: return controllerWide<nf::NVMeFeature_PowerManagement>(drive, low);
    case 0x03: {
        Made feature = onDriveNamespace<nf::NVMeFeature_LBARangeType>(drive, low);
        feature->attributes.setUInt64(nf::attributes::TransferBytes(), kLbaRangeTableBytes);
        return feature;
    }
    case 0x04: return controllerWide<nf::NVMeFeature_TempThreshold>(drive, low);
    case 0x05: return onDriveNamespace<nf::NVMeFeature_ErrorRecovery>(drive, low);
    case 0x06: return controllerWide<nf::NVMeFeature_VolatileWriteCache>(drive, low);
    case 0x07: return controllerWide<nf::NVMeFeature_NumberOfQueues>(drive, low);
    case 0x08: return controllerWide<nf::NVMeFeature_InterruptCoalescing>(drive, low);
    case 0x09: return controllerWide<nf::NVMeFeature_InterruptVectorConfig>(drive, low);
    case 0x0A: return controllerWide<nf::NVMeFeature_WriteAtomicity>(drive, low);
    case 0x0B: return onDriveNamespace<nf::NVMeFeature_AsyncEventConfig>(drive, low);
    case 0x0E: return std::make_unique<nf::NVMeFeature_Timestamp>(drive);
    case 0xC2:
        if (ocp) return std::make_unique<nf::NVMeFeature_OCPReadOnlyWriteMode>(drive);
        return std::make_unique<nf::NVMeFeature_NativeMaxLBA>(drive);
    case 0xC8: return onNamespaceZero<nf::NVMeFeature_SMBus>(drive, low);
    case 0xCB: return onDriveNamespace<nf::NVMeFeature_DynamicMMIO>(drive, low);
    case 0xD5: return onNamespaceZero<nf::NVMeFeature_ResetCRCError>(drive, low, kResetCrcAction);
    case 0xD9: return onNamespaceZero<nf::NVMeFeature_DisableThermalThrottle>(drive, low);
    default: break;
    }
    if (ocp) {
        if (Made feature = ocpFeature(featureId, drive)) return feature;
    }
    return onNamespaceZero<nf::NVMeFeature>(drive, low);
}

}  // namespace nvme_feature_factory

std::unique_ptr<features::nvme_features::NVMeFeature> NVMeFeaturesJob::createFeature(
    int featureId, const std::shared_ptr<core::Device>& drive)
{
    return nvme_feature_factory::make(featureId, drive);
}

}  // namespace dravo::interfaces::dravoi
