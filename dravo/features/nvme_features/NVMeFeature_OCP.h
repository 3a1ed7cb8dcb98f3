#pragma once

// The features C0h-C7h that the Open Compute Project cloud SSD drives define. They exist only
// on drives marked OCPSupported; every Get and Set of them passes the OCP readiness check
// first. The job's factory builds them only for such drives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// The readiness check shared by the OCP features: the base check, then the drive's OCP mark.
// This canRun stores, reports and logs its result; classes that record less override it.
class OCPFeature : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status canRun() override;

protected:
    // The check's result, recorded only as far as the base check records its own.
    core::Status ocpReadiness();
    // The Get Features Select the texts are chosen by: 0 current, 1 default, 2 saved,
    // 3 supported capabilities.
    std::uint8_t selection() const;
    // Select 3 answers the capabilities; the texts call a feature saveable and changeable only
    // for exactly that pair (101b).
    static bool saveableAndChangeableOnly(std::uint32_t capabilities) { return capabilities == 5; }
    // The readable settings show one text chosen by Select and the value (dword 0 AND `mask`);
    // no text, no property. With `valueLog` the selection and the value are logged at info.
    using TextChooser = std::function<std::optional<std::string>(std::uint8_t select, std::uint32_t value)>;
    core::Status describeSetting(core::AttributeCollection& properties, const core::Attribute& key, std::uint32_t mask,
                                 const char* valueLog, const TextChooser& choose) const;
};

// C0h: the armed error injections, read only; the general set path is refused.
class NVMeFeature_OCPErrorInjection : public OCPFeature {
public:
    explicit NVMeFeature_OCPErrorInjection(std::shared_ptr<core::Device> device);
    core::Status toXmlObject(std::unique_ptr<core::xml::XmlObject>& out) override;
    core::Status sendSetFeature() override;
    static std::string getErrorTypeName(std::uint16_t type);
};

// C1h: clearing the firmware update history; never sent in this system (status 3).
// Built with the namespace constructor, C1h, DWORD11 80000000h, then NamespaceId 0.
class NVMeFeature_OCPClearFirmwareUpdateHistory : public OCPFeature {
public:
    using OCPFeature::OCPFeature;
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
};

// C2h: read-only or write-through mode at end of life or on a PLP failure.
class NVMeFeature_OCPReadOnlyWriteMode : public OCPFeature {
public:
    explicit NVMeFeature_OCPReadOnlyWriteMode(std::shared_ptr<core::Device> device);
    core::Status getProperties(core::AttributeCollection& properties) override;
    // 1 read-only, 2 write-through.
    virtual core::Status setMode(std::uint32_t mode);
};

// C3h: clearing the PCIe correctable error counters.
// Built with the namespace constructor, C3h, DWORD11 80000000h, then NamespaceId 0.
class NVMeFeature_OCPClearPCIeCorrectable : public OCPFeature {
public:
    using OCPFeature::OCPFeature;
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
};

// C4h: whether the IEEE 1667 silo is enabled.
class NVMeFeature_OCPIEEE1667Silo : public OCPFeature {
public:
    explicit NVMeFeature_OCPIEEE1667Silo(std::shared_ptr<core::Device> device);
    core::Status canRun() override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

// C6h: the PLP health check interval in minutes, 0 disabled.
class NVMeFeature_OCPPLPCheck : public OCPFeature {
public:
    explicit NVMeFeature_OCPPLPCheck(std::shared_ptr<core::Device> device);
    core::Status getProperties(core::AttributeCollection& properties) override;
    virtual core::Status setCheckInterval(std::uint32_t minutes);
};

// C7h: the DSSD power state in watts.
class NVMeFeature_OCPDSSDPowerState : public OCPFeature {
public:
    explicit NVMeFeature_OCPDSSDPowerState(std::shared_ptr<core::Device> device);
    // The value text in decimal, or in hexadecimal when it is not decimal; 0 to 127 watts.
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::nvme_features
