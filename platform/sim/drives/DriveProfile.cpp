/*
 * Reads a drive's JSON description into a DriveProfile, and turns the part that changes at run
 * time, DriveState, into JSON and back. DriveProfile::fromJson validates the document, then passes
 * its sections to one parser each; these mostly use the value already in the target struct as the
 * default, so an absent key leaves it alone. Steps that depend on several sections, such as the
 * default namespace and the TCG settings, run after them. Schema and JSON type errors are turned
 * into std::invalid_argument, the type the parsers throw themselves. The keys written by
 * DriveState::toJson must stay in step with those read by DriveState::fromJson.
 */
#include "platform/sim/drives/DriveProfile.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/JsonFields.h"
#include "platform/sim/drives/NvmeNamedFields.h"
#include "platform/sim/Sim.h"
#include "platform/sim/drives/ProfileSchema.h"

namespace sim::drives {

using nlohmann::json;

namespace {

// The lambda takes unsigned char because std::tolower has undefined behaviour for negative values,
// which a plain char holding a non-ASCII byte can have.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "0x30" or "0x30:1" (address and page, or page and subpage).
uint32_t pairKey(const std::string& key, const std::string& what) {
    // The first number lands in bits 16 to 23 and the second in bits 0 to 15, so "0x30:1" gives
    // 0x00300001. Without a colon the second number is 0, and "0x30" gives 0x00300000.
    auto colon = key.find(':');
    uint64_t a = parseUnsigned(json(key.substr(0, colon)), what);
    uint64_t b = colon == std::string::npos ? 0 : parseUnsigned(json(key.substr(colon + 1)), what);
    // Checked on the 64-bit values before they are packed; a larger second number would otherwise
    // spill into the bits of the first and select another entry.
    if (a > 0xFF || b > 0xFFFF) throw std::invalid_argument(what + ": key out of range: " + key);
    return static_cast<uint32_t>((a << 16) | b);
}

// For structures of a fixed size: data that is too short or too long is refused, not padded or
// cut.
Bytes fixedBytes(const json& v, const std::filesystem::path& base, const std::string& what, std::size_t size) {
    Bytes b = jsonBytes(v, base, what);
    if (b.size() != size) throw std::invalid_argument(what + ": expected " + std::to_string(size) + " bytes");
    return b;
}

// These spellings are also the ones stored in the saved state, so changing one makes state that
// was written earlier unreadable. The return after the switch covers a value outside the
// enumeration.
const char* resetName(ResetKind k) {
    switch (k) {
        case ResetKind::Controller: return "controller";
        case ResetKind::Conventional: return "conventional";
        case ResetKind::NvmSubsystem: return "nvmSubsystem";
        case ResetKind::PowerCycle: return "powerCycle";
    }
    return "controller";
}

// Compares against resetName instead of keeping a second table, so the two directions cannot drift
// apart. A new reset kind has to be added to this list as well as to resetName. The match is
// case-sensitive, unlike that of protocolFromName.
ResetKind resetFromName(const std::string& s) {
    for (ResetKind k : {ResetKind::Controller, ResetKind::Conventional, ResetKind::NvmSubsystem, ResetKind::PowerCycle})
        if (s == resetName(k)) return k;
    throw std::invalid_argument("unknown reset kind \"" + s + "\"");
}

// Two digits from the low 8 bits, with a leading zero: 2 becomes "0x02". Higher bits are dropped,
// so the caller passes a value that fits in a byte.
std::string hexKey(unsigned v) {
    static const char* d = "0123456789ABCDEF";
    return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}

// The four-digit form for 16-bit codes: 0x1F becomes "0x001F".
std::string hexWordKey(unsigned v) {
    static const char* d = "0123456789ABCDEF";
    return std::string("0x") + d[(v >> 12) & 15] + d[(v >> 8) & 15] + d[(v >> 4) & 15] + d[v & 15];
}

void parseSctVendor(const json& j, const std::filesystem::path& baseDir, SctVendor& v) {
    v.featureControl = jsonBool(j, "featureControl", v.featureControl);
    v.dataTables = jsonBool(j, "dataTables", v.dataTables);
    // Besides giving starting values, this map decides which vendor codes exist:
    // AtaDrive::sctFeatureControl refuses a code that is missing here, and sctFeatureState falls
    // back to these values when neither a volatile nor a saved state is set.
    if (j.contains("features"))
        for (const auto& [k, state] : j["features"].items())
            v.features[static_cast<uint16_t>(parseUnsigned(json(k), "sct.features"))] =
                static_cast<uint16_t>(parseUnsigned(state, "sct.features"));
    // AtaDrive::sctDataTable looks here before its built-in temperature history, so an entry for
    // table 2 replaces that history.
    if (j.contains("tables"))
        for (const auto& [k, bytes] : j["tables"].items())
            v.tables[static_cast<uint16_t>(parseUnsigned(json(k), "sct.tables"))] =
                jsonBytes(bytes, baseDir, "sct.tables " + k);
}

// Serves both the "namespaces" list of the profile and the one in the saved state, so a key added
// here should also be written by namespacesToJson, or it is lost once the state is saved and read
// back.
std::vector<NvmeNamespace> parseNamespaces(const json& arr, const std::filesystem::path& base) {
    std::vector<NvmeNamespace> out;
    for (const auto& n : arr) {
        NvmeNamespace ns;
        // The default is the position in the list counted from 1, whatever ids came before: if the
        // first entry says 5 and the second says nothing, the second gets 2.
        ns.nsid = static_cast<uint32_t>(jsonUnsigned(n, "nsid", out.size() + 1));
        ns.sizeBlocks = jsonUnsigned(n, "blocks", 0);
        // Follows the size read just above when it is not given, so the order of these two lines
        // matters.
        ns.capacityBlocks = jsonUnsigned(n, "capacityBlocks", ns.sizeBlocks);
        ns.lbaSize = static_cast<uint32_t>(jsonUnsigned(n, "lbaSize", 512));
        if (n.contains("eui64")) ns.eui64 = fixedBytes(n["eui64"], base, "eui64", 8);
        if (n.contains("nguid")) ns.nguid = fixedBytes(n["nguid"], base, "nguid", 16);
        ns.attached = jsonBool(n, "attached", true);
        ns.metadataSize = static_cast<uint16_t>(jsonUnsigned(n, "metadataSize", 0));
        ns.metadataAtEnd = jsonBool(n, "metadataAtEnd", false);
        ns.dps = static_cast<uint8_t>(jsonUnsigned(n, "dps", 0));
        ns.dpc = static_cast<uint8_t>(jsonUnsigned(n, "dpc", 0));
        ns.endgid = static_cast<uint16_t>(jsonUnsigned(n, "endgid", 0));
        if (n.contains("uuid")) ns.uuid = fixedBytes(n["uuid"], base, "uuid", 16);
        ns.nmic = static_cast<uint8_t>(jsonUnsigned(n, "nmic", 0));
        // Set only when the key is present, which keeps a stated 0 apart from no statement at all.
        if (n.contains("usedBlocks")) ns.usedBlocks = parseUnsigned(n["usedBlocks"], "usedBlocks");
        if (n.contains("sharedWith"))
            for (const auto& c : n["sharedWith"]) ns.sharedWith.push_back(static_cast<uint16_t>(parseUnsigned(c, "sharedWith")));
        // In NVMe, 0 names no namespace and FFFFFFFFh is the broadcast value, so neither can
        // identify a single one.
        if (ns.nsid == 0 || ns.nsid == 0xFFFFFFFFu) throw std::invalid_argument("namespace: bad nsid");
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 520 & 519
        // is 512 and is refused. The lower bound is needed too, because 0 would pass the bit test.
        if (ns.lbaSize < 512 || ns.lbaSize > 65536 || (ns.lbaSize & (ns.lbaSize - 1)) != 0)
            throw std::invalid_argument("namespace: lbaSize: expected a power of two from 512 to 65536");
        out.push_back(ns);
    }
    return out;
}

// The counterpart of parseNamespaces. The first five keys are written for each namespace; the
// others are left out while they hold the value that parseNamespaces assumes for an absent key,
// which keeps the saved state short without losing anything.
json namespacesToJson(const std::vector<NvmeNamespace>& v) {
    json arr = json::array();
    for (const auto& ns : v) {
        json n = {{"nsid", ns.nsid}, {"blocks", ns.sizeBlocks}, {"capacityBlocks", ns.capacityBlocks},
                  {"lbaSize", ns.lbaSize}, {"attached", ns.attached}};
        if (!ns.eui64.empty()) n["eui64"] = toHex(ns.eui64);
        if (!ns.nguid.empty()) n["nguid"] = toHex(ns.nguid);
        if (ns.metadataSize) n["metadataSize"] = ns.metadataSize;
        if (ns.metadataAtEnd) n["metadataAtEnd"] = true;
        if (ns.dps) n["dps"] = ns.dps;
        if (ns.dpc) n["dpc"] = ns.dpc;
        if (ns.endgid) n["endgid"] = ns.endgid;
        if (!ns.uuid.empty()) n["uuid"] = toHex(ns.uuid);
        if (ns.nmic) n["nmic"] = ns.nmic;
        // Tests whether a value is present, not whether it is nonzero, so a namespace with 0 used
        // blocks keeps that statement.
        if (ns.usedBlocks) n["usedBlocks"] = *ns.usedBlocks;
        if (!ns.sharedWith.empty()) n["sharedWith"] = ns.sharedWith;
        arr.push_back(n);
    }
    return arr;
}

// Overlays the "health" section on the values already in `out`. Single values are replaced,
// whereas the sensor, thermal, condition and attribute lists are appended to what is there.
void parseHealth(const json& h, Health& out) {
    if (h.contains("temperatureC")) {
        // Read as a signed integer because a temperature may lie below zero, which the unsigned
        // helper used for the counters does not express. A fraction such as 21.5 is refused
        // instead of being rounded.
        if (!h["temperatureC"].is_number_integer()) throw std::invalid_argument("temperatureC: not an integer");
        out.temperatureC = h["temperatureC"].get<int>();
    }
    out.percentageUsed = static_cast<uint8_t>(jsonUnsigned(h, "percentageUsed", out.percentageUsed));
    out.criticalWarning = static_cast<uint8_t>(jsonUnsigned(h, "criticalWarning", out.criticalWarning));
    out.availableSpare = static_cast<uint8_t>(jsonUnsigned(h, "availableSpare", out.availableSpare));
    out.availableSpareThreshold = static_cast<uint8_t>(jsonUnsigned(h, "availableSpareThreshold", out.availableSpareThreshold));
    out.powerOnHours = jsonUnsigned(h, "powerOnHours", out.powerOnHours);
    out.powerCycles = jsonUnsigned(h, "powerCycles", out.powerCycles);
    out.unsafeShutdowns = jsonUnsigned(h, "unsafeShutdowns", out.unsafeShutdowns);
    out.mediaErrors = jsonUnsigned(h, "mediaErrors", out.mediaErrors);
    out.errorLogEntries = jsonUnsigned(h, "errorLogEntries", out.errorLogEntries);
    out.dataUnitsRead = jsonUnsigned(h, "dataUnitsRead", out.dataUnitsRead);
    out.dataUnitsWritten = jsonUnsigned(h, "dataUnitsWritten", out.dataUnitsWritten);
    out.hostReadCommands = jsonUnsigned(h, "hostReadCommands", out.hostReadCommands);
    out.hostWriteCommands = jsonUnsigned(h, "hostWriteCommands", out.hostWriteCommands);
    if (h.contains("high"))
        for (const auto& [counter, value] : h["high"].items()) out.high[counter] = parseUnsigned(value, "high " + counter);
    out.enduranceGroupWarning = static_cast<uint8_t>(jsonUnsigned(h, "enduranceGroupWarning", out.enduranceGroupWarning));
    out.warningTemperatureTime = static_cast<uint32_t>(jsonUnsigned(h, "warningTemperatureTime", out.warningTemperatureTime));
    out.criticalTemperatureTime =
        static_cast<uint32_t>(jsonUnsigned(h, "criticalTemperatureTime", out.criticalTemperatureTime));
    if (h.contains("temperatureSensorsC"))
        for (const auto& t : h["temperatureSensorsC"]) out.temperatureSensorsC.push_back(t.get<int>());
    if (h.contains("thermalManagement"))
        for (const auto& t : h["thermalManagement"])
            out.thermalManagement.push_back(static_cast<uint32_t>(parseUnsigned(t, "thermalManagement")));
    if (h.contains("temperatureStatistics")) {
        std::vector<int64_t> fields;
        for (const auto& t : h["temperatureStatistics"]) fields.push_back(t.get<int64_t>());
        // The statistics have a fixed count of 14 fields: a list of 3 values is filled up with 11
        // zeros, and entries beyond the fourteenth are cut off.
        fields.resize(14, 0);
        out.temperatureStatistics = fields;
    }
    if (h.contains("conditions"))
        for (const auto& c : h["conditions"]) out.conditions.push_back(c.get<std::string>());
    out.errorString = jsonString(h, "errorString", out.errorString);
    if (h.contains("smartAttributes")) {
        for (const auto& a : h["smartAttributes"]) {
            SmartAttribute s;
            s.id = static_cast<uint8_t>(jsonUnsigned(a, "id", 0));
            // Also catches an entry without an "id", since the default just above is 0. In the
            // SMART attribute table an id of 0 marks an unused entry, so such an attribute could
            // not be reported.
            if (s.id == 0) throw std::invalid_argument("smartAttributes: id 0");
            s.flags = static_cast<uint16_t>(jsonUnsigned(a, "flags", 0x0032));
            s.current = static_cast<uint8_t>(jsonUnsigned(a, "current", 100));
            // Defaults to the current value read on the line before: an attribute with only
            // "current": 90 gets a worst value of 90, not 100.
            s.worst = static_cast<uint8_t>(jsonUnsigned(a, "worst", s.current));
            s.threshold = static_cast<uint8_t>(jsonUnsigned(a, "threshold", 0));
            s.raw = jsonUnsigned(a, "raw", 0);
            out.smartAttributes.push_back(s);
        }
    }
}

// Accepts a bare number or an object. The bare number becomes both the current and the default
// value and leaves the flags at the defaults of the struct.
NvmeFeature parseFeature(const json& f, const std::filesystem::path& base) {
    NvmeFeature nf;
    if (!f.is_object()) {
        nf.current = nf.defaultValue = static_cast<uint32_t>(parseUnsigned(f, "feature"));
        return nf;
    }
    // Each of the two values stands in for the other: {"value": 5} gives 5 for both, {"default":
    // 1} gives 1 for both, and {"default": 1, "value": 5} keeps them apart. With neither key both
    // are 0.
    nf.defaultValue = static_cast<uint32_t>(jsonUnsigned(f, "default", jsonUnsigned(f, "value", 0)));
    nf.current = static_cast<uint32_t>(jsonUnsigned(f, "value", nf.defaultValue));
    nf.saveable = jsonBool(f, "saveable", false);
    nf.changeable = jsonBool(f, "changeable", true);
    nf.namespaceSpecific = jsonBool(f, "namespaceSpecific", false);
    if (f.contains("data")) nf.data = jsonBytes(f["data"], base, "feature data");
    return nf;
}

// Decides in two steps whether the vendor functions are on: first by the vendor id, then by the
// "vendor" key, which overrides the id either way. profile.vid must therefore be parsed before
// this is called.
void parseNvmeVendor(const json& n, const NvmeProfile& profile, NvmeVendor& out) {
    constexpr uint16_t kMakerVendorIds[] = {0x2B1A, 0x2B1B};
    out.enabled = std::find(std::begin(kMakerVendorIds), std::end(kMakerVendorIds), profile.vid) != std::end(kMakerVendorIds);
    if (!n.contains("vendor")) return;
    const json& v = n["vendor"];
    // A plain true or false only sets the switch; the details below keep their defaults.
    if (v.is_boolean()) {
        out.enabled = v.get<bool>();
        return;
    }
    // An object turns the vendor functions on even if it is empty and the vendor id is not in the
    // list.
    out.enabled = true;
    const std::string where = jsonString(v, "nativeMaxIn");
    // An absent or empty string passes and means the same as "data", because only "completion"
    // sets the flag below.
    if (!where.empty() && where != "data" && where != "completion")
        throw std::invalid_argument("vendor.nativeMaxIn: \"data\" or \"completion\"");
    out.nativeMaxInCompletion = where == "completion";
    if (v.contains("nativeMaxLba")) out.nativeMaxLba = parseUnsigned(v["nativeMaxLba"], "vendor.nativeMaxLba");
    out.smbusAddress = static_cast<uint8_t>(jsonUnsigned(v, "smbusAddress", out.smbusAddress));
    out.dynamicMmio = jsonBool(v, "dynamicMmio", out.dynamicMmio);
    out.thermalThrottleDisabled = jsonBool(v, "thermalThrottleDisabled", out.thermalThrottleDisabled);
    out.crcErrors = static_cast<uint32_t>(jsonUnsigned(v, "crcErrors", out.crcErrors));
    // Assigned only when the key is present: true gives 1 and false gives 0, while an absent key
    // leaves the field untouched.
    if (v.contains("latencyTracking")) out.latencyTracking = jsonBool(v, "latencyTracking", false) ? 1 : 0;
    if (v.contains("powerGovernorMode"))
        out.powerGovernorMode = static_cast<uint32_t>(parseUnsigned(v["powerGovernorMode"], "vendor.powerGovernorMode"));
}

// Reads counts nested as group, then bucket. JSON object keys are text, so each is wrapped in a
// JSON value for parseUnsigned, which thus handles keys and plain values alike.
std::map<uint8_t, std::map<uint32_t, uint64_t>> parseLatencyGroups(const json& groups) {
    std::map<uint8_t, std::map<uint32_t, uint64_t>> out;
    for (const auto& [group, buckets] : groups.items()) {
        // The lookup creates the group before its buckets are read, so a group with an empty
        // object still appears in the result, with no counts.
        auto& counts = out[static_cast<uint8_t>(parseUnsigned(json(group), "latency group"))];
        for (const auto& [bucket, count] : buckets.items())
            counts[static_cast<uint32_t>(parseUnsigned(json(bucket), "latency bucket"))] = parseUnsigned(count, "latency count");
    }
    return out;
}

// Starts from the default version and averages; "reads" and "writes" are independent, and leaving
// one out leaves its map empty.
LatencyPages parseLatency(const json& l) {
    LatencyPages pages;
    pages.major = static_cast<uint16_t>(jsonUnsigned(l, "major", pages.major));
    pages.minor = static_cast<uint16_t>(jsonUnsigned(l, "minor", pages.minor));
    if (l.contains("reads")) pages.reads = parseLatencyGroups(l["reads"]);
    if (l.contains("writes")) pages.writes = parseLatencyGroups(l["writes"]);
    pages.readAverage = jsonUnsigned(l, "readAverage", 0);
    pages.writeAverage = jsonUnsigned(l, "writeAverage", 0);
    if (l.contains("bytes")) pages.bytes = static_cast<uint32_t>(parseUnsigned(l["bytes"], "latency bytes"));
    return pages;
}

// Overlays the "nvme" section on the defaults in `out`. Most keys stand alone, but the controller
// id must be read before the primary controller structure is built, and the vendor id before
// parseNvmeVendor runs at the end.
void parseNvme(const json& n, const std::filesystem::path& base, NvmeProfile& out) {
    out.vid = static_cast<uint16_t>(jsonUnsigned(n, "vid", out.vid));
    out.ssvid = static_cast<uint16_t>(jsonUnsigned(n, "ssvid", out.ssvid));
    out.ieeeOui = static_cast<uint32_t>(jsonUnsigned(n, "ieeeOui", out.ieeeOui));
    out.controllerId = static_cast<uint16_t>(jsonUnsigned(n, "controllerId", out.controllerId));
    if (n.contains("subsystemControllers"))
        for (const auto& c : n["subsystemControllers"]) out.subsystemControllers.push_back(static_cast<uint16_t>(parseUnsigned(c, "subsystemControllers")));
    out.version = static_cast<uint32_t>(jsonUnsigned(n, "version", out.version));
    out.mdts = static_cast<uint8_t>(jsonUnsigned(n, "mdts", out.mdts));
    out.fwug = static_cast<uint8_t>(jsonUnsigned(n, "fwug", out.fwug));
    if (n.contains("frmw")) {
        const json& f = n["frmw"];
        out.firmwareSlots = static_cast<uint8_t>(jsonUnsigned(f, "slots", out.firmwareSlots));
        out.slot1ReadOnly = jsonBool(f, "slot1ReadOnly", out.slot1ReadOnly);
        out.activateWithoutReset = jsonBool(f, "activateWithoutReset", out.activateWithoutReset);
    }
    // Stands outside the block above so that the default count is checked as well. NVMe reports
    // the number of slots in a 3-bit field and requires at least one, hence 1 to 7.
    if (out.firmwareSlots < 1 || out.firmwareSlots > 7) throw std::invalid_argument("frmw.slots: 1 to 7");
    if (n.contains("activationReset")) out.activationReset = resetFromName(n["activationReset"].get<std::string>());
    out.oacs = static_cast<uint16_t>(jsonUnsigned(n, "oacs", out.oacs));
    out.oncs = static_cast<uint16_t>(jsonUnsigned(n, "oncs", out.oncs));
    out.lpa = static_cast<uint8_t>(jsonUnsigned(n, "lpa", out.lpa));
    out.aerl = static_cast<uint8_t>(jsonUnsigned(n, "aerl", out.aerl));
    out.vwc = static_cast<uint8_t>(jsonUnsigned(n, "vwc", out.vwc));
    out.fna = static_cast<uint8_t>(jsonUnsigned(n, "fna", out.fna));
    out.sanicap = static_cast<uint32_t>(jsonUnsigned(n, "sanicap", out.sanicap));
    out.maxNamespaces = static_cast<uint32_t>(jsonUnsigned(n, "maxNamespaces", out.maxNamespaces));
    out.ctratt = static_cast<uint32_t>(jsonUnsigned(n, "ctratt", out.ctratt));
    out.rpmbs = static_cast<uint32_t>(jsonUnsigned(n, "rpmbs", out.rpmbs));
    out.pels = static_cast<uint32_t>(jsonUnsigned(n, "pels", out.pels));
    out.elpe = static_cast<uint8_t>(jsonUnsigned(n, "elpe", out.elpe));
    out.totalCapacityBytes = jsonUnsigned(n, "totalCapacityBytes", out.totalCapacityBytes);
    out.assignNsid = static_cast<uint32_t>(jsonUnsigned(n, "assignNsid", out.assignNsid));
    out.thinProvisioning = jsonBool(n, "thinProvisioning", out.thinProvisioning);
    if (n.contains("latency")) out.latency = parseLatency(n["latency"]);
    out.subnqn = jsonString(n, "subnqn", out.subnqn);
    // Replaces the list as a whole. If it ends up empty, DriveProfile::fromJson may still add one
    // namespace that spans the drive's capacity.
    if (n.contains("namespaces")) out.namespaces = parseNamespaces(n["namespaces"], base);
    if (n.contains("features"))
        for (const auto& [k, v] : n["features"].items())
            out.features[static_cast<uint8_t>(parseUnsigned(json(k), "features"))] = parseFeature(v, base);
    if (n.contains("vendorCommands"))
        for (const auto& [k, v] : n["vendorCommands"].items()) {
            uint64_t opc = parseUnsigned(json(k), "vendorCommands");
            // NVMe sets C0h to FFh aside for vendor admin commands. The test runs on the full
            // number, before the cast to 8 bits below, which would turn 1C0h into C0h.
            if (opc < 0xC0 || opc > 0xFF) throw std::invalid_argument("vendorCommands: opcode outside C0h-FFh");
            VendorCommand vc;
            if (v.contains("data")) vc.data = jsonBytes(v["data"], base, "vendorCommands data");
            vc.dw0 = static_cast<uint32_t>(jsonUnsigned(v, "dw0", 0));
            if (v.contains("cdw12")) vc.cdw12 = static_cast<uint32_t>(parseUnsigned(v["cdw12"], "vendorCommands cdw12"));
            vc.sct = static_cast<uint8_t>(jsonUnsigned(v, "sct", 0));
            vc.sc = static_cast<uint8_t>(jsonUnsigned(v, "sc", 0));
            out.vendorCommands[static_cast<uint8_t>(opc)] = vc;
        }
    if (n.contains("uuids"))
        for (const auto& u : n["uuids"]) out.uuids.push_back(fixedBytes(u, base, "uuids", 16));
    if (n.contains("vendorLogUuid")) out.vendorLogUuid = fixedBytes(n["vendorLogUuid"], base, "vendorLogUuid", 16);
    out.marketingName = jsonString(n, "marketingName", out.marketingName);
    // The limit counts the bytes of the string, not its characters, so non-ASCII text reaches it
    // sooner.
    if (out.marketingName.size() > 512) throw std::invalid_argument("marketingName: more than 512 bytes");
    if (n.contains("commandEffects"))
        for (const auto& [k, v] : n["commandEffects"].items()) {
            uint64_t opc = parseUnsigned(json(k), "commandEffects");
            // Checked before narrowing; otherwise 102h would silently describe opcode 02h.
            if (opc > 0xFF) throw std::invalid_argument("commandEffects: opcode above FFh");
            out.commandEffects[static_cast<uint8_t>(opc)] = static_cast<uint32_t>(parseUnsigned(v, "commandEffects"));
        }
    if (n.contains("vendorIdentify")) out.vendorIdentify = jsonBytes(n["vendorIdentify"], base, "vendorIdentify");
    // The vendor-specific area at the end of the 4096-byte Identify Controller structure has 1024
    // bytes, from offset 3072. Shorter data is accepted.
    if (out.vendorIdentify.size() > 1024) throw std::invalid_argument("vendorIdentify: more than 1024 bytes");
    if (n.contains("identifyFields"))
        for (const auto& [name, value] : n["identifyFields"].items()) {
            // Each field is encoded into a scratch image of the whole structure, and just its own
            // bytes are cut out and kept with their offset. The zeros around it are thrown away,
            // so the stored patch covers nothing but the named field.
            Bytes image(4096, 0);
            putNamedFields(image, 0, json{{name, value}}, identifyControllerFields(), "identifyFields");
            const NamedField* f = findNamedField(identifyControllerFields(), name);
            out.identifyFields.emplace_back(f->offset, Bytes(image.begin() + f->offset, image.begin() + f->offset + f->length));
        }
    if (n.contains("powerStates")) {
        // Identify Controller has room for 32 power state descriptors of 32 bytes each, 1024 bytes
        // in total.
        if (n["powerStates"].size() > 32) throw std::invalid_argument("powerStates: at most 32");
        for (const auto& ps : n["powerStates"]) {
            // A fresh zeroed descriptor for each state, so fields the profile does not name read
            // as 0 and nothing carries over from the state before.
            Bytes d(32, 0);
            putNamedFields(d, 0, ps, powerStateFields(), "powerStates");
            out.powerStates.push_back(d);
        }
    }
    if (n.contains("primaryController")) {
        out.primaryController.assign(4096, 0);
        // The controller's own id goes into the first two bytes before the named fields are
        // applied, so the profile can still override it.
        putLe(out.primaryController, 0, out.controllerId, 2);
        putNamedFields(out.primaryController, 0, n["primaryController"], primaryControllerFields(), "primaryController");
    }
    if (n.contains("secondaryControllers")) {
        // The NVMe list is one 4096-byte structure with a 32-byte header, which leaves room for
        // (4096 - 32) / 32 = 127 entries.
        if (n["secondaryControllers"].size() > 127) throw std::invalid_argument("secondaryControllers: at most 127");
        for (const auto& sc : n["secondaryControllers"]) {
            Bytes e(32, 0);
            putNamedFields(e, 0, sc, secondaryControllerFields(), "secondaryControllers");
            out.secondaryControllers.push_back(e);
        }
    }
    out.ppidHighByteFirst = jsonBool(n, "ppidHighByteFirst", false);
    if (n.contains("ocp")) {
        const json& o = n["ocp"];
        // The key may be a plain switch or an object with counters; an object turns the pages on
        // even when it is empty.
        out.ocp.enabled = o.is_boolean() ? o.get<bool>() : true;
        if (o.is_object()) {
            out.ocp.firmwareUpdateHistory = static_cast<uint32_t>(jsonUnsigned(o, "firmwareUpdateHistory", 0));
            out.ocp.pcieCorrectableErrors = jsonUnsigned(o, "pcieCorrectableErrors", 0);
        }
    }
    // Comes last because its default depends on out.vid, which has its final value only after the
    // section was read.
    parseNvmeVendor(n, out, out.vendor);
}

// Overlays the "ata" section on the defaults in `out`; grouped settings sit in sub-objects such as
// "dipm" or "security".
void parseAta(const json& a, AtaIdentity& out) {
    if (a.contains("sataGenerations")) {
        // A given list replaces the default generations instead of extending them, and an empty
        // list leaves none.
        out.sataGenerations.clear();
        for (const auto& g : a["sataGenerations"]) {
            uint64_t gen = parseUnsigned(g, "sataGenerations");
            if (gen < 1 || gen > 3) throw std::invalid_argument("sataGenerations: 1 to 3");
            out.sataGenerations.push_back(static_cast<uint8_t>(gen));
        }
    }
    out.negotiatedSpeed = static_cast<uint8_t>(jsonUnsigned(a, "negotiatedSpeed", out.negotiatedSpeed));
    if (out.negotiatedSpeed > 7) throw std::invalid_argument("negotiatedSpeed: a 3-bit code");
    // A missing group reads as an empty object, so each of its settings falls back to its default
    // without a separate test. The groups below work the same way.
    const json dipm = a.value("dipm", json::object());
    out.dipmSupported = jsonBool(dipm, "supported", out.dipmSupported);
    out.dipmEnabled = jsonBool(dipm, "enabled", out.dipmEnabled);
    const json cache = a.value("writeCache", json::object());
    out.writeCacheSupported = jsonBool(cache, "supported", out.writeCacheSupported);
    out.writeCacheEnabled = jsonBool(cache, "enabled", out.writeCacheEnabled);
    const json erase = a.value("securityErase", json::object());
    out.eraseTime = static_cast<uint16_t>(jsonUnsigned(erase, "normal", out.eraseTime));
    out.enhancedEraseTime = static_cast<uint16_t>(jsonUnsigned(erase, "enhanced", out.enhancedEraseTime));
    out.eraseTimeExtended = jsonBool(erase, "extended", out.eraseTimeExtended);
    // Only 15 bits are allowed because ATA uses the top bit of the 16-bit erase time word to mark
    // the extended format, which is a separate setting here.
    if (out.eraseTime > 0x7FFF || out.enhancedEraseTime > 0x7FFF) throw std::invalid_argument("securityErase: 15-bit times");
    const json security = a.value("security", json::object());
    out.securityEnabled = jsonBool(security, "enabled", out.securityEnabled);
    out.securityLocked = jsonBool(security, "locked", out.securityLocked);
    out.securityFrozen = jsonBool(security, "frozen", out.securityFrozen);
    out.enhancedErase = jsonBool(security, "enhancedErase", out.enhancedErase);
    out.ieee1667 = jsonBool(a, "ieee1667", out.ieee1667);
    // Read only when stated, so the fallback of false is not reached and an absent key keeps
    // whatever the struct holds. The same goes for the next line.
    if (a.contains("sanitizeCryptoScramble")) out.sanitizeCryptoScramble = jsonBool(a, "sanitizeCryptoScramble", false);
    if (a.contains("sanitizeBlockErase")) out.sanitizeBlockErase = jsonBool(a, "sanitizeBlockErase", false);
    out.trimMaxBlocks = static_cast<uint16_t>(jsonUnsigned(a, "trimMaxBlocks", out.trimMaxBlocks));
    const json vendor = a.value("vendor", json::object());
    out.sscEnabled = jsonBool(vendor, "sscEnabled", out.sscEnabled);
    out.phyConfig = static_cast<uint16_t>(jsonUnsigned(vendor, "phyConfig", out.phyConfig));
    out.errorText = jsonString(vendor, "errorText", out.errorText);
    out.digitalFence = jsonBool(vendor, "digitalFence", out.digitalFence);
    out.remoteSecureErase = jsonBool(vendor, "remoteSecureErase", out.remoteSecureErase);
    const json identify = a.value("identify", json::object());
    out.identifySignature = static_cast<uint8_t>(jsonUnsigned(identify, "signature", out.identifySignature));
    out.identifyBadChecksum = jsonBool(identify, "badChecksum", out.identifyBadChecksum);
    out.identifyBytes = static_cast<uint16_t>(jsonUnsigned(identify, "bytes", out.identifyBytes));
    // IDENTIFY DEVICE data is one sector of 512 bytes; a smaller number is accepted.
    if (out.identifyBytes > 512) throw std::invalid_argument("identify.bytes: at most 512");
}

void parseScsi(const json& s, const std::filesystem::path& base, ScsiProfile& out) {
    out.vendor = jsonString(s, "vendor", out.vendor);
    out.product = jsonString(s, "product", out.product);
    out.revision = jsonString(s, "revision", out.revision);
    out.version = static_cast<uint8_t>(jsonUnsigned(s, "version", out.version));
    out.serialInInquiry = jsonBool(s, "serialInInquiry", out.serialInInquiry);
    out.zeroInquiry = jsonBool(s, "zeroInquiry", out.zeroInquiry);
    if (s.contains("writeBufferModes")) {
        // The list in the profile replaces the default modes, so an empty array leaves a drive
        // with no WRITE BUFFER mode listed.
        out.writeBufferModes.clear();
        for (const auto& m : s["writeBufferModes"])
            out.writeBufferModes.push_back(static_cast<uint8_t>(parseUnsigned(m, "writeBufferModes")));
    }
    if (s.contains("vpd"))
        for (const auto& [k, v] : s["vpd"].items())
            out.vpd[static_cast<uint8_t>(parseUnsigned(json(k), "vpd"))] = jsonBytes(v, base, "vpd " + k);
    if (s.contains("modePages"))
        for (const auto& [k, v] : s["modePages"].items())
            out.modePages[static_cast<uint16_t>(pairKey(k, "modePages") >> 8)] = jsonBytes(v, base, "modePages " + k);
    if (s.contains("logPages"))
        for (const auto& [k, v] : s["logPages"].items())
            out.logPages[static_cast<uint16_t>(pairKey(k, "logPages") >> 8)] = jsonBytes(v, base, "logPages " + k);
}

// Takes in answers captured from a drive. Structures of a fixed size must match exactly, so a
// cut-off capture is refused here and not when a command later reads from it.
void parseRecorded(const json& r, const std::filesystem::path& base, Recorded& out) {
    if (r.contains("identifyDevice")) out.identifyDevice = fixedBytes(r["identifyDevice"], base, "identifyDevice", 512);
    if (r.contains("identifyController"))
        out.identifyController = fixedBytes(r["identifyController"], base, "identifyController", 4096);
    if (r.contains("identifyNamespace")) {
        const json& ns = r["identifyNamespace"];
        // Two forms are accepted: an object whose keys are namespace ids, or a single block of
        // data. An object with a "file" key counts as the single block, as "file" cannot be an id.
        if (ns.is_object() && !ns.contains("file")) {
            for (const auto& [k, v] : ns.items())
                out.identifyNamespace[static_cast<uint32_t>(parseUnsigned(json(k), "identifyNamespace"))] =
                    fixedBytes(v, base, "identifyNamespace", 4096);
        } else {
            // A single block carries no id, so it is taken as the data of namespace 1.
            out.identifyNamespace[1] = fixedBytes(ns, base, "identifyNamespace", 4096);
        }
    }
    if (r.contains("identify"))
        for (const auto& [k, v] : r["identify"].items()) {
            Bytes b = jsonBytes(v, base, "identify " + k);
            // Only an upper limit here: shorter data is kept at its own length, unlike the exact
            // sizes demanded above.
            if (b.size() > 4096) throw std::invalid_argument("identify " + k + ": more than 4096 bytes");
            out.identify[static_cast<uint8_t>(parseUnsigned(json(k), "identify"))] = b;
        }
    if (r.contains("inquiry")) {
        out.inquiry = jsonBytes(r["inquiry"], base, "inquiry");
        // Standard INQUIRY data needs 36 bytes to hold its 8-byte header, the vendor (8), the
        // product (16) and the revision (4).
        if (out.inquiry->size() < 36) throw std::invalid_argument("inquiry: fewer than 36 bytes");
    }
    if (r.contains("vpd"))
        for (const auto& [k, v] : r["vpd"].items())
            out.vpd[static_cast<uint8_t>(parseUnsigned(json(k), "vpd"))] = jsonBytes(v, base, "vpd " + k);
}

}  // namespace

// Upper and lower case are treated alike, and the bus names "sata" and "sas" are accepted for
// their command sets. The error quotes the name as it was written, not the lowered copy.
Protocol protocolFromName(const std::string& name) {
    std::string n = lower(name);
    if (n == "ata" || n == "sata") return Protocol::Ata;
    if (n == "scsi" || n == "sas") return Protocol::Scsi;
    if (n == "nvme") return Protocol::Nvme;
    throw std::invalid_argument("protocol: unknown \"" + name + "\"");
}

// Gives one fixed name per protocol, so a profile that said "sas" is reported as "SCSI".
// protocolFromName accepts each of these names again.
std::string protocolName(Protocol p) {
    switch (p) {
        case Protocol::Ata: return "ATA";
        case Protocol::Scsi: return "SCSI";
        case Protocol::Nvme: return "NVMe";
    }
    return "ATA";
}

// A plain search of the list from the profile; with an empty list no mode is supported.
bool DriveProfile::supportsDownloadMode(uint8_t mode) const {
    return std::find(downloadMicrocodeModes.begin(), downloadMicrocodeModes.end(), mode) != downloadMicrocodeModes.end();
}

namespace {

// A revision as the state keeps it: JSON text when it is UTF-8, else {"hex": its bytes}, since
// a JSON string cannot hold other bytes and a revision read from a captured answer or a
// firmware image may be any bytes (FFh padding).
json revisionJson(const std::string& revision) {
    if (isJsonText(revision)) return revision;
    return json{{"hex", toHex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(revision.data()), revision.size()), true)}};
}

