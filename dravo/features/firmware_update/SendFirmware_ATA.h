#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::features::firmware_update {

// Writes an image to an ATA drive with DOWNLOAD MICROCODE in chunks of whole blocks, with the
// SMART and standby choreography the maker's drives want around a download, and two product
// lines' own flows (deferred activation; the Pellworth line also activates at once).
class SendFirmware_ATA : public SendFirmware {
public:
    SendFirmware_ATA(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~SendFirmware_ATA() override;

    core::Status sendFirmware(int stage, int stages) override;
    core::Status canRun() override;
    core::Status activateFirmware() override;
    core::Status checkImage(const core::Payload& image) override;
    std::string driveStateNotice() const override;

    void CheckForCustomSteps();
    core::Status updateFirmware(int stage, int stages);
    core::Status sendFWChunk(const core::Payload& chunk, std::uint16_t blocks, std::uint16_t offset);
    core::Status toggleSMART(bool enable);
    core::Status enableSMART();
    core::Status disableSMART();

    bool saveContext = true;
    std::uint8_t downloadSubcommand = 0x03;

    // 0 none, 1 the Marnock flow, 2 the Pellworth flow: one value for the process, set by each
    // sender's construction for its drive. Jobs run one at a time and build their sender right
    // before using it, so at send time it belongs to the drive being updated.
    static int customUpdateFlow;

private:
    // Sends SMART ENABLE when it goes out of scope after a SMART DISABLE that nothing has
    // undone yet, so that a send that stops half way does not leave the drive unmonitored.
    class SmartRestore {
    public:
        explicit SmartRestore(SendFirmware_ATA& sender) : sender(sender) {}
        ~SmartRestore();
        SmartRestore(const SmartRestore&) = delete;
        SmartRestore& operator=(const SmartRestore&) = delete;

    private:
        SendFirmware_ATA& sender;
    };

    bool smartLeftDisabled = false;
    // SMART was off when the last send began; the send leaves it off.
    bool smartFoundOff = false;
    std::uint32_t blockSize() const;
    // The Count register of the segment sent last.
    std::uint8_t lastSegmentCount = 0;
    void reportStage(int stage, int stages, int point);
};

}  // namespace dravo::features::firmware_update
