// Arbitrary bytes as the drive text of GetTargetFirmwareMappingAttributes. Each input is sent
// with answer buffers of several capacities, each a heap block of exactly that size so that the
// sanitizer catches a write past it; every answer must keep the buffer protocol.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "lodmera/FirmwareModule.h"

namespace {

constexpr uint8_t kFill = 0xA5;
constexpr uint32_t kUntouchedSize = 0xDEADBEEF;

[[noreturn]] void fail(const char* what, uint32_t capacity) {
    std::fprintf(stderr, "mapping fuzzer: %s (capacity %u)\n", what, capacity);
    std::abort();
}

bool untouched(const uint8_t* buffer, uint32_t capacity) {
    for (uint32_t i = 0; i < capacity; ++i)
        if (buffer[i] != kFill) return false;
    return true;
}

// A successful answer is NUL-terminated text that reads back as the attribute list with the
// four properties the program reads.
void checkAnswer(const uint8_t* buffer, uint32_t size, uint32_t capacity) {
    if (size == 0 || size > capacity) fail("answer size outside the buffer", capacity);
    if (buffer[size - 1] != 0 || std::memchr(buffer, 0, size - 1) != nullptr) fail("answer is not one text", capacity);
    auto element = dravo::core::xml::convert::toXml(std::string(reinterpret_cast<const char*>(buffer), size - 1));
    auto* object = dynamic_cast<dravo::core::xml::XmlObject*>(element.get());
    if (object == nullptr || object->getAttribute("category") != "attributeList") fail("answer is no attribute list", capacity);
    auto attributes = dravo::core::xml::convert::toAttributeCollection(*object);
    for (const char* name : {"Source", "Destination", "Package", "Status"}) {
        if (!attributes->contains(std::string(name))) fail("answer lacks an output property", capacity);
    }
    if (attributes->size() != 4) fail("answer has extra properties", capacity);
}

// One call with a buffer of exactly `capacity` bytes; returns the status, checks the rules
// that hold whatever the need.
uint32_t callWith(const uint8_t* data, uint32_t length, uint32_t capacity, uint32_t* sizeOut,
                  std::vector<uint8_t>* answer) {
    // new[] of 0 bytes still gives a distinct pointer, which the module must not write through.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    std::memset(buffer.get(), kFill, capacity);
    uint32_t size = capacity;
    uint32_t result = GetTargetFirmwareMappingAttributes(data, length, buffer.get(), &size);
    if (result != 0 && result != 36 && result != 37) fail("unexpected status", capacity);
    if (result != 0 && !untouched(buffer.get(), capacity)) fail("buffer written on failure", capacity);
    if (result == 36 && size != capacity) fail("size written on 36", capacity);
    if (result == 37 && size <= capacity) fail("37 without a larger need", capacity);
    if (result == 0) {
        checkAnswer(buffer.get(), size, capacity);
        answer->assign(buffer.get(), buffer.get() + size);
    }
    *sizeOut = size;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // The program never passes a null input; an empty one still arrives as a valid pointer.
    const uint8_t empty = 0;
    const uint8_t* input = data != nullptr ? data : &empty;
    const auto length = static_cast<uint32_t>(size);

    std::vector<uint8_t> answer;
    uint32_t need = 0;
    uint32_t first = callWith(input, length, 0, &need, &answer);
    if (first == 0) fail("answer fits in no bytes", 0);
    if (first == 36) {
        // A request the module cannot read is refused whatever the buffer.
        uint32_t ignored = 0;
        if (callWith(input, length, 1024, &ignored, &answer) != 36) fail("36 depends on the buffer", 1024);
        return 0;
    }

    std::vector<uint8_t> reference;
    for (uint32_t capacity : {1u, need - 1, need, 1024u}) {
        uint32_t reported = kUntouchedSize;
        uint32_t result = callWith(input, length, capacity, &reported, &answer);
        if (reported != need) fail("need changed between calls", capacity);
        if ((result == 0) != (capacity >= need)) fail("status does not follow the capacity", capacity);
        if (result == 0) {
            // The answer depends on the input alone.
            if (!reference.empty() && answer != reference) fail("answers differ", capacity);
            reference = answer;
        }
    }
    return 0;
}
