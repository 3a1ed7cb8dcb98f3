#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/nvme_get_log/UUIDSelector.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::features::nvme_get_log {

// The 0-based dword count (NUMD) that reads a page of `bytes` bytes.
constexpr std::uint16_t logPageDwordCountFor(std::uint32_t bytes)
{
    return static_cast<std::uint16_t>((bytes + 3) / 4 - 1);
}

// One NVMe log page of one drive, read with Get Log Page and kept as it came. Page classes fix
// the identifier, length, name and UUIDs and add their own rendering.
class NVMeGetLog : public Feature {
public:
    NVMeGetLog(const std::shared_ptr<core::Device>& device, std::uint8_t logId, std::uint32_t numDwords,
               const std::string& pageName, const core::AttributeCollection& attributes);
    ~NVMeGetLog() override;

    // Chooses the UUID index first when the drive keeps a UUID List and none was given.
    virtual core::Status canRun();
    virtual core::Status sendCommand();
    // The bytes of the last successful read (shared); empty before one.
    virtual core::Payload& getPayload();
    virtual std::unique_ptr<core::xml::XmlObject> toXmlObject();
    // The raw page into a regular file; 168 when it cannot be written or names no plain file.
    virtual core::Status writeToFile(const std::string& path);

    UUIDSelector uuidSelector;

protected:
    core::Payload payload;
};

}  // namespace dravo::features::nvme_get_log