// The reverse of revisionJson. Only an object with a textual "hex" member is decoded; a plain
// string is taken literally even if it looks like hex. Other types make get throw a JSON
// exception, which DriveProfile::fromJson converts.
std::string revisionFrom(const json& v) {
    if (v.is_object() && v.contains("hex") && v.at("hex").is_string()) {
        const Bytes b = parseHex(v.at("hex").get<std::string>());
        return std::string(b.begin(), b.end());
    }
    return v.get<std::string>();
}

// An absent key gives an empty string, the same value for which toJson leaves out a pending
// revision or a boot loader.
std::string revisionOr(const json& j, const char* key) { return j.contains(key) ? revisionFrom(j.at(key)) : std::string(); }

}  // namespace

// Builds the complete state on each call, not a difference from the last one. The firmware and the
// SMART switch are written every time, the rest only when set, and fromJson supplies the matching
// value for what is left out.
json DriveState::toJson() const {
    json j = {{"firmware", revisionJson(firmware)}, {"smartEnabled", smartEnabled}};
    if (!pendingFirmware.empty()) j["pendingFirmware"] = revisionJson(pendingFirmware);
    if (!bootLoader.empty()) j["bootLoader"] = revisionJson(bootLoader);
    if (!pendingBootLoader.empty()) j["pendingBootLoader"] = revisionJson(pendingBootLoader);
    // The active and next slot are written only together with the slot list, since a slot number
    // means nothing without it.
    if (!slots.empty()) {
        j["slots"] = json::array();
        for (const auto& slot : slots) j["slots"].push_back(revisionJson(slot));
        j["activeSlot"] = activeSlot;
        // Slot 0 stands for no pending switch. The reset kind that the switch waits for is written
        // only along with it.
        if (nextSlot != 0) {
            j["nextSlot"] = nextSlot;
            j["nextSlotNeeds"] = resetName(nextSlotNeeds);
        }
    }
    // 0 means that no limit is set, and is also what fromJson assumes for an absent key.
    if (maxAddress != 0) j["maxAddress"] = maxAddress;
    if (!savedFeatures.empty()) {
        json f = json::object();
        for (const auto& [fid, v] : savedFeatures) f[hexKey(fid)] = v;
        j["savedFeatures"] = f;
    }
    if (!writtenLogs.empty()) {
        json l = json::object();
        // Splits the packed key again in the form that pairKey reads: 0x00300001 becomes "0x30:1",
        // with the first part in hex and the second in decimal.
        for (const auto& [k, v] : writtenLogs) l[hexKey(k >> 16) + ":" + std::to_string(k & 0xFFFF)] = toHex(v);
        j["writtenLogs"] = l;
    }
    if (!sctFeatures.empty()) {
        json f = json::object();
        for (const auto& [code, v] : sctFeatures) f[hexWordKey(code)] = v;
        j["sctFeatures"] = f;
    }
    // Tests for presence, so a list from which all namespaces were removed is saved as an empty
    // array. That is not the same as no list at all.
    if (namespaces) j["namespaces"] = namespacesToJson(*namespaces);
    if (!ppid.empty()) j["ppid"] = ppid;
    if (ocpFirmwareUpdateHistory) j["ocpFirmwareUpdateHistory"] = *ocpFirmwareUpdateHistory;
    if (ocpPcieCorrectableErrors) j["ocpPcieCorrectableErrors"] = *ocpPcieCorrectableErrors;
    return j;
}

