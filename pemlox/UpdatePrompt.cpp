#include "pemlox/UpdatePrompt.h"

#include <iostream>
#include <limits>

#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

namespace pemlox::ssd {

UpdatePrompt::UpdatePrompt(std::string warning, std::string question)
    : warning(std::move(warning)), question(std::move(question))
{
}

std::unique_ptr<cli::framework::ResultBase> UpdatePrompt::ask() const
{
    std::clog << warning << std::endl;
    // The answer is typed on the question's line; the log stream is buffered, so it is
    // flushed before the program waits.
    std::clog << question << " (Y|N): " << std::flush;
    char answer = 'n';
    if (std::cin.get(answer) && answer != '\n') {
        // An answer that was just Enter has ended its line already; discarding up to another
        // line end would wait for a line nobody is asked for.
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (answer == 'y' || answer == 'Y') {
        return nullptr;
    }
    return std::make_unique<cli::framework::SimpleResult>("Cancelled");
}

}  // namespace pemlox::ssd
