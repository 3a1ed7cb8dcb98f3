// The images this module carries, in the order in which they lie back to back in its read-only
// data. The image generator writes them from this same table, so the names, sizes and header
// fields of the files and of the embedded copies cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lodmera/ImageSizes.h"

namespace lodmera {

struct CatalogueEntry {
    std::string_view name;
    uint32_t size;
    bool bootPackage;
    // Fields of the image header: the firmware revision the image installs (for the boot
    // package its own boot-loader revision) and the configuration variant ("" when common).
    std::string_view revision;
    std::string_view variant;
};

// The product line whose drives accept every image of this module.
inline constexpr std::string_view kImageFamily = "Saldrick";

inline constexpr std::array<CatalogueEntry, 5> kImageCatalogue{{
    {"ZKS3_QVL050b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE, false, "ZKS3", "B2UB_512"},
    {"ZKS3_QVL050b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE, false, "ZKS3", "B2UB_1024"},
    {"BRZKS1_QVL049b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE, false, "BRZKS1", "B2UB_512"},
    {"BRZKS1_QVL049b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE, false, "BRZKS1", "B2UB_1024"},
    {"2_QV_54K_2263_BootISPTotal_Package_signed", LODMERA_BOOT_PACKAGE_SIZE, true, "54K2263", ""},
}};

// Offset of entry `index` in the embedded store.
constexpr std::size_t catalogueOffset(std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index; ++i) offset += kImageCatalogue[i].size;
    return offset;
}

inline constexpr std::size_t kImageStoreSize = catalogueOffset(kImageCatalogue.size());
static_assert(kImageStoreSize == 4 * 1315840 + 23552);

}  // namespace lodmera
