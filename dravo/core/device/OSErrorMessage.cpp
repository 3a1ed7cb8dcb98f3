/*
 * Asks Windows for an error code's text and copies it without its line breaks.
 */
#include "dravo/core/device/OSErrorMessage.h"

#include <array>

#include "platform/win/kernel.h"

namespace dravo::core {

namespace {

constexpr DWORD ENGLISH_US = 1033;

}  // namespace

std::string getOSErrorMessage(std::uint32_t errorCode)
{
    std::array<char, 1024> buffer{};
    // Without FORMAT_MESSAGE_IGNORE_INSERTS, placeholders such as %1 would be looked up in the
    // argument list, which is null here.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
                                  ENGLISH_US, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    // FormatMessageA returns 0 on failure, which leaves the text empty.
    std::string text(buffer.data(), length < buffer.size() ? length : 0);
    std::string oneLine;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            oneLine += c;
        }
    }
    return oneLine;
}

}  // namespace dravo::core