// Reads what toJson wrote, but also state written by hand in a profile, so each key is optional.
// Slot numbering starts at 1, and SMART counts as enabled unless the state says otherwise.
DriveState DriveState::fromJson(const json& j) {
    DriveState s;
    s.firmware = revisionOr(j, "firmware");
    s.pendingFirmware = revisionOr(j, "pendingFirmware");
    s.bootLoader = revisionOr(j, "bootLoader");
    s.pendingBootLoader = revisionOr(j, "pendingBootLoader");
    if (j.contains("slots"))
        for (const auto& v : j["slots"]) s.slots.push_back(revisionFrom(v));
    s.activeSlot = static_cast<uint8_t>(jsonUnsigned(j, "activeSlot", 1));
    s.nextSlot = static_cast<uint8_t>(jsonUnsigned(j, "nextSlot", 0));
    // Reset names go through resetFromName, so an unknown one makes the whole profile fail instead
    // of falling back to a default.
    if (j.contains("nextSlotNeeds")) s.nextSlotNeeds = resetFromName(j["nextSlotNeeds"].get<std::string>());
    s.maxAddress = jsonUnsigned(j, "maxAddress", 0);
    s.smartEnabled = jsonBool(j, "smartEnabled", true);
    if (j.contains("savedFeatures"))
        for (const auto& [k, v] : j["savedFeatures"].items())
            s.savedFeatures[static_cast<uint8_t>(parseUnsigned(json(k), "savedFeatures"))] =
                static_cast<uint32_t>(parseUnsigned(v, "savedFeatures"));
    if (j.contains("writtenLogs"))
        for (const auto& [k, v] : j["writtenLogs"].items())
            s.writtenLogs[pairKey(k, "writtenLogs")] = parseHex(v.get<std::string>());
    // These are the states that an SCT set with the persistent flag stored.
    // AtaDrive::sctFeatureState prefers them to the profile's own values, but a volatile state
    // comes first.
    if (j.contains("sctFeatures"))
        for (const auto& [k, v] : j["sctFeatures"].items())
            s.sctFeatures[static_cast<uint16_t>(parseUnsigned(json(k), "sctFeatures"))] =
                static_cast<uint16_t>(parseUnsigned(v, "sctFeatures"));
    // The base directory is empty because toJson writes the identifiers as hex text within the
    // state and refers to no files.
    if (j.contains("namespaces")) s.namespaces = parseNamespaces(j["namespaces"], {});
    s.ppid = jsonString(j, "ppid");
    if (j.contains("ocpFirmwareUpdateHistory"))
        s.ocpFirmwareUpdateHistory = static_cast<uint32_t>(parseUnsigned(j["ocpFirmwareUpdateHistory"], "ocpFirmwareUpdateHistory"));
    if (j.contains("ocpPcieCorrectableErrors"))
        s.ocpPcieCorrectableErrors = parseUnsigned(j["ocpPcieCorrectableErrors"], "ocpPcieCorrectableErrors");
    if (s.ppid.size() > 3) throw std::invalid_argument("ppid: more than 3 characters");
    return s;
}

