#pragma once

#include <memory>
#include <string>

#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace pemlox::ssd {

// A yes/no question on standard error's log stream, answered on standard input.
class UpdatePrompt {
public:
    UpdatePrompt(std::string warning, std::string question);

    // No result for yes (an answer beginning with y or Y); "Cancelled" with code 0 otherwise,
    // end of input included.
    std::unique_ptr<cli::framework::ResultBase> ask() const;

    const std::string& getWarning() const { return warning; }

private:
    std::string warning;
    std::string question;
};

}  // namespace pemlox::ssd
