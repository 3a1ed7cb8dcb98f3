#pragma once

#include <memory>
#include <string>

#include "dravo/features/ppid/PPIDInterface.h"

namespace dravo::features::ppid {

// The PPID of the maker's drives: checks the drive, then forwards to the ATA or the NVMe form.
class PPID : public PPIDInterface {
public:
    explicit PPID(std::shared_ptr<core::Device> device);
    ~PPID() override;

    // ATA before NVMe; no implementation for a drive with neither.
    void setPPIDObject();
    core::Status canRun() override;
    core::Status getPPID(std::string& ppid) override;
    core::Status setPPID(std::string ppid) override;

private:
    std::unique_ptr<PPIDInterface> implementation;
};

}  // namespace dravo::features::ppid
