#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Status.h"

namespace dravo::core {
class Connection;
class Payload;
}  // namespace dravo::core

namespace dravo::device_finder_extensions::csmi {

// The driver's time for every information request, in seconds.
inline constexpr std::uint32_t CSMI_QUERY_TIMEOUT = 60;

// Fills the request header of `buffer` (the whole buffer is sent and read back) and sends it to
// the port's driver. A failed call is category 1 with the system's text, logged at error after
// `failureText`; a driver that answers with a return code of its own is category 2 with that code
// ("CSMI failure reported."), logged too.
core::Status sendCsmiRequest(const std::shared_ptr<core::Connection>& connection, core::Payload& buffer,
                             const char* signature, std::uint32_t controlCode, const std::string& failureText);

}  // namespace dravo::device_finder_extensions::csmi
