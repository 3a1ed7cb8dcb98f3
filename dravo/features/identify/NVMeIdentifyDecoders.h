#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"

namespace dravo::core::xml {
class XmlObject;
}

// One decoder per Identify data structure. Each takes the data as the drive returned it (4096
// bytes when the command went through; anything shorter renders as an empty root) and returns
// a tree the caller owns; none fails.
namespace dravo::features::identify::nvme {

namespace identifyNamespace {
// CNS 00h and 11h; fields of later NVMe revisions only where the device attributes report them.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data,
                                                  const core::AttributeCollection& deviceAttributes);
}  // namespace identifyNamespace

namespace namespaceList {
// CNS 02h and 10h: the identifiers as properties of an untitled root; the caller titles it.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);
}  // namespace namespaceList

namespace namespaceIdentification {
// CNS 03h.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);
std::string getTypeName(std::uint8_t type);
}  // namespace namespaceIdentification

namespace identifyController {
// CNS 01h, with the vendor area of the products that fill it.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data,
                                                  const core::AttributeCollection& deviceAttributes);
// Bytes 3072-4095, for the products whose device attributes name them; appended to root.
void appendVendorArea(core::xml::XmlObject& root, const core::Payload& data,
                      const core::AttributeCollection& deviceAttributes);
}  // namespace identifyController

namespace controllerList {
// CNS 12h and 13h: untitled; the caller titles it.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);
}  // namespace controllerList

namespace primaryControllerCapabilities {
// CNS 14h.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);
}  // namespace primaryControllerCapabilities

namespace secondaryControllerList {
// CNS 15h.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);
}  // namespace secondaryControllerList

namespace UUIDList {

// CNS 17h as the controller lays it out.
struct _NVME_UUID_LIST {
    struct Entry {
        std::uint8_t association;  // bits 1:0
        std::uint8_t reserved[15];
        std::uint8_t uuid[16];
    };
    std::uint8_t reserved[32];
    Entry entries[127];
};
static_assert(sizeof(_NVME_UUID_LIST::Entry) == 32);
static_assert(sizeof(_NVME_UUID_LIST) == 4096);
static_assert(offsetof(_NVME_UUID_LIST, entries) == 32);

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data);

}  // namespace UUIDList

}  // namespace dravo::features::identify::nvme
