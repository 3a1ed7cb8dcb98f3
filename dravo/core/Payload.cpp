#include "dravo/core/Payload.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include <boost/core/demangle.hpp>
#include <boost/format.hpp>

#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Status.h"
#include "dravo/core/TestSeams.h"

namespace dravo::core {

namespace {
constexpr std::size_t bufferAlignment = 4096;
std::atomic<bool> failAllocations{false};
std::atomic<testing::ReleaseObserver> releaseObserver{nullptr};
}  // namespace

void* createBuffer(uint32_t size) {
    // One byte at least, so that an empty buffer still has an address of its own and a null
    // always means a failed allocation.
    std::size_t bytes = size == 0 ? 1 : size;
    void* data = failAllocations.load()
                     ? nullptr
                     : ::operator new(bytes, std::align_val_t{bufferAlignment}, std::nothrow);
    if (data == nullptr) {
        DRAVO_LOG(fatal) << "Unable to allocate data with a size of " << size << " and alignment of "
                         << bufferAlignment;
        return nullptr;
    }
    std::memset(data, 0, bytes);
    return data;
}

Payload::BufferImplementation::BufferImplementation(uint32_t bufferSize)
    : data(createBuffer(bufferSize)), size(data != nullptr ? bufferSize : 0) {}

Payload::BufferImplementation::~BufferImplementation() {
    if (data == nullptr) {
        return;
    }
    // Buffers hold drive data and firmware images; wipe them in a way the optimiser cannot drop
    // as a dead store before the memory goes back to the heap: the empty assembly statement
    // claims to read the memory behind the pointer, so the stores must happen.
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
    if (auto observer = releaseObserver.load()) {
        observer(static_cast<const uint8_t*>(data), size);
    }
    ::operator delete(data, std::align_val_t{bufferAlignment});
}

Payload::Payload() : buffer_(std::make_shared<BufferImplementation>()) {}

Payload::Payload(uint32_t size) : buffer_(std::make_shared<BufferImplementation>(size)) {}

Payload::Payload(const void* source, uint32_t size) : Payload(size) {
    memory::memCopy(buffer_->data, buffer_->size, source, size);
}

void Payload::append(const void* source, uint32_t count) {
    uint64_t total = uint64_t{buffer_->size} + count;
    if (total > std::numeric_limits<uint32_t>::max()) {
        DRAVO_LOG(fatal) << "Unable to append " << count << " bytes to a payload of " << buffer_->size
                         << " bytes: the size would pass " << std::numeric_limits<uint32_t>::max();
        return;
    }
    auto grown = std::make_shared<BufferImplementation>(static_cast<uint32_t>(total));
    if (grown->data != nullptr) {
        memory::memCopy(grown->data, grown->size, buffer_->data, buffer_->size);
        memory::memCopy(static_cast<uint8_t*>(grown->data) + buffer_->size, count, source, count);
    }
    buffer_ = std::move(grown);
}

uint8_t* Payload::at(uint32_t index) const {
    if (index >= buffer_->size) {
        throw statuses::outOfBounds();
    }
    return data() + index;
}

uint8_t* Payload::safeCast(uint32_t offset, std::size_t structureSize, const std::type_info& type) const {
    if (uint64_t{offset} + structureSize > buffer_->size) {
        std::string message =
            (boost::format("Cast (with offsets) with payload data out of range!\nPayload size: %1%\nStructure "
                           "Name: %2%\nStructure Size: %3%\nOffset: %4%") %
             buffer_->size % boost::core::demangle(type.name()) % structureSize % offset)
                .str();
        DRAVO_LOG(fatal) << message;
        throw std::out_of_range(message);
    }
    return data() + offset;
}

namespace testing {
void setAllocationFailure(bool fail) { failAllocations.store(fail); }
void setReleaseObserver(ReleaseObserver observer) { releaseObserver.store(observer); }
}  // namespace testing

}  // namespace dravo::core
