#pragma once

#include <memory>
#include <string>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::ppid {

// Reads and writes a drive's PPID, the short identifying text it keeps in vendor storage. The
// text may hold any byte values.
class PPIDInterface : public Feature {
public:
    explicit PPIDInterface(std::shared_ptr<core::Device> device);
    ~PPIDInterface() override;

    virtual core::Status canRun() = 0;
    // On failure the text is left as it was.
    virtual core::Status getPPID(std::string& ppid) = 0;
    virtual core::Status setPPID(std::string ppid) = 0;
};

}  // namespace dravo::features::ppid
