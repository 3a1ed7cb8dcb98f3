#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"

namespace dravo::command_paths::nvme::windows_debug {

// The maker's debug NVMe driver: commands go exactly as through the miniport path; the test
// asks the driver to identify itself instead of sending an Identify, and leaves drivers of
// other manufacturers alone.
class CommandPath : public vexa::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    // A clone stays a debug-driver path: the miniport path's clone would lose this test.
    std::unique_ptr<core::CommandPath> clone() const override;
    bool test(const core::AttributeCollection& deviceAttributes) override;
};

}  // namespace dravo::command_paths::nvme::windows_debug
