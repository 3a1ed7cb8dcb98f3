#pragma once

#include <memory>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"

namespace dravo::core {

class Command;
class CommandPath;
class ProtocolResult;

// One exchange with a drive. Copies own independent command, protocol result and path
// clones; the data buffers are shared (as payload copies always are).
class CommandResult {
public:
    CommandResult();
    CommandResult(const CommandResult& other);
    CommandResult(CommandResult&& other) noexcept;
    CommandResult& operator=(const CommandResult& other);
    CommandResult& operator=(CommandResult&& other) noexcept;
    ~CommandResult();

    Status& getStatus() { return status; }
    const Status& getStatus() const { return status; }
    Payload& getOutputPayload() { return outputPayload; }
    const Payload& getOutputPayload() const { return outputPayload; }
    void setStatus(const Status& newStatus);
    void setCommand(const Command& sent);
    void setProtocolResult(const ProtocolResult& result);

    std::unique_ptr<Command> command;
    Status status;
    Payload inputPayload;
    Payload outputPayload;
    std::unique_ptr<ProtocolResult> protocolResult;
    boost::posix_time::time_duration duration{0, 0, 0, 0};
    // Taken just before the operating-system call and just after it returned successfully.
    boost::posix_time::ptime startTime{boost::posix_time::not_a_date_time};
    boost::posix_time::ptime endTime{boost::posix_time::not_a_date_time};
    std::unique_ptr<CommandPath> commandPath;
    bool quietToXml = false;
};

}  // namespace dravo::core