// Stores a new revision in one of four places: `bootPackage` picks the boot loader or the
// firmware, `deferred` the pending or the running copy. With bootPackage true and deferred true it
// goes to pendingBootLoader, and the running boot loader stays as it is until activatePending.
void DriveState::place(const std::string& revision, bool bootPackage, bool deferred) {
    std::string& target = bootPackage ? (deferred ? pendingBootLoader : bootLoader)
                                      : (deferred ? pendingFirmware : firmware);
    target = revision;
    // An immediate revision cancels the pending one of the same kind, or a later activatePending
    // would put the older revision back. The copy above comes first, so this also works when
    // `revision` refers to the pending string that is cleared here.
    if (!deferred) (bootPackage ? pendingBootLoader : pendingFirmware).clear();
}

// Moves whatever is pending into the running revisions and tells whether anything changed.
// Firmware and boot loader are handled separately, so one can be activated without touching the
// other.
bool DriveState::activatePending() {
    if (pendingFirmware.empty() && pendingBootLoader.empty()) return false;
    if (!pendingFirmware.empty()) firmware = pendingFirmware;
    if (!pendingBootLoader.empty()) bootLoader = pendingBootLoader;
    // Clearing both makes a second call return false, so the same revision is not activated twice.
    pendingFirmware.clear();
    pendingBootLoader.clear();
    return true;
}

