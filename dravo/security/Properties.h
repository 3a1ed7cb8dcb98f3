#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace dravo::security {

// The communication properties of host and TPer. No Properties method is ever exchanged, so
// both tables hold the TCG Core minimums; only the maximum ComPacket size is read.
class Properties {
public:
    Properties();

    void SetDefaults();
    uint32_t GetMaxComPacketSize() const;

    std::map<std::string, uint32_t> hostProperties;
    std::map<std::string, uint32_t> tperProperties;
    bool initialized = false;
};

}  // namespace dravo::security
