#pragma once

#include <cstdint>
#include <streambuf>

extern "C" {
int32_t mainPemlox(int32_t count, const char* const* arguments);
std::streambuf* redirectStdCoutStream(std::streambuf* buffer);
std::streambuf* redirectStdCinStream(std::streambuf* buffer);
std::streambuf* redirectStdCerrStream(std::streambuf* buffer);
}
