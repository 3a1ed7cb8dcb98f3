#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/FeatureBase.h"

namespace cli::version {

// `version`: the tool's name, version and description, and on request its licence.
class VersionFeature : public framework::FeatureBase {
public:
    VersionFeature();

    std::unique_ptr<framework::ResultBase> run(const framework::CommandSpec& spec,
                                               const framework::ParsedCommand& parsedCommand) override;
    void getPaths(std::vector<framework::CommandSpec>& paths) override;

    static std::unique_ptr<framework::ResultBase> buildVersionResult(const framework::ParsedCommand& parsedCommand);

    std::string name;
};

// The texts of the version result.
extern const char* const toolName;
extern const char* const toolVersion;
extern const char* const toolDescription;
extern const char* const licenseText;

}  // namespace cli::version
