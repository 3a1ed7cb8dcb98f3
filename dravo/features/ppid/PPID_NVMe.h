#pragma once

#include <memory>
#include <string>

#include "dravo/features/ppid/PPIDInterface.h"

namespace dravo::features::ppid {

// The PPID of an NVMe drive: four bytes of the identify data's vendor area to read, three
// characters through the maker's vendor command to write.
class PPID_NVMe : public PPIDInterface {
public:
    explicit PPID_NVMe(std::shared_ptr<core::Device> device);
    ~PPID_NVMe() override;

    core::Status canRun() override;
    core::Status getPPID(std::string& ppid) override;
    // Exactly three printable characters once trimmed.
    core::Status setPPID(std::string ppid) override;
};

}  // namespace dravo::features::ppid
