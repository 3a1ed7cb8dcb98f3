#pragma once

#include <memory>

#include "dravo/core/Status.h"

namespace dravo::core {

class Device;

// Reads a drive's protocol identity into its attributes. The device ignores the status,
// so problems are recorded in the attributes (ErrorString).
class ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    virtual ~ProtocolIdentifier();

    virtual Status identify(Device& device) = 0;
    virtual std::unique_ptr<ProtocolIdentifier> clone() const = 0;
    virtual void copyFrom(const ProtocolIdentifier& other);

protected:
    ProtocolIdentifier(const ProtocolIdentifier&) = default;
    ProtocolIdentifier& operator=(const ProtocolIdentifier&) = default;
};

}  // namespace dravo::core
