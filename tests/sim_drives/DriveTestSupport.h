// Helpers shared by the drive engine tests: firmware images built with the image format the
// generator uses, and running the independent decoders (hdparm, sg3_utils) on answered bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/host/ImageFormat.h"
#include "platform/sim/drives/DriveProfile.h"

namespace sim::drives::test {

inline std::vector<uint8_t> makeImage(const std::string& family, const std::string& revision, std::size_t size = 3000,
                                      fwimage::Kind kind = fwimage::Kind::Firmware) {
    std::vector<uint8_t> img(size);
    for (std::size_t i = fwimage::kHeaderSize; i < size; ++i) img[i] = static_cast<uint8_t>(i * 7 + 3);
    fwimage::writeHeader(img.data(), img.size(), kind, family, revision, "B2UB_512");
    return img;
}

inline bool toolAvailable(const std::string& tool) {
    std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a shell command and returns its standard output.
inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

inline std::filesystem::path tempDir() {
    return std::filesystem::temp_directory_path() / ("sim_drives_" + std::to_string(::getpid()));
}

// Removes the scratch files of the decoder runs when the test program ends.
inline struct TempDirCleanup {
    ~TempDirCleanup() {
        std::error_code ec;
        std::filesystem::remove_all(tempDir(), ec);
    }
} tempDirCleanup;

inline std::filesystem::path writeTemp(const std::string& name, const std::string& content) {
    auto dir = tempDir();
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Bytes as the hex text that sg3_utils' --inhex reads (16 bytes a line).
inline std::string hexLines(const std::vector<uint8_t>& b) {
    std::string s;
    char tmp[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(tmp, sizeof tmp, "%02x", b[i]);
        s += tmp;
        s += (i % 16 == 15) ? '\n' : ' ';
    }
    return s + '\n';
}

// Bytes as an sg3_utils -H dump under a title: address, 16 bytes with a wider gap after eight,
// the printable column.
inline std::string sg3Dump(const std::vector<uint8_t>& b, const std::string& title = "Identify controller:") {
    std::string out = title + "\n";
    char cell[32];
    for (std::size_t row = 0; row < b.size(); row += 16) {
        std::snprintf(cell, sizeof cell, " %02x     ", static_cast<unsigned>(row));
        out += cell;
        std::string printable;
        for (std::size_t i = row; i < row + 16 && i < b.size(); ++i) {
            std::snprintf(cell, sizeof cell, "%02x %s", b[i], i - row == 7 ? " " : "");
            out += cell;
            printable += b[i] >= 0x20 && b[i] < 0x7F ? static_cast<char>(b[i]) : '.';
        }
        out += "   " + printable + "\n";
    }
    return out;
}

// IDENTIFY data as hdparm --Istdout prints it and --Istdin reads it: the 256 words as hex text,
// 8 a line; missing bytes read as zero.
inline std::string hdparmWords(const std::vector<uint8_t>& id) {
    std::string words;
    char w[8];
    for (std::size_t i = 0; i < 256; ++i) {
        unsigned lo = 2 * i < id.size() ? id[2 * i] : 0;
        unsigned hi = 2 * i + 1 < id.size() ? id[2 * i + 1] : 0;
        std::snprintf(w, sizeof w, "%04x", lo | (hi << 8));
        words += w;
        words += (i % 8 == 7) ? '\n' : ' ';
    }
    return words;
}

inline std::string hdparmIdentify(const std::vector<uint8_t>& id) {
    auto file = writeTemp("hdparm_identify.txt", hdparmWords(id));
    return run("hdparm --Istdin < " + file.string() + " 2>&1");
}

// Bytes decoded by an sg3_utils tool (sg_inq, sg_vpd, sg_decode_sense) from --inhex text;
// `args` are the tool's other options.
inline std::string sg3Decode(const std::string& tool, const std::vector<uint8_t>& bytes, const std::string& args = "") {
    auto file = writeTemp(tool + "_inhex.hex", hexLines(bytes));
    return run(tool + " " + args + (args.empty() ? "" : " ") + "--inhex=" + file.string() + " 2>&1");
}

inline DriveProfile profileFrom(const char* json) { return DriveProfile::fromJson(nlohmann::json::parse(json)); }

}  // namespace sim::drives::test
