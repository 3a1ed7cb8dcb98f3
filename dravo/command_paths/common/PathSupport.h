#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"
#include "platform/win/types.h"

namespace dravo::core {
class AttributeCollection;
class Connection;
}  // namespace dravo::core

// What every pass-through path does the same way: sector size, transfer buffer, driver
// timeout, the Windows-error status and the time stamps of an exchange.
namespace dravo::command_paths::support {

// The device's "SectorSize", or 512 when it is absent, 0 or above 64 KiB (a size no drive has,
// which would size every transfer buffer of the device, up to 4 GiB a command).
std::uint32_t sectorSize(const core::AttributeCollection& deviceAttributes);

// blocks × sector size, or nothing when the product does not fit the 32-bit length every
// Windows structure carries (the path then refuses instead of sending a cut transfer).
std::optional<std::uint32_t> transferBytes(std::uint64_t blocks, std::uint32_t sectorSize);

// A zero-filled buffer of `size` bytes holding the start of the input; logs when input is lost.
core::Payload transferBuffer(const core::Payload& input, std::uint32_t size);

// Category 1 with the code and the system's text for it (declared with the connections, which
// fail with it too).
using connections::windowsError;

// The handle of a device-path connection; INVALID_HANDLE_VALUE for any other connection, so
// that the call fails with the system's own error instead of crashing.
HANDLE handleOf(const core::Connection* connection);

// Local wall-clock time with microseconds.
boost::posix_time::ptime now();
// Stores the end time and the duration after a successful call.
void stampEnd(core::CommandResult& result);

// "IOCTL failed: <code> = <message>" for a failed call, with the status it becomes.
core::Status ioctlFailed(std::uint32_t code);

// What a path's test records of its probe (core::CommandPath::getTestFailure): the failure when
// the drive caused it (an ATA task file or NVMe completion that reports an error, a request that
// failed past the driver's knowing it, as core::failures::classify reads it, a completion the
// miniport could not take as valid, or an answer that arrived but does not hold: `answerValid`
// false); success for a probe that passed and for a driver that does not know or refuses the
// request, which is a driver without the road.
core::Status drivesOwnFailure(const core::CommandResult& result, bool answerValid = true);

}  // namespace dravo::command_paths::support
