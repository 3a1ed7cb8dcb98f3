#pragma once

#include <cstdint>
#include <string>

#include "dravo/core/Status.h"
#include "dravo/security/SecurityInterface.h"

namespace dravo::security {

// The TCG security protocol and the Level 0 Discovery ComID.
inline constexpr uint8_t kTcgProtocol = 0x01;
inline constexpr uint16_t kLevel0ComId = 0x0001;

// The security transport: IF-SEND and IF-RECV as NVMe Security Send/Receive, ATA TRUSTED SEND
// and RECEIVE, or SCSI SECURITY PROTOCOL OUT and IN, whichever the drive's command sets call for.
class TCGInterface : public SecurityInterface {
public:
    // Polls of a response the drive keeps announcing as not ready, before the exchange fails.
    static constexpr uint32_t kMaxNotReadyPolls = 10000;

    using SecurityInterface::SecurityInterface;
    ~TCGInterface() override;

    bool TrustedCommand(Session& session) override;
    bool TrustedSendSession(Session& session) override;
    bool TrustedReceiveSession(Session& session, uint8_t* buffer, uint32_t bufferSize, uint32_t& received) override;

    // Protocol 1 with the ComID; returns the code of the command's status (0 success).
    int SecuritySend(const uint8_t* buffer, uint16_t comId, uint16_t blocks);
    // Returns the command's status code; `bytesReturned`, when given, is what the drive sent.
    int SecurityReceive(uint8_t* buffer, uint8_t protocol, uint16_t protocolSpecific, uint16_t blocks,
                        uint32_t* bytesReturned = nullptr);

    // The whole status of the last SecuritySend or SecurityReceive.
    const core::Status& LastCommandStatus() const { return lastStatus; }
    // What follows "OSError = " for that status: the system's text for a Windows error, the
    // status's own message for anything else.
    std::string LastErrorText() const;

private:
    core::Status lastStatus;
};

}  // namespace dravo::security
