// Field readers for the drive profile: numbers may be written as JSON numbers or as strings
// ("0x1F", "31"), since ids and masks read best in hex; bytes as hex text or {"file": name}.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/Wire.h"

namespace sim::drives {

// Recorded files are read whole, up to this size (a 64 KiB page as a commented hex dump fits
// many times over).
inline constexpr std::size_t kMaxRecordedFileBytes = 16u << 20;
std::string readRecordedFile(const std::filesystem::path& p);
// Recorded bytes written as text: plain hex, an `hdparm --Istdout` word dump or an sg3_utils
// `-H` hex dump.
Bytes parseRecordedText(std::string_view text);

uint64_t parseUnsigned(const nlohmann::json& v, const std::string& what);
uint64_t jsonUnsigned(const nlohmann::json& j, const char* key, uint64_t fallback);
bool jsonBool(const nlohmann::json& j, const char* key, bool fallback);
std::string jsonString(const nlohmann::json& j, const char* key, const std::string& fallback = {});
// Hex text, or {"file": path} (raw bytes when the name ends in ".bin", hex text otherwise).
Bytes jsonBytes(const nlohmann::json& v, const std::filesystem::path& baseDir, const std::string& what);

}  // namespace sim::drives
