#include <array>
#include <cstddef>

#include "dravo/core/Logging.h"
#include "lodmera/FirmwareModule.h"
#include "lodmera/ImageCatalogue.h"

// The five images, back to back in catalogue order (ImageStore.S). In an ELF module the symbol
// is hidden, so the module reads them PC-relative and nothing outside the library can name
// them; a PE module reads its own data that way anyway and exports only what its .def lists.
#ifdef _WIN32
extern "C" const uint8_t lodmera_image_store[];
#else
extern "C" __attribute__((visibility("hidden"))) const uint8_t lodmera_image_store[];
#endif

namespace lodmera {

namespace {

// Lookup order: the boot package first, then the intermediate and the target images, larger
// variant before smaller.
constexpr std::array<std::size_t, 5> kLookupOrder{4, 3, 2, 1, 0};

}  // namespace

const uint8_t* FindFirmwareImage(const std::string& name, uint32_t* imageSize) {
    DRAVO_FUNCTION_TRACE();
    for (std::size_t index : kLookupOrder) {
        const CatalogueEntry& entry = kImageCatalogue[index];
        if (name == entry.name) {
            *imageSize = entry.size;
            return lodmera_image_store + catalogueOffset(index);
        }
    }
    return nullptr;
}

}  // namespace lodmera
