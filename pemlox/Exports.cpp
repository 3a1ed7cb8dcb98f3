#include <iostream>

#include "pemlox/Exports.h"
#include "pemlox/Main.h"

// The entry points of a host that loads the program file: one run with the plain behaviour,
// and the swaps of the standard streams' buffers with which it captures output or feeds input.
extern "C" {

int32_t mainPemlox(int32_t count, const char* const* arguments)
{
    pemlox::BaseMain main;
    return main.run(count, arguments);
}

std::streambuf* redirectStdCoutStream(std::streambuf* buffer) { return std::cout.rdbuf(buffer); }

std::streambuf* redirectStdCinStream(std::streambuf* buffer) { return std::cin.rdbuf(buffer); }

std::streambuf* redirectStdCerrStream(std::streambuf* buffer) { return std::cerr.rdbuf(buffer); }
}
