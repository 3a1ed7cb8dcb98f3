#pragma once

#include <cstdint>

#include "dravo/core/Payload.h"

// The integrity check of IDENTIFY DEVICE data: the ATA paths' test trusts a path by it, and the
// identifier and the identify feature judge the data they read with it.
namespace dravo::command_paths::support::ata {

// The length of IDENTIFY DEVICE data.
inline constexpr std::uint32_t IDENTIFY_SIZE = 512;

// Whether IDENTIFY DEVICE data can be trusted: with the signature A5h in byte 510 the 512
// bytes must sum to 0 modulo 256; without a signature any non-zero byte will do (a drive
// that answered nothing leaves zeros); any other signature is taken as it is.
bool validateIdentifyChecksum(const core::Payload& identifyData);

}  // namespace dravo::command_paths::support::ata
