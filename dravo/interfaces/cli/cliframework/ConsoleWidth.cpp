#include "dravo/interfaces/cli/cliframework/ConsoleWidth.h"

#include "platform/win/console.h"

namespace cli::framework {

int consoleWindowWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Redirected output has no screen buffer and the call fails; help is then only split at
    // its own line breaks, never cut to a guessed width.
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left;
}

}  // namespace cli::framework
