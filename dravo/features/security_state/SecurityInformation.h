#pragma once

#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::security_information {

// A drive's security state: the ATA security flags identification stored, eDrive support and
// the TCG security state. Every operation records its status and reports it, so a getter,
// which runs canRun first, reports twice.
class SecurityInformation : public Feature {
public:
    SecurityInformation(const core::AttributeCollection& input, std::shared_ptr<core::Device> drive);
    ~SecurityInformation() override;

    virtual core::Status canRun();

    core::Status getSecuritySupported(bool& out);
    core::Status getSecurityEnabled(bool& out);
    core::Status getSecurityFrozen(bool& out);
    core::Status getSecurityLocked(bool& out);
    core::Status getEdriveState(bool& out);
    core::Status getTCGSecurityState(std::string& out);

    std::shared_ptr<core::Device> device;

private:
    core::Status getFlag(const core::Attribute& descriptor, bool& out);
    core::Status finish(const core::Status& outcome);
};

}  // namespace dravo::features::security_information
