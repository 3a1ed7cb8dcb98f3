#pragma once

// Text helpers of the toolkit. Texts are 8-bit strings; case-insensitive comparison folds the
// ASCII letters only, whatever the locale, because drive model and serial numbers are ASCII and
// must compare the same on every system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dravo/core/Payload.h"

namespace dravo::core::strings {

bool contains(std::string_view text, std::string_view part, bool ignoreCase = false);
bool equals(std::string_view a, std::string_view b, bool ignoreCase = false);
bool startsWith(std::string_view text, std::string_view prefix, bool ignoreCase = false);
bool endsWith(std::string_view text, std::string_view suffix, bool ignoreCase = false);
// A match of the whole text (Perl syntax); a bad pattern or a matching error gives false.
bool matchesRegex(std::string text, std::string pattern);
// Hexadecimal digits after an optional "0x"/"0X"; "" and a bare prefix count as hexadecimal.
bool isHex(std::string text);
// Decimal digits only, at least one.
bool isNumber(std::string text);
// An optional '-', decimal digits and at most one '.'.
bool isDecimalNumber(std::string text);

std::string toString(uint8_t value);
std::string toString(uint16_t value);
std::string toString(uint32_t value);
std::string toString(uint64_t value);
std::string toString(int32_t value);
std::string toString(int64_t value);
// Fixed point with precision digits, left-padded with '0' to width characters.
std::string toString(double value, int width, int precision);

// Upper-case digits, no prefix, zero-padded to width. Signed values widen with their sign first.
std::string toHex(uint8_t value, int width);
std::string toHex(uint16_t value, int width);
std::string toHex(uint32_t value, int width);
std::string toHex(int32_t value, int width);
std::string toHex(uint64_t value, int width);
std::string toHex(int64_t value, int width);

std::string bytesToHex(const void* data, uint32_t count);
std::string bytesToHex(const Payload& payload);
// "0x" and the bytes (most significant first when reverse is set); more than 8 zero bytes give "0x0".
std::string toHexValue(const void* data, uint32_t length, bool reverse);
// "500.11 GB": MB, GB, TB or PB in steps of 1000 (decimalUnits) or 1024.
std::string formatCapacity(uint64_t bytes, bool decimalUnits, bool wholeNumber);
std::string boolToString(bool value);

// For uint8_t, uint16_t, uint32_t and uint64_t: a bad text gives all ones and an error record.
template <typename T>
T hexToInt(std::string text);
// For uint16_t, int64_t and uint64_t: decimal digits are decimal, other hexadecimal text is
// hexadecimal, anything else is read as a decimal number from its start (0 when there is none).
template <typename T>
T toInt(std::string text);
double toDouble(std::string text);
// Two hexadecimal characters a byte; an odd count gives an empty payload.
Payload hexToPayload(std::string text, std::string separator = "");

// Replaces every occurrence left to right; replaced text is not searched again.
void replaceAll(std::string& text, std::string from, std::string to);
// Cuts at every character of delimiters, keeping empty pieces.
std::vector<std::string> split(std::string text, std::string delimiters);
// Drops characters outside 32..126, then blanks at both ends.
std::string makePrintable(std::string text);
// The wide text of the Windows interfaces: UTF-16 code units, which Windows' wchar_t holds;
// elsewhere wchar_t is 32 bits, so char16_t holds them.
#ifdef _WIN32
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif
using WideString = std::basic_string<WideChar>;
static_assert(sizeof(WideChar) == 2);

// The low 8 bits of every 16-bit character.
std::string narrow(WideString wideText);
// The text of a fixed-size field, ending at its first NUL.
std::string fromBuffer(const void* data, uint32_t length);
// 1234567 -> 1,234,567 with separator ',' and groupSize 3.
std::string groupDigits(std::string text, char separator, int groupSize);
// "0000: 41 42 ...  ABC..." lines of bytesPerLine bytes.
std::string hexDump(const void* data, uint32_t count, uint32_t bytesPerLine);
// Swaps the bytes of every 16-bit word (ATA strings keep the first character in the high byte)
// and blanks bytes outside 0x21..0x7A. The buffer must hold length rounded up to even.
void swapAtaString(void* buffer, uint32_t length);

// True when the driver version threshold is the same as or newer than version, field by field.
bool isVersionSameOrNewer(std::string version);

extern template uint8_t hexToInt<uint8_t>(std::string);
extern template uint16_t hexToInt<uint16_t>(std::string);
extern template uint32_t hexToInt<uint32_t>(std::string);
extern template uint64_t hexToInt<uint64_t>(std::string);
extern template uint16_t toInt<uint16_t>(std::string);
extern template int64_t toInt<int64_t>(std::string);
extern template uint64_t toInt<uint64_t>(std::string);

}  // namespace dravo::core::strings
