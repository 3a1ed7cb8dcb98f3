#pragma once

#include <memory>
#include <string>

#include "dravo/core/device/Command.h"

namespace dravo::commands::vexa_nvme_driver {

// A request to the maker's NVMe driver itself, not to the drive; the name says which action.
class Command : public core::Command {
public:
    explicit Command(const std::string& name);
};

// Answered by the driver path with a bus reset of the adapter.
class Reset : public core::CloneableCommand<Reset, Command> {
public:
    Reset();

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
};

}  // namespace dravo::commands::vexa_nvme_driver
