// A library that someone left in the user's working directory under the name of a firmware
// module or of the adapter library. Loading it runs its constructor, which leaves a trace.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveTrace()
{
    const char* marker = std::getenv("VANTREL_TEST_PLANTED_MARKER");
    if (marker == nullptr || marker[0] == 0) return;
    if (std::FILE* file = std::fopen(marker, "a")) {
        std::fputs("planted library loaded\n", file);
        std::fclose(file);
    }
}

}  // namespace
