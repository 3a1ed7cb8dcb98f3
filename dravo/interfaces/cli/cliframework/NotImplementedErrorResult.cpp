/*
 * Builds the error for a command spec that a feature does not support, with a formatted message
 * and code 3.
 */
#include <utility>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

// The base is initialized before the members, so the message reads the name before it is moved
// away.
NotImplementedErrorResult::NotImplementedErrorResult(int32_t specId, std::string name)
    : ErrorResult(3,
                  formatString("CommandSpecId %d of Feature %s is not supported in the current context.",
                               static_cast<int>(specId), name.c_str()),
                  std::string()),
      commandSpecId(specId),
      featureName(std::move(name)) {
    CLI_LOG_SCOPE("cli::framework::NotImplementedErrorResult::NotImplementedErrorResult");
}

}  // namespace cli::framework
