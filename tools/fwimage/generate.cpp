// Writes the firmware module's five images into a directory, one file per catalogue entry,
// named exactly as the module names the image. The bytes depend on nothing but the catalogue,
// so every build produces identical files and the embedded copies match the ones tests send.
//
// usage: fwimage_generate <output directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lodmera/ImageCatalogue.h"
#include "platform/host/ImageFormat.h"
#include "platform/host/ReplaceFile.h"

namespace {

// FNV-1a: a fixed, platform-independent seed from the image name.
uint64_t seedFromName(std::string_view name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// mt19937_64's sequence is fixed by the standard, unlike the distributions, so the raw
// output is mapped to bytes by hand. Every body byte is non-zero: a buffer that was zeroed or
// cut short can then never carry a valid CRC by accident of an all-zero tail.
std::vector<uint8_t> buildImage(const lodmera::CatalogueEntry& entry) {
    std::vector<uint8_t> image(entry.size);
    std::mt19937_64 engine(seedFromName(entry.name));
    for (std::size_t i = fwimage::kHeaderSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(1 + engine() % 255);
    fwimage::writeHeader(image.data(), image.size(),
                         entry.bootPackage ? fwimage::Kind::BootPackage : fwimage::Kind::Firmware,
                         lodmera::kImageFamily, entry.revision, entry.variant);
    return image;
}

// Written beside the target and renamed over it, so an interrupted build never leaves a
// truncated image that a later build would take as up to date. The build tree may be shared, so
// the temporary is never a name that someone could have planted ahead of the generator.
bool writeAtomically(const std::filesystem::path& target, const std::vector<uint8_t>& bytes) {
    try {
        host_files::replaceFile(target.string(), std::string(bytes.begin(), bytes.end()), target.string());
    } catch (const std::exception& error) {
        std::cerr << "fwimage_generate: " << error.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fwimage_generate <output directory>\n";
        return 2;
    }
    std::filesystem::path directory(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::cerr << "fwimage_generate: cannot create " << directory << ": " << error.message() << "\n";
        return 1;
    }
    for (const auto& entry : lodmera::kImageCatalogue) {
        if (!writeAtomically(directory / std::string(entry.name), buildImage(entry))) return 1;
    }
    return 0;
}
