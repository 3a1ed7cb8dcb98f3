/*
 * Supplies the defaults for connections: no partitions, answered with code 3, and a copyFrom that
 * copies nothing.
 */
#include "dravo/core/device/Connection.h"

#include "dravo/core/Logging.h"

namespace dravo::core {

Connection::~Connection() = default;

Status Connection::isPartitioned()
{
    DRAVO_FUNCTION_TRACE();
    return Status(3, "Device has no partitions.");
}

void Connection::copyFrom(const Connection&) {}

}  // namespace dravo::core
