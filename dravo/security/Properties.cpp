#include "dravo/security/Properties.h"

#include <algorithm>

#include "dravo/core/Logging.h"

namespace dravo::security {

namespace {

constexpr uint32_t kUnsetMaxComPacketSize = 65536;

}  // namespace

Properties::Properties() {
    DRAVO_LOG(debug) << "Creating Properties Object.";
    SetDefaults();
    initialized = false;
}

void Properties::SetDefaults() {
    static const std::map<std::string, uint32_t> minimums = {
        {"MaxSubpackets", 1},     {"MaxPacketSize", 2028},          {"MaxPackets", 1},
        {"MaxComPacketSize", 2048}, {"MaxResponseComPacketSize", 2048}, {"MaxIndTokenSize", 1992},
        {"MaxMethods", 1},        {"ContinuedTokens", 0},           {"SequenceNumbers", 0},
        {"AckNak", 0},            {"Asynchronous", 0}};
    hostProperties = minimums;
    tperProperties = minimums;
    initialized = true;
}

uint32_t Properties::GetMaxComPacketSize() const {
    if (!initialized) return kUnsetMaxComPacketSize;
    auto valueOf = [](const std::map<std::string, uint32_t>& table) {
        auto it = table.find("MaxComPacketSize");
        return it == table.end() ? 0u : it->second;
    };
    const uint32_t size = std::min(valueOf(tperProperties), valueOf(hostProperties));
    if (size == 0) {
        DRAVO_LOG(debug) << "Size was 0, setting to a default size.";
        return kUnsetMaxComPacketSize;
    }
    return size;
}

}  // namespace dravo::security
