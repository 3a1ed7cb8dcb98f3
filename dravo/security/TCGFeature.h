#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dravo/security/Methods.h"
#include "dravo/security/TCGContext.h"

namespace dravo::core {
class Device;
}

namespace dravo::security {

class TCGInterface;

// The TCG library's entry for one drive: it reads the Level 0 Discovery, keeps one method family
// per security subsystem class the drive offers, and answers whether the drive speaks IEEE 1667
// and what its TCG security state is. Built, asked and dropped within one question.
class TCGFeature {
public:
    // The largest discovery read: the transfer and the buffer must agree, and no TPer needs more.
    static constexpr uint32_t kMaxLevel0DiscoveryBlocks = 128;

    explicit TCGFeature(core::Device* device);
    virtual ~TCGFeature();
    TCGFeature(const TCGFeature&) = delete;
    TCGFeature& operator=(const TCGFeature&) = delete;

    // True when the drive is ready for TCG methods.
    bool Initialize();
    // Ownership passes to the feature; an earlier family of the same type is dropped.
    void AddMethods(Methods* methods);
    bool IsIEEE1667Supported();
    // Reads only what the drive publishes; it never opens a session, so it cannot count a try
    // against any authority nor handle a PIN.
    std::string GetSecurityState();

    core::Device* device;
    std::shared_ptr<TCGContext> context;
    std::unique_ptr<TCGInterface> transport;
    std::map<int, std::unique_ptr<Methods>> methods;
    int32_t primaryMethodsType = 0;

private:
    // The supported security protocol list; false when it could not be read.
    bool readProtocolList(uint8_t (&list)[512]);
};

}  // namespace dravo::security
