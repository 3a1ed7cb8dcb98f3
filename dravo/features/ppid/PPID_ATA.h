#pragma once

#include <memory>
#include <string>

#include "dravo/features/ppid/PPIDInterface.h"

namespace dravo::features::ppid {

// The PPID of an ATA drive: the first 24 bytes of host log 9Ah, page 0, as an ATA string.
class PPID_ATA : public PPIDInterface {
public:
    explicit PPID_ATA(std::shared_ptr<core::Device> device);
    ~PPID_ATA() override;

    core::Status canRun() override;
    // Always 24 characters; bytes outside the printable range read as blanks.
    core::Status getPPID(std::string& ppid) override;
    // At most 24 characters; the rest of the page is written as zeros.
    core::Status setPPID(std::string ppid) override;
};

}  // namespace dravo::features::ppid
