#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/security/Methods.h"
#include "dravo/security/Token.h"

namespace dravo::security {

// The core TCG methods: the Level 0 Discovery read, StartSession and End of Session on the
// Session Manager, the Get of the C_PIN_MSID PIN, the MSID read that combines them, and two
// tests on the discovered features.
class Methods_TCG : public Methods {
public:
    Methods_TCG(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_TCG() override;

    // Into `buffer`, which holds level0DiscoveryBlocks x 512 bytes; 0 or the transport's failure.
    int Level0DiscoveryMethod(uint8_t* buffer);
    bool ReadRowColumns(Session& session);
    bool ReadMSID(Credential& credential);
    bool StartSession(Session& session, const core::AttributeCollection& arguments);
    bool EndSession(Session& session);
    bool IsLockingSPActivated();
    // 0 or 1; 255 without a Block SID Authentication descriptor.
    uint8_t GetSIDValueState();
};

// Starts a new packet in the context's work packet for the session: headers with the base
// ComID and the session numbers, and the Call of the method when both UIDs are given.
void BuildComPacket(const Methods& methods, Session& session, const uint8_t* invokingUid, const uint8_t* methodUid);

}  // namespace dravo::security
