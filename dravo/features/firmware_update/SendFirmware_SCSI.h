#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::features::firmware_update {

// Writes an image to a SCSI drive with WRITE BUFFER mode 07h in chunks of 4096 bytes; the drive
// activates it after the last one. It reports no progress and leaves the feature status alone.
class SendFirmware_SCSI : public SendFirmware {
public:
    SendFirmware_SCSI(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~SendFirmware_SCSI() override;

    core::Status sendFirmware(int stage, int stages) override;
    core::Status canRun() override;
    core::Status checkImage(const core::Payload& image) override;
    // WRITE BUFFER mode 07h saves and activates: GOOD for the last chunk means the drive runs it.
    bool runsImageAtOnce() const override;

    core::Status makeWriteBufferCommand(const core::Payload& chunk, std::uint16_t chunkLength, std::uint32_t blocks,
                                        std::uint32_t offset);
};

}  // namespace dravo::features::firmware_update
