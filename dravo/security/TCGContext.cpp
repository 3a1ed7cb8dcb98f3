#include "dravo/security/TCGContext.h"

#include "platform/win/kernel.h"

namespace dravo::security {

TCGContext::TCGContext() { SetTokenHeap(GetProcessHeap()); }

PacketBuffer::PacketBuffer(uint32_t size)
    : buffer_(size), packet_(ExtendedComPacket::create(buffer_.data(), buffer_.size())) {}

int32_t SessionComId(TCGContext& context) {
    if (context.comId != -1) return context.comId;
    const core::Payload& descriptor = context.level0Discovery.sscDescriptor;
    if (descriptor.size() < 6) return -1;
    context.comId = (*descriptor.at(4) << 8) | *descriptor.at(5);
    return context.comId;
}

}  // namespace dravo::security