// The parsers rely on the order here: top-level fields first, then the sections, then whatever is
// derived from them. Relative file names inside the profile are handed on together with `baseDir`.
DriveProfile DriveProfile::fromJson(const json& j, const std::filesystem::path& baseDir) {
    if (!j.is_object()) throw std::invalid_argument("drive: not an object");
    try {
        // Runs on the whole document before the first field is read, so a schema error is reported
        // before a partly filled profile exists. It signals with MachineError, while callers of
        // this function, such as attachDrive, catch std::invalid_argument.
        validateProfile(j, baseDir);
    } catch (const MachineError& e) {
        throw std::invalid_argument(e.what());
    }
    DriveProfile p;
    try {
        p.protocol = protocolFromName(jsonString(j, "protocol", "ATA"));
        p.model = jsonString(j, "model");
        p.serial = jsonString(j, "serial");
        p.firmware = jsonString(j, "firmware");
        p.wwn = jsonUnsigned(j, "wwn", 0);
        p.capacityBlocks = jsonUnsigned(j, "capacityBlocks", 0);
        p.logicalSectorSize = static_cast<uint32_t>(jsonUnsigned(j, "logicalSectorSize", 512));
        // Defaults to the logical size just read, which gives a drive without emulated sectors.
        p.physicalSectorSize = static_cast<uint32_t>(jsonUnsigned(j, "physicalSectorSize", p.logicalSectorSize));
        // The first test also guards the remainder, since a logical size of 0 ends the condition
        // before the division. 512 logical with 4096 physical passes (4096 % 512 is 0); 4096
        // logical with 512 physical leaves 512 and is refused.
        if (p.logicalSectorSize < 512 || p.physicalSectorSize % p.logicalSectorSize != 0)
            throw std::invalid_argument("sector sizes: logical below 512 or physical not a multiple of it");
        p.rotationRate = static_cast<uint16_t>(jsonUnsigned(j, "rotationRate", 1));
        p.firmwareFamily = jsonString(j, "firmwareFamily");

        const json f = j.value("features", json::object());
        p.lba48 = jsonBool(f, "lba48", p.lba48);
        p.smart = jsonBool(f, "smart", p.smart);
        p.security = jsonBool(f, "security", p.security);
        p.tcg = jsonBool(f, "tcg", p.tcg);
        p.sanitize = jsonBool(f, "sanitize", p.sanitize);
        p.trim = jsonBool(f, "trim", p.trim);
        p.sct = jsonBool(f, "sct", p.sct);
        p.hpa = jsonBool(f, "hpa", p.hpa);
        p.accessibleMaxAddress = jsonBool(f, "accessibleMaxAddress", p.accessibleMaxAddress);
        if (f.contains("downloadMicrocodeModes")) {
            // The profile's list replaces the default modes and does not add to them.
            p.downloadMicrocodeModes.clear();
            for (const auto& m : f["downloadMicrocodeModes"])
                p.downloadMicrocodeModes.push_back(static_cast<uint8_t>(parseUnsigned(m, "downloadMicrocodeModes")));
        }
        p.downloadMinBlocks = static_cast<uint16_t>(jsonUnsigned(f, "downloadMinBlocks", p.downloadMinBlocks));
        p.downloadMaxBlocks = static_cast<uint16_t>(jsonUnsigned(f, "downloadMaxBlocks", p.downloadMaxBlocks));

        if (j.contains("ata")) parseAta(j["ata"], p.ata);
        if (j.contains("sct")) parseSctVendor(j["sct"], baseDir, p.sctVendor);
        if (j.contains("health")) parseHealth(j["health"], p.health);
        if (j.contains("logs"))
            for (const auto& [k, v] : j["logs"].items()) {
                uint32_t key = pairKey(k, "logs");
                // NVMe logs are known by their id alone, so the page part is shifted away: "0x02"
                // packs to 0x00020000 and becomes 2. For the other protocols the packed key stays
                // whole, with page 0 when none is given.
                if (p.protocol == Protocol::Nvme) key >>= 16;
                p.logs[key] = jsonBytes(v, baseDir, "logs " + k);
            }
        if (j.contains("nvme")) parseNvme(j["nvme"], baseDir, p.nvme);
        if (j.contains("scsi")) parseScsi(j["scsi"], baseDir, p.scsi);
        // The top-level "vendor" only fills a gap, so it must be read after the "scsi" section,
        // which has the first say.
        if (p.scsi.vendor.empty()) p.scsi.vendor = jsonString(j, "vendor");
        if (j.contains("recorded")) parseRecorded(j["recorded"], baseDir, p.recorded);
        if (j.contains("faults"))
            for (const auto& fj : j["faults"]) p.faults.push_back(FaultSpec::fromJson(fj));

        // An NVMe profile without namespaces gets one that covers the drive's whole capacity. With
        // a capacity of 0 nothing is added, and the controller starts without namespaces.
        if (p.protocol == Protocol::Nvme && p.nvme.namespaces.empty() && p.capacityBlocks != 0) {
            NvmeNamespace ns;
            ns.sizeBlocks = ns.capacityBlocks = p.capacityBlocks;
            ns.lbaSize = p.logicalSectorSize;
            p.nvme.namespaces.push_back(ns);
        }
        // A profile without saved state starts from the defaults of DriveState, not from those of
        // DriveState::fromJson.
        p.state = j.contains("state") ? DriveState::fromJson(j["state"]) : DriveState{};
        // A "tcg" section switches the feature on even if "features" did not; the flag alone gives
        // a TPer with default settings. With neither, p.tper stays unset.
        if (j.contains("tcg")) {
            p.tcg = true;
            p.tper = tcg::TperSettings::fromJson(j["tcg"]);
        } else if (p.tcg) {
            p.tper = tcg::TperSettings{};
        }
        // Security Send and Receive are optional admin commands; a TPer needs them.
        if (p.tper && p.protocol == Protocol::Nvme) p.nvme.oacs |= 0x0001;
    } catch (const json::exception& e) {
        // Catches wrong JSON types found by the direct get calls in the parsers. Their own
        // std::invalid_argument errors are not JSON exceptions and pass through unchanged.
        throw std::invalid_argument(std::string("drive: ") + e.what());
    }
    return p;
}

}  // namespace sim::drives
