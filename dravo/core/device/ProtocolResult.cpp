/*
 * Holds the shared part of a protocol result: its name and the default answers.
 */
#include "dravo/core/device/ProtocolResult.h"

#include "dravo/core/Logging.h"

namespace dravo::core {

ProtocolResult::ProtocolResult(std::string name) : name(std::move(name)) {}

ProtocolResult::~ProtocolResult() = default;

Status ProtocolResult::getStatus() const
{
    DRAVO_FUNCTION_TRACE();
    return Status(93, "Not implemented.");
}

void ProtocolResult::copyFrom(const ProtocolResult& other)
{
    // Only the name is copied here; a subclass with fields of its own has to copy them in its
    // override.
    DRAVO_FUNCTION_TRACE();
    if (&other != this) {
        name = other.name;
    }
}

}  // namespace dravo::core
