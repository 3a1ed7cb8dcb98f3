#include "dravo/protocol_identifiers/ata/IdentifyChecksum.h"

#include <cstdint>

#include "dravo/core/Logging.h"

namespace dravo::protocol_identifiers::ata {

namespace {

constexpr std::uint32_t IDENTIFY_SIZE = 512;
constexpr std::uint32_t SIGNATURE_OFFSET = 510;
constexpr std::uint8_t CHECKSUM_SIGNATURE = 0xA5;

}  // namespace

bool validateIdentifyChecksum(const core::Payload& identifyData)
{
    DRAVO_FUNCTION_TRACE();
    if (identifyData.data() == nullptr || identifyData.size() < IDENTIFY_SIZE) {
        DRAVO_LOG(debug) << "Identify payload either empty or smaller than expected.";
        return false;
    }
    const std::uint8_t* bytes = identifyData.data();
    std::uint8_t signature = bytes[SIGNATURE_OFFSET];
    if (signature == CHECKSUM_SIGNATURE) {
        DRAVO_LOG(info) << "Checksum signature matched expected...";
        std::uint8_t sum = 0;
        for (std::uint32_t i = 0; i < IDENTIFY_SIZE; ++i) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        return sum == 0;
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

}  // namespace dravo::protocol_identifiers::ata
