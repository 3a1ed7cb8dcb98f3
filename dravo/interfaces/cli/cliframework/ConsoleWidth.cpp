#include "dravo/interfaces/cli/cliframework/ConsoleWidth.h"

namespace cli::framework {

namespace {
std::optional<int>& widthOverride() {
    static std::optional<int> width;
    return width;
}
}  // namespace

int consoleWindowWidth() {
    if (widthOverride()) {
        return *widthOverride();
    }
    return 0;
}

void setConsoleWindowWidthForTesting(std::optional<int> width) {
    widthOverride() = width;
}

}  // namespace cli::framework
