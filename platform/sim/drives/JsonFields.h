// Field readers for the drive profile: numbers may be written as JSON numbers or as strings
// ("0x1F", "31"), since ids and masks read best in hex; bytes as hex text or {"file": name}.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/Wire.h"

namespace sim::drives {

// Recorded files are read whole, up to this size (a 64 KiB page as a commented hex dump fits
// many times over).
inline constexpr std::size_t kMaxRecordedFileBytes = 16u << 20;
std::string readRecordedFile(const std::filesystem::path& p);
// A regular file read whole, at most `maxBytes`; anything else (no such file, a device, a pipe,
// a larger file) is refused before a byte of it is read.
std::string readBoundedFile(const std::filesystem::path& p, std::size_t maxBytes);
class FileRefused : public std::invalid_argument {
public:
    enum Reason { None, Unreadable, NotRegular, TooLarge };
    FileRefused(const std::filesystem::path& p, Reason reason, std::size_t maxBytes);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};
// Recorded bytes written as text: plain hex, an sg3_utils `-H` hex dump (16 bytes a row at
// most), or an `hdparm --Istdout` word dump (256 words, each low byte first), known by its
// shape (rows of words of four hex digits) or by a comment line "# hdparm --Istdout". Rows of
// such words that are not 256 are refused: they cannot be told apart from plain hex written in
// pairs of bytes. Blank lines, lines starting with "#" and title lines (ending in ":" and not
// starting with hex digits) are skipped; a title that states a length ("Received 64 bytes of
// data:") must match the bytes read. Errors name the line ("line 3: ...").
Bytes parseRecordedText(std::string_view text);
// A recorded file: raw bytes when its name ends in ".bin", recorded text otherwise. Errors name
// the file.
Bytes readRecordedBytes(const std::filesystem::path& p);

// True for text a JSON string can hold (UTF-8): the JSON library's own rule, which refuses the
// other bytes when a document is written.
bool isJsonText(const std::string& text);

uint64_t parseUnsigned(const nlohmann::json& v, const std::string& what);
uint64_t jsonUnsigned(const nlohmann::json& j, const char* key, uint64_t fallback);
bool jsonBool(const nlohmann::json& j, const char* key, bool fallback);
std::string jsonString(const nlohmann::json& j, const char* key, const std::string& fallback = {});
// Hex text, or {"file": path} (raw bytes when the name ends in ".bin", hex text otherwise).
Bytes jsonBytes(const nlohmann::json& v, const std::filesystem::path& baseDir, const std::string& what);

}  // namespace sim::drives
