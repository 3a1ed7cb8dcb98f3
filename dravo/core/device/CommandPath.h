#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"

namespace dravo::core {

// Command timeouts are kept in nanoseconds and given in seconds.
inline constexpr std::uint64_t NANOSECONDS_PER_SECOND = 1000000000ULL;

class AsyncEngine;
class AttributeCollection;
class Command;
class Connection;

// One transport to a drive. Paths share their connection with their clones, so closing
// through one closes the channel for all of them.
class CommandPath {
public:
    static constexpr std::uint64_t DEFAULT_TIMEOUT_NS = 5000000000ULL;

    CommandPath(std::shared_ptr<Connection> connection, std::string name);
    virtual ~CommandPath();

    virtual std::string getName() const;
    virtual void setTimeout(std::uint64_t nanoseconds);
    virtual void setTimeoutSeconds(std::uint32_t seconds);
    virtual Status closeConnection();
    virtual Status doCloseConnection();
    virtual std::unique_ptr<CommandPath> clone() const = 0;
    // Returns a complete result; a path that does not handle the command answers with a
    // failure status instead of throwing.
    virtual CommandResult sendCommand(const Command& command, const Payload& payload,
                                      const AttributeCollection& deviceAttributes) = 0;
    // A cheap probe that tells whether the path can talk to the drive.
    virtual bool test(const AttributeCollection& deviceAttributes) = 0;
    // Why the latest test said no when the drive itself failed it (its error, a broken answer, a
    // transfer it let time out or a drive that left); success when the test passed, when it has
    // not run, and when the driver refused the request without passing it on. The road chosen
    // after a drive failed one that carries firmware must not pass for the drive's only road.
    const Status& getTestFailure() const { return testFailure; }
    virtual void copyFrom(const CommandPath& other);

    // The connection's partition answer; code 3 without a connection.
    Status isPartitioned() const;

    std::uint64_t getTimeout() const { return timeout; }
    const std::shared_ptr<Connection>& getConnection() const { return connection; }
    AsyncEngine* getAsyncEngine() const { return asyncEngine.get(); }

protected:
    CommandPath(const CommandPath&) = delete;
    CommandPath& operator=(const CommandPath&) = delete;

    // Replaces the engine; the old one is stopped before it is destroyed.
    void setAsyncEngine(std::unique_ptr<AsyncEngine> engine);

    std::shared_ptr<Connection> connection;
    std::string name;
    std::unique_ptr<AsyncEngine> asyncEngine;
    std::uint64_t timeout = DEFAULT_TIMEOUT_NS;
    Status testFailure = statuses::success();
};

// Whole seconds of a nanosecond timeout, rounded up, as the operating system takes them.
std::uint64_t timeoutToSeconds(std::uint64_t nanoseconds);

}  // namespace dravo::core
