#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/features/identify/IdentifyInterface.h"

namespace dravo::features::identify::nvme {

// NVMe Identify of one CNS and namespace, both taken from the feature's attributes
// "ControllerNamespaceStructure" and "NamespaceId"; the 4096 bytes returned are kept.
class Identify : public IdentifyInterface {
public:
    // Fills in what the attributes leave out: CNS 00h, and the drive's own namespace (all
    // namespaces when it has none), or 0 for the namespace lists that start after an id.
    Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    // No attributes and no defaults: the caller sets CNS and namespace itself.
    explicit Identify(std::shared_ptr<core::Device> device);
    ~Identify() override;

    core::Status identify() override;
    core::Status canRun() override;
    // The identify data rendered by the decoder of the CNS attribute; an empty object for a CNS
    // without one.
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;
};

// The allocated namespace ids (CNS 10h), in the controller's order up to the first 0. The list
// is replaced only on success.
core::Status getActiveNamespacesList(const std::shared_ptr<core::Device>& device, std::vector<std::uint32_t>& list);
// TNVMCAP of Identify Controller in bytes; 0 before NVMe 1.2 or with short data. The value is
// written only on success.
core::Status readNamespaceTotalNVMCapacity(const std::shared_ptr<core::Device>& device, core::uint128& capacity);

}  // namespace dravo::features::identify::nvme
