#pragma once

#include <memory>
#include <string>

#include "dravo/core/Status.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::core {

// The protocol-specific part of a drive's answer (task files, NVMe completion, sense data).
class ProtocolResult {
public:
    explicit ProtocolResult(std::string name);
    virtual ~ProtocolResult();

    virtual std::unique_ptr<ProtocolResult> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual std::unique_ptr<xml::XmlObject> toXmlObject() const = 0;
    // The protocol's own verdict on the command; families without one answer "Not implemented.".
    virtual Status getStatus() const;
    virtual void copyFrom(const ProtocolResult& other);

    const std::string& getName() const { return name; }

protected:
    ProtocolResult(const ProtocolResult&) = default;
    ProtocolResult& operator=(const ProtocolResult&) = default;

    std::string name;
};

}  // namespace dravo::core
