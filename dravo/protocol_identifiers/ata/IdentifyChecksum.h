#pragma once

#include "dravo/core/Payload.h"

namespace dravo::protocol_identifiers::ata {

// Whether IDENTIFY DEVICE data can be trusted: with the signature A5h in byte 510 the 512
// bytes must sum to 0 modulo 256; without a signature any non-zero byte will do (a drive that
// answered nothing leaves zeros); any other signature is taken as it is.
bool validateIdentifyChecksum(const core::Payload& identifyData);

}  // namespace dravo::protocol_identifiers::ata
