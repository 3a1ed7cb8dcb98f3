/*
 * Implements what transports have in common: a name, a nanosecond timeout, a shared connection and
 * an optional asynchronous engine that the path owns. Connection requests are forwarded to the
 * connection, and a status answers them when there is none. An engine is stopped before it is
 * dropped, because its variant must still be intact while queued commands are sent.
 */
#include "dravo/core/device/CommandPath.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/AsyncEngine.h"
#include "dravo/core/device/Connection.h"

namespace dravo::core {

namespace {

Status noPartitions()
{
    return Status(3, "Device has no partitions.");
}

}  // namespace

std::uint64_t timeoutToSeconds(std::uint64_t nanoseconds)
{
    // Rounding by the remainder avoids the overflow that adding first could cause: 5000000001 ns
    // gives 5 + 1 = 6, 5000000000 gives 5, and 0 stays 0.
    return nanoseconds / NANOSECONDS_PER_SECOND + (nanoseconds % NANOSECONDS_PER_SECOND != 0 ? 1 : 0);
}

CommandPath::CommandPath(std::shared_ptr<Connection> connection, std::string name)
    : connection(std::move(connection)), name(std::move(name))
{
}

CommandPath::~CommandPath()
{
    // The engine's threads call back into this path, so they must end before it goes.
    if (asyncEngine) {
        asyncEngine->stop();
        asyncEngine.reset();
    }
}

std::string CommandPath::getName() const
{
    return name;
}

void CommandPath::setTimeout(std::uint64_t nanoseconds)
{
    DRAVO_FUNCTION_TRACE();
    timeout = nanoseconds;
}

void CommandPath::setTimeoutSeconds(std::uint32_t seconds)
{
    DRAVO_FUNCTION_TRACE();
    timeout = static_cast<std::uint64_t>(seconds) * NANOSECONDS_PER_SECOND;
}

Status CommandPath::closeConnection()
{
    DRAVO_FUNCTION_TRACE();
    return doCloseConnection();
}

Status CommandPath::doCloseConnection()
{
    DRAVO_FUNCTION_TRACE();
    if (!connection) {
        return Status(53, "There was no connection to close.");
    }
    return connection->close();
}

void CommandPath::copyFrom(const CommandPath& other)
{
    DRAVO_FUNCTION_TRACE();
    if (&other == this) {
        return;
    }
    name = other.name;
    timeout = other.timeout;
    // A path and its clone use the same open channel.
    connection = other.connection;
    // If the source has no engine, the target keeps the one it has.
    if (other.asyncEngine) {
        setAsyncEngine(other.asyncEngine->clone());
    }
}

Status CommandPath::isPartitioned() const
{
    DRAVO_FUNCTION_TRACE();
    if (!connection) {
        return noPartitions();
    }
    return connection->isPartitioned();
}

void CommandPath::setAsyncEngine(std::unique_ptr<AsyncEngine> engine)
{
    if (asyncEngine) {
        asyncEngine->stop();
    }
    asyncEngine = std::move(engine);
}

}  // namespace dravo::core
