// The drive profile's keys as data: each key with the check of its value. The profile parser
// and the stacks read only what passes here, so their casts to the fields' widths never wrap.
#include "platform/sim/drives/ProfileSchema.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/HealthConditions.h"
#include "platform/sim/drives/JsonFields.h"
#include "platform/sim/drives/NvmeNamedFields.h"
#include "platform/sim/internal/JsonReader.h"

namespace sim::drives {

namespace {

using nlohmann::json;

using Check = std::function<void(const JsonReader&, const std::filesystem::path&)>;
struct Member {
    std::string name;
    Check check;
    bool required = false;
};

constexpr std::size_t kSmartDataAttributes = 30;
constexpr ULONGLONG kByte = 0xFF, kWord = 0xFFFF, kDword = 0xFFFFFFFF, kQword = ~0ull;

Check number(ULONGLONG max) {
    return [max](const JsonReader& r, const std::filesystem::path&) { r.number(max); };
}
// A JSON integer and nothing else: what the driver personalities read from their settings with
// the document's own integer conversion, which takes no text ("0x10").
Check integer(ULONGLONG max) {
    return [max](const JsonReader& r, const std::filesystem::path&) {
        const std::string expected = "an integer from 0 to " + std::to_string(max) + " written as a JSON number";
        if (!r.value().is_number_integer()) r.fail(expected);
        try {
            r.number(max);
        } catch (const MachineError&) {
            r.fail(expected);
        }
    };
}
Check range(ULONGLONG min, ULONGLONG max) {
    return [min, max](const JsonReader& r, const std::filesystem::path&) { r.number(min, max); };
}
Check powerOfTwo(ULONGLONG min, ULONGLONG max) {
    return [min, max](const JsonReader& r, const std::filesystem::path&) {
        const std::string expected = "a power of two from " + std::to_string(min) + " to " + std::to_string(max);
        ULONGLONG n = 0;
        try {
            n = r.number(min, max);
        } catch (const MachineError&) {
            r.fail(expected);
        }
        if ((n & (n - 1)) != 0) r.fail(expected);
    };
}
Check signedRange(long long min, long long max) {
    return [min, max](const JsonReader& r, const std::filesystem::path&) { r.signedNumber(min, max); };
}
Check int64() {
    return signedRange(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
}
Check flag() {
    return [](const JsonReader& r, const std::filesystem::path&) { r.flag(); };
}
Check text() {
    return [](const JsonReader& r, const std::filesystem::path&) { r.text(); };
}
// A revision of the drive's state: text, or {"hex": its bytes} for one that is not UTF-8.
Check revision() {
    return [](const JsonReader& r, const std::filesystem::path&) {
        if (!r.value().is_object()) {
            if (!r.value().is_string()) r.fail("a string, or {\"hex\": bytes} for a revision that is not UTF-8 text");
            return;
        }
        JsonReader(r).allow({"hex"});
        const std::string hex = r.member("hex").text();
        try {
            (void)parseHex(hex);
        } catch (const std::invalid_argument& e) {
            r.member("hex").fail(std::string("hex text; ") + e.what());
        }
    };
}
Check oneOf(std::vector<std::string> names, bool ignoreCase = false) {
    return [names, ignoreCase](const JsonReader& r, const std::filesystem::path&) {
        auto fold = [ignoreCase](std::string s) {
            if (ignoreCase)
                for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
        if (!r.value().is_string()) r.fail("one of " + list);
        const std::string value = fold(r.value().get<std::string>());
        for (const auto& n : names)
            if (fold(n) == value) return;
        r.fail("one of " + list);
    };
}
// Hex text (or a tool's dump of it) or {"file": name}; `exact` 0 takes any length up to `max`.
Check bytes(std::size_t exact = 0, std::size_t max = std::numeric_limits<std::size_t>::max()) {
    return [exact, max](const JsonReader& r, const std::filesystem::path& base) {
        const std::string expected = "hex text, an hdparm word dump, an sg3_utils -H dump or {\"file\": name}";
        if (r.value().is_object()) {
            JsonReader(r).allow({"file"});
            r.member("file").text();
        } else if (!r.value().is_string()) {
            r.fail(expected);
        }
        Bytes b;
        try {
            b = jsonBytes(r.value(), base, "bytes");
        } catch (const std::invalid_argument& e) {
            r.fail(expected + "; " + e.what());
        }
        if (exact != 0 && b.size() != exact)
            r.fail(std::to_string(exact) + " bytes, not " + std::to_string(b.size()));
        if (b.size() > max) r.fail("at most " + std::to_string(max) + " bytes, not " + std::to_string(b.size()));
    };
}
Check anyObject() {
    return [](const JsonReader& r, const std::filesystem::path&) {
        if (!r.value().is_object()) r.fail("an object");
    };
}
Check anything() {
    return [](const JsonReader&, const std::filesystem::path&) {};
}
Check object(std::vector<Member> members) {
    return [members](const JsonReader& r, const std::filesystem::path& base) {
        std::vector<std::string> names;
        for (const auto& m : members) names.push_back(m.name);
        JsonReader(r).allow(names);
        for (const auto& m : members) {
            if (r.has(m.name.c_str())) m.check(r.member(m.name.c_str()), base);
            else if (m.required) r.member(m.name.c_str());
        }
    };
}
Check list(Check each, std::size_t max = std::numeric_limits<std::size_t>::max()) {
    return [each, max](const JsonReader& r, const std::filesystem::path& base) {
        const std::size_t n = r.arraySize();
        if (n > max) r.fail("a list of at most " + std::to_string(max) + " entries");
        for (std::size_t i = 0; i < n; ++i) each(r.element(i), base);
    };
}
// An object whose keys are numbers ("0xC0") in [min, max], or pairs ("0xC0:1") when
// `secondMax` is not 0.
Check keyedBy(ULONGLONG min, ULONGLONG max, Check value, ULONGLONG secondMax = 0) {
    return [=](const JsonReader& r, const std::filesystem::path& base) {
        if (!r.value().is_object()) r.fail("an object");
        for (const auto& [key, v] : r.value().items()) {
            JsonReader child(v, r.keyOf(key));
            const auto colon = key.find(':');
            const std::string expected = "a key from " + std::to_string(min) + " to " + std::to_string(max) +
                                         (secondMax != 0 ? " (\":\" and up to " + std::to_string(secondMax) + ")" : "");
            try {
                json first = key.substr(0, colon);
                JsonReader(first, child.key()).number(min, max);
                if (colon != std::string::npos) {
                    if (secondMax == 0) child.fail(expected);
                    json second = key.substr(colon + 1);
                    JsonReader(second, child.key()).number(secondMax);
                }
            } catch (const MachineError&) {
                throw MachineError(child.key(), expected);
            }
            value(child, base);
        }
    };
}

Member key(const char* name, Check check) { return {name, std::move(check)}; }

Check namespaceEntry() {
    return object({key("nsid", range(1, 0xFFFFFFFE)), key("blocks", number(kQword)),
                   key("capacityBlocks", number(kQword)), key("lbaSize", powerOfTwo(512, 65536)),
                   key("eui64", bytes(8)), key("nguid", bytes(16)), key("attached", flag()),
                   key("metadataSize", number(kWord)), key("metadataAtEnd", flag()), key("dps", number(kByte)),
                   key("dpc", number(kByte)), key("endgid", number(kWord)), key("uuid", bytes(16)),
                   key("nmic", number(kByte)), key("usedBlocks", number(kQword)),
                   key("sharedWith", list(number(kWord)))});
}

// An object of a structure's fields by their standard names: each a number that fits the
// field, or the text of a text field.
Check namedFields(std::span<const NamedField> fields) {
    return [fields](const JsonReader& r, const std::filesystem::path&) {
        if (!r.value().is_object()) r.fail("an object of field names");
        for (const auto& [name, v] : r.value().items()) {
            JsonReader child(v, r.keyOf(name));
            const NamedField* f = findNamedField(fields, name);
            if (!f) child.fail("a known field name");
            if (f->text) {
                if (child.text().size() > f->length) child.fail("text of at most " + std::to_string(f->length) + " characters");
            } else {
                child.number(namedFieldMax(*f));
            }
        }
    };
}

const std::vector<std::string> kResetKinds{"controller", "conventional", "nvmSubsystem", "powerCycle"};

Check nvmeFeature() {
    Check settings = object({key("value", number(kDword)), key("default", number(kDword)), key("saveable", flag()),
                             key("changeable", flag()), key("namespaceSpecific", flag()), key("data", bytes())});
    return [settings](const JsonReader& r, const std::filesystem::path& base) {
        if (r.value().is_object()) settings(r, base);
        else r.number(kDword);
    };
}

Check ocpSettings() {
    Check settings = object({key("firmwareUpdateHistory", number(kDword)), key("pcieCorrectableErrors", number(kQword))});
    return [settings](const JsonReader& r, const std::filesystem::path& base) {
        if (!r.value().is_boolean()) settings(r, base);
    };
}

Check nvmeVendor() {
    Check settings = object({key("nativeMaxIn", oneOf({"data", "completion"})), key("nativeMaxLba", number(kQword)),
                             key("smbusAddress", number(kByte)), key("dynamicMmio", flag()),
                             key("thermalThrottleDisabled", flag()), key("crcErrors", number(kDword)),
                             key("latencyTracking", flag()), key("powerGovernorMode", number(2))});
    return [settings](const JsonReader& r, const std::filesystem::path& base) {
        if (!r.value().is_boolean()) settings(r, base);
    };
}

Check recordedNamespaces() {
    Check byNsid = keyedBy(1, 0xFFFFFFFE, bytes(4096));
    Check one = bytes(4096);
    return [byNsid, one](const JsonReader& r, const std::filesystem::path& base) {
        if (r.value().is_object() && !r.has("file")) byNsid(r, base);
        else one(r, base);
    };
}

// Settings the stacks read from the profile; each stack still checks what it does with them.
Check inboxSettings() {
    Check transport = [](const JsonReader& r, const std::filesystem::path&) {
        if (!r.value().is_boolean()) r.number(kDword);
    };
    return object({key("transports", object({key("ata", transport), key("scsi", transport), key("smart", transport)})),
                   key("scsiStatus", number(kByte)), key("sense", bytes(0, 252)), key("stickyAbort", flag()),
                   key("badIdentifyChecksum", flag()), key("maxTransfer", number(kDword)), key("layout", anything()),
                   key("block", object({key("completion", oneOf({"queued", "immediate", "deferred", "held"})),
                                        key("error", number(kDword)), key("short", number(kDword))}))});
}

std::vector<Member> inboxNvmeKeys() {
    Check designator = [](const JsonReader& r, const std::filesystem::path& base) {
        if (r.value().is_string()) oneOf({"eui64", "nguid", "nameEui64", "nameNguid", "name68"})(r, base);
        else object({key("type", number(15)), key("hex", bytes(0, 255))})(r, base);
    };
    return {key("bytesReturned", anyObject()), key("returnStatus", number(kDword)), key("errorCode", number(kDword)),
            key("vpd83", object({key("designators", list(designator)), key("pageLength", number(kWord)),
                                 key("cutLast", number(kWord))}))};
}

Check inboxNvmeSettings() { return object(inboxNvmeKeys()); }

Check storageSettings() {
    Check nullableText = [](const JsonReader& r, const std::filesystem::path&) {
        if (!r.value().is_null()) r.text();
    };
    return object({key("busType", signedRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())),
                   key("vendor", nullableText), key("product", nullableText), key("revision", nullableText),
                   key("serial", nullableText), key("offsets", anyObject()), key("bytesReturned", number(kDword)),
                   key("bytesPerSector", number(kDword)), key("cylinders", int64()),
                   key("tracksPerCylinder", number(kDword)), key("sectorsPerTrack", number(kDword)),
                   key("diskSize", int64()), key("length", int64()),
                   key("layout", anything()),
                   key("getInfo", object({key("bytes", number(kDword)), key("slotCount", number(kByte)),
                                          key("activeSlot", number(kByte)), key("dataBufferOffset", number(kDword)),
                                          key("slots", list(object({key("number", number(kByte)),
                                                                    key("revision", text())})))}))});
}

// The TPer of a drive that speaks the TCG storage protocol (platform/sim/tcg).
Check tcgSettings() {
    Check fault = object({key("method", oneOf({"StartSession", "Get", "EndSession", "any"})),
                          key("after", number(kDword)), key("times", signedRange(-1, 0xFFFFFFFF)),
                          key("status", number(kByte)),
                          key("answer", oneOf({"noEndOfData", "noStatusList", "packetLengthZero", "subPacketPastData",
                                               "atomPastData", "shortSync", "emptyTokens", "allZeros",
                                               "notEndOfSession"})),
                          key("notReady", signedRange(-1, 0xFFFFFFFF)), key("outstanding", number(kDword)),
                          key("length", number(kDword))});
    return object({key("ssc", oneOf({"opal1", "opal2", "enterprise", "pyrite1", "pyrite2"})),
                   key("baseComId", range(2, kWord)), key("msid", text()), key("sidPin", text()),
                   key("tryLimit", number(kDword)), key("persistence", flag()), key("lockingEnabled", flag()),
                   key("blockSid", flag()), key("ieee1667", flag()), key("brivel", flag()),
                   key("protocols", list(number(kByte))), key("descriptors", list(bytes(0, 259))), key("level0Length", number(kDword)),
                   key("faults", list(fault))});
}

Check profile() {
    Check flags = object({key("lba48", flag()), key("smart", flag()), key("security", flag()), key("tcg", flag()),
                          key("sanitize", flag()), key("trim", flag()), key("sct", flag()), key("hpa", flag()),
                          key("accessibleMaxAddress", flag()), key("downloadMicrocodeModes", list(number(kByte))),
                          key("downloadMinBlocks", number(kWord)), key("downloadMaxBlocks", number(kWord))});
    Check onOff = object({key("supported", flag()), key("enabled", flag())});
    Check ata = object(
        {key("sataGenerations", list(range(1, 3))), key("negotiatedSpeed", number(7)), key("dipm", onOff),
         key("writeCache", onOff),
         key("securityErase", object({key("normal", number(0x7FFF)), key("enhanced", number(0x7FFF)),
                                      key("extended", flag())})),
         key("security", object({key("enabled", flag()), key("locked", flag()), key("frozen", flag()),
                                 key("enhancedErase", flag())})),
         key("ieee1667", flag()), key("sanitizeCryptoScramble", flag()), key("sanitizeBlockErase", flag()),
         key("trimMaxBlocks", number(kWord)),
         key("vendor", object({key("sscEnabled", flag()), key("phyConfig", number(kWord)), key("errorText", text()),
                               key("digitalFence", flag()), key("remoteSecureErase", flag())})),
         key("identify", object({key("signature", number(kByte)), key("badChecksum", flag()),
                                 key("bytes", number(512))}))});
    Check sct = object({key("featureControl", flag()), key("dataTables", flag()),
                        key("features", keyedBy(0, kWord, number(kWord))), key("tables", keyedBy(0, kWord, bytes(0, 65535 * 512)))});
    Check attribute = object({{"id", range(1, 0xFF), true}, key("flags", number(kWord)), key("current", number(kByte)),
                              key("worst", number(kByte)), key("threshold", number(kByte)),
                              key("raw", number(0xFFFFFFFFFFFFull))});
    Check health = object(
        {key("temperatureC", signedRange(-273, 65262)), key("percentageUsed", number(kByte)),
         key("criticalWarning", number(kByte)), key("availableSpare", number(kByte)),
         key("availableSpareThreshold", number(kByte)), key("powerOnHours", number(kQword)),
         key("powerCycles", number(kQword)), key("unsafeShutdowns", number(kQword)), key("mediaErrors", number(kQword)),
         key("errorLogEntries", number(kQword)), key("dataUnitsRead", number(kQword)),
         key("dataUnitsWritten", number(kQword)), key("hostReadCommands", number(kQword)),
         key("hostWriteCommands", number(kQword)), key("smartAttributes", list(attribute, 43)),
         key("high", object({key("dataUnitsRead", number(kQword)), key("dataUnitsWritten", number(kQword)),
                             key("hostReadCommands", number(kQword)), key("hostWriteCommands", number(kQword)),
                             key("controllerBusyTime", number(kQword)), key("powerCycles", number(kQword)),
                             key("powerOnHours", number(kQword)), key("unsafeShutdowns", number(kQword)),
                             key("mediaErrors", number(kQword)), key("errorLogEntries", number(kQword))})),
         key("enduranceGroupWarning", number(kByte)), key("warningTemperatureTime", number(kDword)),
         key("criticalTemperatureTime", number(kDword)),
         key("temperatureSensorsC", list(signedRange(-273, 65262), 8)),
         key("thermalManagement", list(number(kDword), 4)), key("temperatureStatistics", list(int64(), 14)),
         key("conditions", list(oneOf({"failingAttribute", "spareBelowThreshold", "temperatureExceeded",
                                       "reliabilityDegraded", "readOnly", "backupFailed", "wornOut",
                                       "belowFreezing"}))),
         key("errorString", text())});
    Check nvme = object(
        {key("vid", number(kWord)), key("ssvid", number(kWord)), key("ieeeOui", number(0xFFFFFF)),
         key("controllerId", number(kWord)), key("subsystemControllers", list(number(kWord))),
         key("version", number(kDword)), key("mdts", number(kByte)), key("fwug", number(kByte)),
         key("frmw", object({key("slots", range(1, 7)), key("slot1ReadOnly", flag()),
                             key("activateWithoutReset", flag())})),
         key("activationReset", oneOf(kResetKinds)), key("oacs", number(kWord)), key("oncs", number(kWord)),
         key("lpa", number(kByte)), key("aerl", number(kByte)), key("vwc", number(kByte)), key("fna", number(kByte)),
         key("sanicap", number(kDword)), key("ctratt", number(kDword)), key("rpmbs", number(kDword)),
         key("pels", number(kDword)), key("elpe", number(kByte)), key("maxNamespaces", number(kDword)),
         key("totalCapacityBytes", number(kQword)), key("subnqn", text()),
         key("assignNsid", range(1, kDword - 1)), key("thinProvisioning", flag()),
         key("latency", object({key("major", number(kWord)), key("minor", number(kWord)),
                                key("reads", keyedBy(0, 3, keyedBy(0, 1216, number(kQword)))),
                                key("writes", keyedBy(0, 3, keyedBy(0, 1216, number(kQword)))),
                                key("readAverage", number(kQword)), key("writeAverage", number(kQword)),
                                key("bytes", range(4, 4876))})),
         key("namespaces", list(namespaceEntry())), key("features", keyedBy(0, kByte, nvmeFeature())),
         key("vendorCommands",
             keyedBy(0xC0, 0xFF, object({key("data", bytes()), key("dw0", number(kDword)), key("cdw12", number(kDword)),
                                         key("sct", number(7)), key("sc", number(kByte))}))),
         key("uuids", list(bytes(16), 127)), key("vendorIdentify", bytes(0, 1024)), key("ppidHighByteFirst", flag()),
         key("ocp", ocpSettings()),
         // The maker's vendor features and logs.
         key("vendor", nvmeVendor()), key("vendorLogUuid", bytes(16)), key("marketingName", text()),
         key("commandEffects", keyedBy(0, kByte, number(kDword))),
         // Identify Controller fields by their standard names, power states, virtualization.
         key("identifyFields", namedFields(identifyControllerFields())),
         key("powerStates", list(namedFields(powerStateFields()), 32)),
         key("primaryController", namedFields(primaryControllerFields())),
         key("secondaryControllers", list(namedFields(secondaryControllerFields()), 127))});
    Check scsi = object({key("vendor", text()), key("product", text()), key("revision", text()),
                         key("version", number(kByte)), key("serialInInquiry", flag()), key("zeroInquiry", flag()),
                         key("writeBufferModes", list(number(0x1F))), key("vpd", keyedBy(0, kByte, bytes())),
                         key("modePages", keyedBy(0, 0x3F, bytes(), kByte)),
                         key("logPages", keyedBy(0, 0x3F, bytes(), kByte))});
    Check recorded = object({key("identifyDevice", bytes(512)), key("identifyController", bytes(4096)),
                             key("identifyNamespace", recordedNamespaces()),
                             key("identify", keyedBy(0, kByte, bytes(0, 4096))), key("inquiry", bytes()),
                             key("vpd", keyedBy(0, kByte, bytes()))});
    Check fault = object({{"opcode", number(kWord), true}, key("subcode", number(kWord)), key("after", number(kDword)),
                          key("afterOpcode", number(kWord)), key("times", number(kDword)), key("action", oneOf({"status", "timeout", "disappear", "short", "lost"})),
                          key("bytes", number(kDword)), key("ataStatus", number(kByte)), key("ataError", number(kByte)), key("sct", number(7)),
                          key("sc", number(kByte)), key("senseKey", number(15)), key("asc", number(kByte)),
                          key("ascq", number(kByte))});
    Check state = object({key("firmware", revision()), key("pendingFirmware", revision()), key("bootLoader", revision()),
                          key("pendingBootLoader", revision()), key("slots", list(revision(), 7)),
                          key("activeSlot", range(1, 7)), key("nextSlot", number(7)),
                          key("nextSlotNeeds", oneOf(kResetKinds)), key("maxAddress", number(kQword)),
                          key("smartEnabled", flag()), key("savedFeatures", keyedBy(0, kByte, number(kDword))),
                          key("writtenLogs", keyedBy(0, kByte, bytes(), kWord)),
                          key("sctFeatures", keyedBy(0, kWord, number(kWord))),
                          key("namespaces", list(namespaceEntry())), key("ppid", text()),
                          key("ocpFirmwareUpdateHistory", number(kDword)), key("ocpPcieCorrectableErrors", number(kQword))});
    return object({key("protocol", oneOf({"ATA", "SATA", "SCSI", "SAS", "NVMe"}, true)), key("model", text()),
                   key("serial", text()), key("firmware", text()), key("vendor", text()), key("wwn", number(kQword)),
                   key("capacityBlocks", number(kQword)), key("logicalSectorSize", range(512, 65536)),
                   key("physicalSectorSize", range(512, 0x80000000)), key("rotationRate", number(kWord)),
                   key("firmwareFamily", text()), key("features", flags), key("ata", ata), key("sct", sct), key("health", health),
                   key("logs", keyedBy(0, kByte, bytes(), kWord)), key("nvme", nvme), key("scsi", scsi),
                   key("recorded", recorded), key("faults", list(fault)), key("state", state),
                   key("tcg", tcgSettings()),
                   // Read by the driver stacks and the disk class layer.
                   key("inbox", inboxSettings()), key("inboxNvme", inboxNvmeSettings()),
                   key("storage", storageSettings()),
                   key("nvmeRaid", object({key("diskId", number(kDword)),
                                           key("kind", oneOf({"passthrough", "journaling", "spare"}))})),
                   key("hmc", object({key("status", number(kDword)), key("capable", flag())}))});
}

// The keys each driver personality reads from its controller's "settings".
std::vector<Member> settingsKeys(const std::string& personality) {
    std::vector<Member> miniportFault{key("controlCode", integer(kDword)), key("opcode", integer(kByte)),
                                      key("after", integer(kDword)), key("times", integer(kDword)),
                                      key("returnCode", integer(kDword)), key("cqeValidity", integer(kByte)),
                                      key("cqeValidityError", integer(kByte)), key("reachDrive", flag())};
    std::vector<Member> csmiDrive{key("disk", number(4095)), key("status", number(kByte)),
                                  key("sasAddress", bytes(8)), key("portIdentifier", number(kByte)),
                                  key("pad", oneOf({"nul", "blank"}))};
    Check topology = object({key("nodes", list(object({key("devices", list(object({key("disk", number(kQword)),
                                                                                  key("id", number(kDword))}))),
                                                       key("deviceCount", number(kDword)),
                                                       key("deviceDataLength", number(kDword)),
                                                       key("deviceDataOffset", number(kDword))}))),
                             key("nodeCount", number(kDword)), key("bytes", number(kDword))});
    Check csmiSet = object({key("name", text()), key("type", number(kByte)), key("capacity", number(kDword)),
                            key("stripe", number(kDword)), key("status", number(kByte)),
                            key("information", number(kByte)), key("driveCount", number(kByte)),
                            key("volume", number(4095)), key("topology", topology),
                            key("drives", list(object(csmiDrive)))});
    Check csmiFault = object({key("signature", text()), key("controlCode", number(kDword)), key("set", number(kDword)),
                              key("error", number(kDword)), key("returnCode", number(kDword)),
                              key("times", number(kDword))});
    Member csmi = key("csmi", object({key("name", text()), key("description", text()), key("major", number(kWord)),
                                      key("minor", number(kWord)), key("maxDrivesPerSet", number(kDword)),
                                      key("phys", number(kDword)), key("sets", list(csmiSet)),
                                      key("faults", list(csmiFault))}));
    auto raidDriver = [&](std::vector<Member> faultKeys) {
        std::vector<Member> fault = miniportFault;
        fault.insert(fault.end(), faultKeys.begin(), faultKeys.end());
        return std::vector<Member>{key("faults", list(object(fault))), key("mmioOnly", flag()),
                                   key("kovald", object({key("recordSize", [](const JsonReader& r, const std::filesystem::path&) {
                                       if (!r.value().is_number_integer() || (r.number(kWord) != 92 && r.number(kWord) != 108))
                                           r.fail("92 or 108");
                                   })})),
                                   key("remap", flag()), csmi};
    };
    if (personality == "inbox") return {key("miniportReturnCode", integer(kDword))};
    if (personality == "inbox-nvme") return inboxNvmeKeys();
    if (personality == "vexa" || personality == "vexa-debug" || personality == "nvmemini" || personality == "nvmeraid")
        return {key("faults", list(object(miniportFault))), key("mmioOnly", flag())};
    if (personality == "qurx") return raidDriver({key("count", integer(kDword)), key("bytesReturned", integer(kDword))});
    if (personality == "quarnvm")
        return raidDriver({key("count", integer(kDword)), key("bytesReturned", integer(kDword)),
                           key("status", integer(kDword)), key("error", integer(kDword))});
    if (personality == "csmi" || personality == "csmi-volume") return {csmi};
    return {};
}

}  // namespace

void validateProfile(const json& drive, const std::filesystem::path& baseDir) {
    static const Check check = profile();
    const JsonReader root(drive, "");
    check(root, baseDir);
    const ULONGLONG logical = root.numberOr("logicalSectorSize", 512, 65536);
    if (root.has("physicalSectorSize") && root.member("physicalSectorSize").number(0x80000000) % logical != 0)
        root.member("physicalSectorSize").fail("a multiple of logicalSectorSize (" + std::to_string(logical) + ")");
    std::string protocol = root.textOr("protocol", "ATA");
    for (char& c : protocol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (protocol == "NVME") {
        // An LBA format states its data size as a power of two (LBADS): any other size would be
        // described as a neighbouring one while the capacities are counted in this one.
        if ((logical & (logical - 1)) != 0)
            root.member("logicalSectorSize").fail("a power of two from 512 to 65536 (an NVMe LBA format can describe no other size)");
        if (root.has("health") && root.member("health").has("conditions")) {
            // Both set the composite temperature, one over its threshold and one below freezing:
            // the drive could honour only one of them, and its page would not say the other.
            const JsonReader conditions = root.member("health").member("conditions");
            const auto words = conditions.texts();
            auto named = [&words](const char* word) { return std::find(words.begin(), words.end(), word) != words.end(); };
            if (named("temperatureExceeded") && named("belowFreezing"))
                conditions.fail("conditions an NVMe drive can report together (temperatureExceeded and belowFreezing "
                                "set its one composite temperature both ways)");
        }
        for (const char* where : {"nvme", "state"}) {
            if (!root.has(where) || !root.member(where).has("namespaces")) continue;
            const JsonReader list = root.member(where).member("namespaces");
            // The list's length comes from the file: one look-up an entry, not a scan of those before.
            std::map<ULONGLONG, std::size_t> firstWith;
            for (std::size_t i = 0; i < list.arraySize(); ++i) {
                const JsonReader entry = list.element(i);
                const ULONGLONG nsid = entry.numberOr("nsid", i + 1, kDword);
                const auto [earlier, isNew] = firstWith.emplace(nsid, i);
                if (!isNew)
                    (entry.has("nsid") ? entry.member("nsid") : entry)
                        .fail("a namespace id no other namespace has (" + list.element(earlier->second).key() + " has " +
                              std::to_string(nsid) + (entry.has("nsid") ? ")" : "; without \"nsid\" it is the position + 1)"));
            }
        }
    }
    if ((protocol == "ATA" || protocol == "SATA") && root.has("health") && root.member("health").has("smartAttributes")) {
        // SMART READ DATA holds 30 attributes; one past them would still be judged by SMART
        // RETURN STATUS while no one could read it. The health conditions may add their own.
        const JsonReader listed = root.member("health").member("smartAttributes");
        DriveProfile p;
        for (std::size_t i = 0; i < listed.arraySize(); ++i)
            p.health.smartAttributes.push_back({static_cast<uint8_t>(listed.element(i).member("id").number(kByte))});
        if (root.member("health").has("conditions")) p.health.conditions = root.member("health").member("conditions").texts();
        applyHealthConditions(p);
        const std::size_t added = p.health.smartAttributes.size() - listed.arraySize();
        if (p.health.smartAttributes.size() > kSmartDataAttributes)
            listed.fail("at most " + std::to_string(kSmartDataAttributes) +
                        " attributes, as the SMART READ DATA page holds" +
                        (added ? " (health.conditions add " + std::to_string(added) + ")" : std::string()));
    }
}

void validateSettings(const JsonReader& settings, const std::vector<std::string>& personalities) {
    std::vector<Member> keys;
    for (const auto& personality : personalities)
        for (auto& m : settingsKeys(personality)) {
            bool known = false;
            for (const auto& k : keys) known = known || k.name == m.name;
            if (!known) keys.push_back(std::move(m));
        }
    if (keys.empty() && settings.value().is_object() && !settings.value().empty()) {
        const std::string first = settings.value().begin().key();
        throw MachineError(settings.keyOf(first), "no such key; the drivers of this controller read no settings");
    }
    object(keys)(settings, {});
}

}  // namespace sim::drives
