#include "pemlox/VersionFeature.h"

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/ObjectListResult.h"
#include "dravo/interfaces/cli/cliframework/PropertyListResult.h"

namespace cli::version {

const char* const toolName = "Quarnell(R) Firmware Updater";
const char* const toolVersion = "1.1 Build 1";
const char* const toolDescription = "Interact and configure Quarnell SSDs.";
const char* const licenseText =
    "ORVIK END-USER LICENSE\n"
    "This program is licensed, not sold, for updating the firmware of ORVIK solid-state drives.\n"
    "You may run and copy it for that purpose. It comes without warranty of any kind; ORVIK is not\n"
    "liable for any loss of data or damage arising from its use.";

VersionFeature::VersionFeature() : name("Version") {}

void VersionFeature::getPaths(std::vector<framework::CommandSpec>& paths)
{
    framework::CommandSpec spec(0, "Version", "version",
                                "Show tool version information. Use '-all' or '-display license' to display the tool's "
                                "End-User License agreement.");
    spec.addOption(framework::allOption);
    spec.addOption(framework::displayOption);
    paths.push_back(spec);
}

std::unique_ptr<framework::ResultBase> VersionFeature::run(const framework::CommandSpec& spec,
                                                           const framework::ParsedCommand& parsedCommand)
{
    CLI_LOG_SCOPE("cli::version::VersionFeature::run");
    if (spec.id != 0) {
        return std::make_unique<framework::NotImplementedErrorResult>(spec.id, name);
    }
    return buildVersionResult(parsedCommand);
}

std::unique_ptr<framework::ResultBase> VersionFeature::buildVersionResult(const framework::ParsedCommand& parsedCommand)
{
    framework::PropertyListResult properties;
    properties.insert("Name", toolName);
    properties.insert("Version", toolVersion);
    properties.insert("Description", toolDescription);
    if (parsedCommand.options.count("-all") != 0) {
        properties.insert("License", licenseText);
    } else if (const auto display = parsedCommand.options.find("-display"); display != parsedCommand.options.end()) {
        if (framework::toLower(display->second) == "license") {
            properties = framework::PropertyListResult();
            properties.insert("License", licenseText);
        }
    }
    auto result = std::make_unique<framework::ObjectListResult>();
    result->insert("Version Information", properties);
    return result;
}

}  // namespace cli::version
