// The host memory cache interface ("HMCACHE ") of the maker's NVMe driver ("quarnvm"), which
// is the chipset RAID driver's "OrvikNvm" core with this interface added on its port:
//
//   header      SRB_IO_CONTROL (HeaderLength 28); ReturnCode in: the drive's address,
//               PathId << 16 | TargetId << 8 | Lun; out: the driver's return code, always
//               written (1 success, 3 no NVMe drive at the address, 4 a wrong HeaderLength,
//               Length or buffer size, 5 / 6 enabling / disabling refused).
//   80002004h   status: Length 4, a 32-byte request; the status value goes to byte 28.
//   80002010h   enable / 80002014h disable: Length 0, a 28-byte request. A capable drive's
//               status becomes 8 / 9 (a reboot pending after the change in metadata).
//
// Each drive's cache comes from its profile, "hmc": {"status": n, "capable": true | false}
// (default status 4 and capable; a drive without "hmc" is not capable and reports 2), and a
// change is written back there. Every call answers with the request's size.
//
// Faults, in the controller's settings "faults" with the control code: "returnCode" (the
// request stays in the driver), "status" (the status value a status request reports),
// "error" (DeviceIoControl fails with that Windows error) and "bytesReturned".
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"

namespace sim::qurx {

inline constexpr uint32_t kHmcStatus = 0x80002004u, kHmcEnable = 0x80002010u, kHmcDisable = 0x80002014u;

class HostMemoryCache {
public:
    HostMemoryCache(Machine& machine, std::string controller);

    static bool isRequest(std::span<const BYTE> in);
    // Answers one request; `fault` is the driver's fault entry that matched it, or null.
    IoResult answer(std::span<const BYTE> in, std::span<BYTE> out, const nlohmann::json* fault);

private:
    const Disk* at(uint32_t address) const;

    Machine& machine_;
    std::string controller_;
};

}  // namespace sim::qurx
