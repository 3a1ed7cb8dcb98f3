// What the drive-control jobs (power governor, host memory cache, endurance analyzer) are run
// with in tests: a request through the job's own dispatch, the properties it answered in output
// order, and a drive whose commands throw.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace controljobs {

using Drives = std::vector<std::shared_ptr<dravo::core::Device>>;

struct Answer {
    dravo::core::Status result;
    std::unique_ptr<dravo::core::xml::XmlObject> output;
};

// A request of that type for the job's own name holding the given properties (with their
// values), run through Job::run on the drives.
Answer run(dravo::interfaces::dravoi::Job& job, const std::string& type, Drives drives,
           const std::vector<dravo::core::Attribute>& properties = {});
// getProperties itself for the named properties, so that its own status shows; the base's run
// turns every "GetProperties" into success.
Answer getProperties(dravo::interfaces::dravoi::Job& job, Drives drives, const std::vector<std::string>& names = {});

// One answered property as its XML form shows it; an empty description is none.
struct Found {
    std::string name, displayName, type, value, description;
    bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& found);
std::vector<Found> found(const dravo::core::xml::XmlObject& output);

// A drive of the maker on its own NVMe driver whose every command throws the payload's
// out-of-bounds status, as a short answer read past its end does.
class ThrowingDrive : public dravo::core::Device {
public:
    explicit ThrowingDrive(const std::string& serial);
    bool supportsCommandSet(const std::string& commandSetName) const override;
    dravo::core::CommandResult sendCommand(const dravo::core::Command& command,
                                           const dravo::core::Payload& payload) override;
    dravo::core::CommandResult sendCommand(const dravo::core::Command& command) override;
};

}  // namespace controljobs
