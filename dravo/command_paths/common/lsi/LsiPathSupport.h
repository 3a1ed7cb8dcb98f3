#pragma once

#include <cstdint>

#include "dravo/connections/common/connection_lsi/AdapterRequest.h"
#include "dravo/core/Payload.h"

namespace dravo::core {
class AttributeCollection;
class Connection;
}  // namespace dravo::core

// What the three LSI pass-through paths do the same way.
namespace dravo::command_paths::support::lsi {

// The routine of the LSI connection beneath a path; null for any other connection or before
// the connection was opened, which every send treats as a library that answered 28.
connections::common::lsi::ProcessLibCommand entryPointOf(const core::Connection* connection);

// The drive's address behind the adapter, 0 when absent.
std::uint32_t controllerIdOf(const core::AttributeCollection& deviceAttributes);
std::uint16_t deviceIdOf(const core::AttributeCollection& deviceAttributes);

// Sends one pass-through request for the device whose block is `block`, and returns the code.
std::int32_t sendPassThrough(connections::common::lsi::ProcessLibCommand entry, std::uint8_t subcommand,
                             const core::AttributeCollection& deviceAttributes, core::Payload& block);

// Copies a data-out payload into the block's data area of `length` bytes at `offset`: a longer
// payload is cut to the length, a shorter one leaves the rest zero; both are logged.
void copyDataOut(const core::Payload& payload, core::Payload& block, std::uint32_t offset, std::uint32_t length);

// The number of data bytes the library reports, never more than the data area holds: a library
// that claims more must not make the path read past its block.
std::uint32_t reportedLength(const core::Payload& block, std::uint32_t lengthOffset, std::uint32_t length);

// A little-endian field of the block.
std::uint32_t read32(const core::Payload& block, std::uint32_t offset);
void put16(core::Payload& block, std::uint32_t offset, std::uint16_t value);
void put32(core::Payload& block, std::uint32_t offset, std::uint32_t value);

}  // namespace dravo::command_paths::support::lsi
