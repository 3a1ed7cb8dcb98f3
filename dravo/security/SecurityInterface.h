#pragma once

#include <cstdint>
#include <memory>

#include "dravo/security/TCGContext.h"
#include "dravo/security/Token.h"

namespace dravo::core {
class Device;
}

namespace dravo::security {

// The TCG Storage interface's two primitives, IF-SEND and IF-RECV, for one drive, and one whole
// method exchange on top of them.
class SecurityInterface {
public:
    SecurityInterface(core::Device* device, std::shared_ptr<TCGContext> context, uint8_t padToFourBytes,
                      uint8_t sendDma, uint8_t receiveDma);
    virtual ~SecurityInterface();
    SecurityInterface(const SecurityInterface&) = delete;
    SecurityInterface& operator=(const SecurityInterface&) = delete;

    virtual bool TrustedCommand(Session& session) = 0;
    virtual bool TrustedSendSession(Session& session) = 0;
    // IF-RECV of the response into `buffer` of `bufferSize` bytes (at least 512); `received`
    // is how far the drive's data reaches into it.
    virtual bool TrustedReceiveSession(Session& session, uint8_t* buffer, uint32_t bufferSize,
                                       uint32_t& received) = 0;
    virtual void CopyTransportFlags(const SecurityInterface& other);

    core::Device* device;
    std::shared_ptr<TCGContext> context;
    uint8_t padToFourBytes;
    uint8_t sendDma;
    uint8_t receiveDma;
};

}  // namespace dravo::security
