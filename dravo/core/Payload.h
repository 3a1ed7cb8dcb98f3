#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace dravo::core {

// n zero bytes aligned to 4096 (the alignment that every Windows transport accepts for direct
// transfers), or null after a fatal report when the allocation fails.
void* createBuffer(uint32_t size);

// A byte buffer shared by its copies: drive data in and out, attribute values, firmware images.
// Copies are cheap (one shared record); bytes are copied only by the byte constructor and append.
class Payload {
public:
    struct BufferImplementation {
        BufferImplementation() = default;
        explicit BufferImplementation(uint32_t size);
        ~BufferImplementation();
        BufferImplementation(const BufferImplementation&) = delete;
        BufferImplementation& operator=(const BufferImplementation&) = delete;

        void* data = nullptr;
        uint32_t size = 0;
    };

    Payload();
    explicit Payload(uint32_t size);
    // size bytes from source; a null source leaves them zero.
    Payload(const void* source, uint32_t size);
    Payload(const Payload& other) = default;
    Payload& operator=(const Payload& other) = default;

    // Moves this payload alone to a new buffer holding its bytes followed by the given ones;
    // payloads that shared the old buffer keep it unchanged.
    void append(const void* source, uint32_t size);

    uint8_t* data() const { return static_cast<uint8_t*>(buffer_->data); }
    uint32_t size() const { return buffer_->size; }

    // Byte i; throws statuses::outOfBounds() (a Status) past the end.
    uint8_t* at(uint32_t index) const;

    // The bytes at offset viewed as *T; past the end a fatal record and std::out_of_range.
    template <typename T>
    T safeCast(uint32_t offset = 0) const {
        static_assert(std::is_pointer_v<T>, "safeCast views the payload through a pointer type");
        using Structure = std::remove_cv_t<std::remove_pointer_t<T>>;
        return reinterpret_cast<T>(safeCast(offset, sizeof(Structure), typeid(T)));
    }

private:
    uint8_t* safeCast(uint32_t offset, std::size_t structureSize, const std::type_info& type) const;

    std::shared_ptr<BufferImplementation> buffer_;
};

}  // namespace dravo::core
