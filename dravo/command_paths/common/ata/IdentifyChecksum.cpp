/*
 * Judges a block of IDENTIFY DEVICE data by its last two bytes: byte 510 says whether a checksum
 * is present, and byte 511 holds it. Depending on byte 510 the verdict rests on the sum, on a
 * search for non-zero data, or on the size check alone.
 */
#include "dravo/command_paths/common/ata/IdentifyChecksum.h"

#include "dravo/core/Logging.h"

namespace dravo::command_paths::support::ata {

namespace {

constexpr std::uint32_t SIGNATURE_OFFSET = 510;
constexpr std::uint32_t CHECKSUM_OFFSET = 511;
constexpr std::uint8_t CHECKSUM_SIGNATURE = 0xA5;

}  // namespace

bool validateIdentifyChecksum(const core::Payload& identifyData)
{
    if (identifyData.data() == nullptr || identifyData.size() < IDENTIFY_SIZE) {
        DRAVO_LOG(debug) << "Identify payload either empty or smaller than expected.";
        return false;
    }
    const std::uint8_t* bytes = identifyData.data();
    const std::uint8_t signature = bytes[SIGNATURE_OFFSET];
    if (signature == CHECKSUM_SIGNATURE) {
        DRAVO_LOG(info) << "Checksum signature matched expected..." << static_cast<unsigned>(signature);
        // The sum wraps at 256 on purpose. If bytes 0 to 510 add up to 0x30, byte 511 must be
        // 0xD0; if they add up to 0, the outer cast turns 0x100 into 0.
        std::uint8_t sum = 0;
        for (std::uint32_t i = 0; i < CHECKSUM_OFFSET; ++i) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        return bytes[CHECKSUM_OFFSET] == static_cast<std::uint8_t>(0x100 - sum);
    }
    if (signature == 0) {
        DRAVO_LOG(debug) << "Checksum signature was 0... will check for any nonzero data ";
        for (std::uint32_t i = 0; i < identifyData.size(); ++i) {
            if (bytes[i] != 0) {
                return true;
            }
        }
        return false;
    }
    DRAVO_LOG(debug) << "Checksum signature was: " << static_cast<unsigned>(signature);
    return true;
}

}  // namespace dravo::command_paths::support::ata
