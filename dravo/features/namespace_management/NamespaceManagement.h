#pragma once

#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core {
class CommandResult;
class Device;
}  // namespace dravo::core

namespace dravo::features::namespace_management {

// Creates, deletes, attaches and detaches the NVMe namespaces of one drive. The max-address job
// resizes a single-namespace drive with it: detach and delete the old namespace, then create
// and attach the new one on a second object.
class NamespaceManagement : public Feature {
public:
    NamespaceManagement(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~NamespaceManagement() override;

    virtual core::Status canRun();
    virtual core::Status createNamespace();
    virtual core::Status deleteNamespace();
    virtual core::Status attachNamespace();
    virtual core::Status detachNamespace();

protected:
    core::Status namespaceManagement(bool create);
    core::Status namespaceAttachment(bool attach);
    core::Status parseNamespaceManagementCompletionEntry(const core::CommandResult& result);
};

}  // namespace dravo::features::namespace_management
