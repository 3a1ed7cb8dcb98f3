// The firmware module's side of the module interface: the one signature of its exports, the
// statuses they answer, and the internal operations behind them. The program loads the module
// and resolves the exports by name; it never includes this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Status.h"

// input/inputLength: the request bytes (not necessarily NUL-terminated); buffer: the caller's
// answer buffer; *size: its capacity on entry, the bytes the answer needs on return.
using FirmwareModuleFunction = uint32_t(const uint8_t* input, uint32_t inputLength, uint8_t* buffer,
                                        uint32_t* size);

// These three are the module's interface. An ELF module builds with hidden visibility and marks
// them visible; a PE module has no symbol visibility, its .def file lists the exports.
#ifdef _WIN32
#define LODMERA_EXPORT
#else
#define LODMERA_EXPORT __attribute__((visibility("default")))
#endif
extern "C" {
LODMERA_EXPORT FirmwareModuleFunction GetFirmwareConfigurationAttributes;
LODMERA_EXPORT FirmwareModuleFunction GetTargetFirmwareBinary;
LODMERA_EXPORT FirmwareModuleFunction GetTargetFirmwareMappingAttributes;
}

namespace lodmera {

// Category 0, code 37: the caller's buffer is smaller than the answer.
dravo::core::Status bufferTooSmall();

// The constant bytes of the image of exactly that name (case-sensitive) and its size in
// *imageSize; null, with *imageSize left as it was, for a name outside the catalogue.
const uint8_t* FindFirmwareImage(const std::string& name, uint32_t* imageSize);

// Hands dataSize bytes to the caller: 36 for a null size, 37 when *size is too small, 36 for
// a null buffer, else 0 with the bytes copied. Except for a null size, *size becomes dataSize.
uint32_t CopyToCallerBuffer(const uint8_t* data, uint32_t dataSize, uint8_t* buffer, uint32_t* size);

// Hands a text over with a terminating NUL: 37 when *size cannot hold it, 36 for a null
// buffer, else 0; *size becomes the text length plus one. size must not be null.
dravo::core::Status CopyXmlToCallerBuffer(const std::string& text, uint8_t* buffer, uint32_t* size);

}  // namespace lodmera
