// The NVMe data structures whose fields a profile sets by their standard names: Identify
// Controller (bytes 0-1023), a power state descriptor, Primary Controller Capabilities and a
// Secondary Controller entry. Offsets and widths are the base specification's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/sim/drives/Wire.h"

namespace sim::drives {

struct NamedField {
    const char* name;
    uint16_t offset;
    uint16_t length;     // bytes the field occupies
    uint8_t shift = 0;   // a bit field: its lowest bit within those bytes ...
    uint8_t bits = 0;    // ... and its width; 0 for a whole-byte field
    bool text = false;   // ASCII, space padded
};

std::span<const NamedField> identifyControllerFields();
std::span<const NamedField> powerStateFields();
std::span<const NamedField> primaryControllerFields();
std::span<const NamedField> secondaryControllerFields();

const NamedField* findNamedField(std::span<const NamedField> fields, const std::string& name);
// The largest number a field holds (a 16-byte field: its low 64 bits).
uint64_t namedFieldMax(const NamedField& field);
// Writes every member of `values` (name: number, or text for a text field) at base + offset.
// Throws std::invalid_argument for an unknown name or a value that does not fit.
void putNamedFields(Bytes& out, std::size_t base, const nlohmann::json& values, std::span<const NamedField> fields,
                    const std::string& what);

}  // namespace sim::drives
