// What a drive's TPer is: its security subsystem class, ComID, PINs, try limit and the Level 0
// features it lists, and the faults its answers carry. Parsed from the profile's "tcg" object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/sim/tcg/TokenStream.h"

namespace sim::tcg {

enum class Ssc { Opal1, Opal2, Enterprise, Pyrite1, Pyrite2 };

// One fault of the TPer's answers: for the method it names ("StartSession", "Get",
// "EndSession", "any"), after `after` such answers, for `times` of them (-1 all).
struct TperFault {
    std::string method = "any";
    uint32_t after = 0;
    int64_t times = -1;
    std::optional<uint8_t> status;      // the method status answered instead
    std::string answer;                 // a malformed answer, by name (see sim-drives.md)
    std::optional<int64_t> notReady;    // IF-RECVs answered "not ready" first; -1 for ever
    std::optional<uint32_t> outstanding;  // the first IF-RECV announces this OutstandingData...
    uint32_t length = 0;                  // ...and this Length
};

struct TperSettings {
    Ssc ssc = Ssc::Opal2;
    uint16_t baseComId = 0x07FE;
    std::string msid = "ORVIKMSID0000000";
    std::optional<std::string> sidPin;  // default: the MSID (a factory drive)
    uint32_t tryLimit = 5;              // 0: no limit
    bool persistence = false;           // tries survive a power cycle
    bool lockingEnabled = false;
    bool blockSid = true;
    bool ieee1667 = false;  // protocol EEh listed
    bool brivel = false;    // vendor feature CAFEh listed
    // The supported protocol list in place of 00h 01h 02h (EEh still follows with ieee1667).
    std::optional<std::vector<uint8_t>> protocols;
    // Whole descriptors (header and data) in place of the built list, for odd orders and
    // duplicates.
    std::optional<std::vector<Bytes>> descriptors;
    std::optional<uint32_t> level0Length;  // the header's length of parameter data, as stated
    std::vector<TperFault> faults;

    const std::string& sid() const { return sidPin ? *sidPin : msid; }
    static TperSettings fromJson(const nlohmann::json& j);
};

}  // namespace sim::tcg
