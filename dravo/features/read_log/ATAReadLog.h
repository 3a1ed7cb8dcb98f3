#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::read_log {

// Reads a general-purpose log of an ATA drive with READ LOG EXT, in as many commands as the
// transfer limit asks. The request (log address, first page, page count, pages per command)
// lives in the feature's attributes; the pages read land in payload.
class ATAReadLog : public Feature {
public:
    explicit ATAReadLog(std::shared_ptr<core::Device> device);
    ~ATAReadLog() override;

    void setLogAddress(std::uint8_t address);
    void setSectorCount(std::uint32_t count);

    core::Status canRun();
    core::Status sendCommand();

    // The pages of the last sendCommand, in the order read.
    core::Payload payload;
};

}  // namespace dravo::features::read_log
