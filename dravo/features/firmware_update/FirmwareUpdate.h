#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::core {
class Device;
}

namespace dravo::connections::dll {
class Connection;
}

namespace dravo::features::firmware_update {

// The signature every firmware-module export shares. input/inputLength: the request bytes, no
// terminating NUL; buffer: the caller's answer buffer (null allowed); *size: its capacity on
// entry, the bytes the answer needs on return. 0 success, 36 invalid arguments, 37 buffer too
// small.
using FirmwareModuleFunction = std::uint32_t (*)(const std::uint8_t* input, std::uint32_t inputLength,
                                                 std::uint8_t* buffer, std::uint32_t* size);

// Updates the firmware of one drive: the sender for its protocol, the images from a file, from
// payloads or from the firmware module that answers best for the drive, the preconditions, and
// the sequence that sends the images stage by stage. Construction does all the looking (no
// drive command is sent); updateFirmware is the only step that touches the drive. The drive is
// the feature base's device, shared with the creator.
class FirmwareUpdate : public Feature {
public:
    enum Mode : std::int32_t { FirmwareFile = 0, Modules = 1, FirmwareBinaryPayloads = 2 };

    FirmwareUpdate(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~FirmwareUpdate() override;

    FirmwareUpdate(const FirmwareUpdate&) = delete;
    FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;

    // The preconditions, first refusal wins; stored, reported and logged.
    virtual core::Status canRun();
    // canRun, then the images, the system held awake unless host power transitions are allowed.
    core::Status updateFirmware();
    // Whether the mapping found an update, as one of the statuses 64 to 71, or that the drive
    // could not be identified (then no mapping says anything about it); sends nothing.
    core::Status getUpdateStatus() const;

    const core::AttributeCollection& getMappingAttributes() const { return *mappingAttributes; }

    void setSendFWObject();
    void initialize();
    // Visits every regular file of the directories as a candidate module and keeps the best;
    // writes mappingAttributes and returns the kept module's connection (null when none).
    std::shared_ptr<connections::dll::Connection> setAttributesFromModule(const std::vector<std::string>& directories);
    // An attribute export's answer as a collection; empty, never null, on any failure.
    static std::unique_ptr<core::AttributeCollection> retrieveMappingAttributes(FirmwareModuleFunction function,
                                                                             const std::uint8_t* input,
                                                                             std::uint32_t inputLength);
    // The named image from the kept module; empty when nothing could be fetched whole.
    static core::Payload getTargetFirmwareFromModules(const std::string& name,
                                                      const std::shared_ptr<connections::dll::Connection>& connection);
    core::Status updateFirmwareBinaries();

    Mode mode = Modules;
    std::shared_ptr<SendFirmware> sendFirmware;
    std::unique_ptr<core::AttributeCollection> mappingAttributes;
    std::vector<core::Payload> binaries;

private:
    // The FirmwareFile was refused for its size before it was read.
    bool imageFileTooLarge = false;
    core::Status checkImages() const;
    // What the update asks beyond the drive: a mapping that finds an update, images that loaded
    // whole and within size, and a reset for every stage of a multistage update.
    core::Status requestPreconditions() const;
    core::Status applyPpid();
};

}  // namespace dravo::features::firmware_update
