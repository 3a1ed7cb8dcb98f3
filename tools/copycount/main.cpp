// The program as `vantrel` runs it, in a process that afterwards reports on standard error how
// many bytes the toolkit's checked copy moved during the run. The benchmark sets that beside
// the bytes the drives received, to see how often an image is copied on its way to the driver.
#include <cstdio>

#include "dravo/core/Memory.h"
#include "pemlox/Main.h"

int main(int argc, char** argv)
{
    const unsigned long long before = dravo::core::memory::copiedBytes();
    pemlox::ZkMain program;
    const int code = program.run(argc, argv);
    std::fprintf(stderr, "\ncopied bytes: %llu\n", dravo::core::memory::copiedBytes() - before);
    return code;
}
