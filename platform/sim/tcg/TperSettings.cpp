#include "platform/sim/tcg/TperSettings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/Wire.h"

namespace sim::tcg {

namespace {

using nlohmann::json;

Ssc sscFromName(const std::string& name) {
    if (name == "opal1") return Ssc::Opal1;
    if (name == "opal2") return Ssc::Opal2;
    if (name == "enterprise") return Ssc::Enterprise;
    if (name == "pyrite1") return Ssc::Pyrite1;
    if (name == "pyrite2") return Ssc::Pyrite2;
    throw std::invalid_argument("tcg.ssc: opal1, opal2, enterprise, pyrite1 or pyrite2");
}

TperFault faultFromJson(const json& j) {
    TperFault f;
    f.method = j.value("method", f.method);
    f.after = j.value("after", f.after);
    f.times = j.value("times", f.times);
    if (j.contains("status")) f.status = j["status"].get<uint8_t>();
    f.answer = j.value("answer", std::string());
    if (j.contains("notReady")) f.notReady = j["notReady"].get<int64_t>();
    if (j.contains("outstanding")) f.outstanding = j["outstanding"].get<uint32_t>();
    f.length = j.value("length", f.length);
    return f;
}

}  // namespace

TperSettings TperSettings::fromJson(const json& j) {
    TperSettings s;
    if (!j.is_object()) return s;
    if (j.contains("ssc")) s.ssc = sscFromName(j["ssc"].get<std::string>());
    s.baseComId = j.value("baseComId", s.baseComId);
    s.msid = j.value("msid", s.msid);
    if (j.contains("sidPin")) s.sidPin = j["sidPin"].get<std::string>();
    s.tryLimit = j.value("tryLimit", s.tryLimit);
    s.persistence = j.value("persistence", s.persistence);
    s.lockingEnabled = j.value("lockingEnabled", s.lockingEnabled);
    s.blockSid = j.value("blockSid", s.blockSid);
    s.ieee1667 = j.value("ieee1667", s.ieee1667);
    s.brivel = j.value("brivel", s.brivel);
    if (j.contains("protocols")) s.protocols = j["protocols"].get<std::vector<uint8_t>>();
    if (j.contains("descriptors")) {
        s.descriptors.emplace();
        for (const auto& d : j["descriptors"]) s.descriptors->push_back(drives::parseHex(d.get<std::string>()));
    }
    if (j.contains("level0Length")) s.level0Length = j["level0Length"].get<uint32_t>();
    if (j.contains("faults"))
        for (const auto& f : j["faults"]) s.faults.push_back(faultFromJson(f));
    return s;
}

}  // namespace sim::tcg
