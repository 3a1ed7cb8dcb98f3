#pragma once

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// LBA range type (03h): up to 64 entries of 64 bytes in 4096 bytes of data, the count (0's
// based) in dword 0 of a Get and in CDW11 of a Set. A Set sends the entries of the caller's
// input file.
class NVMeFeature_LBARangeType : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status toXmlObject(std::unique_ptr<core::xml::XmlObject>& out) override;
    core::Status sendSetFeature() override;
};

}  // namespace dravo::features::nvme_features
