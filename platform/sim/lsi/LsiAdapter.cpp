// The simulated LSI adapter library: one entry point that takes the adapter's 40-byte request
// records, answers the listing requests from the machine's "lsiAdapter" section, and carries
// pass-through blocks to the machine's drive engines through the host table it was attached
// with. It keeps no drive of its own, so firmware state changes where the machine keeps it.
//
// Return codes of its own (0 is success; faults of the configuration give any other):
//   1 unknown request, 2 unknown controller, 3 unknown device or a device without a drive,
//   4 unknown logical drive, 5 a block too small for what it says it holds, 12 the drive did not
//   answer, 13 the drive is gone.
// A fault with a return code alone keeps the request from the drive; one that also changes the
// answer (data length, count, completion status, sense, ATA status) lets it through first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/SimLibraryHost.h"

// The C linkage keeps the entry names unmangled so a loader can find them by name, and the default
// visibility keeps them exportable even when the build hides symbols.
#define SIM_LSI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using JournalWriter = void (*)(const char* action, const char* target, const char* detail);

constexpr int32_t kUnknownRequest = 1;
constexpr int32_t kUnknownController = 2;
constexpr int32_t kUnknownDevice = 3;
constexpr int32_t kUnknownLogical = 4;
constexpr int32_t kBadBlock = 5;
constexpr int32_t kTimedOut = 12;
constexpr int32_t kGone = 13;
// So much of each block goes into the journal.
constexpr uint32_t kJournalBytes = 2048;

// Guards all the state below. Both process and SimLibraryAttach hold it for their whole run, so
// requests are handled one at a time and the helpers read the state without locking. The host
// table's functions and the journal writer are called with it held; as it is not recursive,
// neither may call back into this library.
std::mutex lock;
// Apart from a fault's optional keys, the handlers index entries without testing that a key
// exists, so controllers, drives and faults must arrive with their defaults filled in.
nlohmann::json config = nlohmann::json::object();
JournalWriter journal = nullptr;
// Kept as a pointer, not copied, so the table must outlive its use here. Null until a table is
// attached; the listing requests work without one.
const sim::SimHostTable* host = nullptr;
// Both counters run parallel to the "faults" array: entry i belongs to fault i. This one counts
// matching requests, the next one the times the fault took effect.
std::vector<uint32_t> faultSeen;
std::vector<uint32_t> faultFired;

// A request record decoded from its raw bytes. The block stays the caller's memory and is written
// in place. process sets size to 0 when the block is null, so a handler's size check also rules
// out the null pointer.
struct Record {
    uint8_t type = 0;
    uint8_t command = 0;
    uint32_t controller = 0;
    uint16_t device = 0;
    uint8_t target = 0;
    uint32_t size = 0;
    uint8_t* block = nullptr;
};

// Copies bytes in host order, because fields may sit at offsets that are not aligned for T. There
// is no bounds check: the caller must have compared offset and width with the block's size.
template <typename T>
T get(const uint8_t* p, size_t offset) {
    T value{};
    std::memcpy(&value, p + offset, sizeof value);
    return value;
}

template <typename T>
void put(uint8_t* p, size_t offset, T value) {
    std::memcpy(p + offset, &value, sizeof value);
}

std::string hex(const uint8_t* p, uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

// The effects of the faults that match this request, each counted once per matching request.
struct Effects {
    // A flag of its own, since a fault may force any code, 0 included.
    bool returns = false;
    int32_t returnCode = 0;
    // Points into config, so it holds only while the lock is held and the configuration is not
    // replaced.
    const nlohmann::json* after = nullptr;  // the fault whose other effects apply afterwards
};

// The command a pass-through block carries: the ATA command register, the CDB's operation
// code or the NVMe opcode; -1 for any other request.
int opcodeOf(const Record& r) {
    if (r.type != 6 || r.block == nullptr) return -1;
    switch (r.command) {
        // The offsets are where the handlers below find the command: the CDB starts at 12, the ATA
        // command is byte 2 of the FIS at 8, and the NVMe command starts at 10.
        case 0: return r.size > 12 ? r.block[12] : -1;
        case 2: return r.size > 10 ? r.block[10] : -1;
        case 4: return r.size > 10 ? r.block[10] : -1;
        default: return -1;
    }
}

// Decides which faults take effect and advances their counters, so it must run exactly once per
// request. When several fire together, the last return code wins, and only the last fault that
// changes the answer is kept.
Effects matchFaults(const Record& r) {
    Effects effects;
    // Before the first attach the key is missing; indexing then inserts a null, whose size is 0,
    // so no fault matches.
    const auto& faults = config["faults"];
    faultSeen.resize(faults.size(), 0);
    faultFired.resize(faults.size(), 0);
    for (size_t i = 0; i < faults.size(); ++i) {
        const auto& f = faults[i];
        if (f["type"] != r.type || f["command"] != r.command) continue;
        if (f.contains("controller") && f["controller"] != r.controller) continue;
        if (f.contains("device") && f["device"] != r.device) continue;
        if (f.contains("target") && f["target"] != r.target) continue;
        // A request without a command yields -1, which equals no opcode byte, so a fault naming an
        // opcode passes it by.
        if (f.contains("opcode") && f["opcode"] != opcodeOf(r)) continue;
        // The count rises even when the fault is held back. With after 2 and times 1, the first
        // two matches pass (0 and 1 are below 2), the third fires, and the fourth finds one firing
        // already used.
        if (faultSeen[i]++ < f["after"].get<uint32_t>()) continue;
        if (faultFired[i] >= f["times"].get<uint32_t>()) continue;
        ++faultFired[i];
        if (f.contains("returnCode")) {
            effects.returns = true;
            effects.returnCode = f["returnCode"].get<int32_t>();
        }
        // A fault that also changes the answer lets the request reach the drive first.
        for (const char* key : {"dataLength", "count", "cqeStatus", "sense", "ataStatus"})
            if (f.contains(key)) effects.after = &f;
    }
    return effects;
}

// Finds a controller by its id and gives its position in the array, which is what the host table
// takes. With ids 5 and 9, id 9 gives index 1. The index is left alone when nothing matches.
const nlohmann::json* controllerOf(uint32_t id, uint32_t& index) {
    const auto& controllers = config["controllers"];
    for (size_t i = 0; i < controllers.size(); ++i)
        if (controllers[i]["id"] == id) {
            index = static_cast<uint32_t>(i);
            return &controllers[i];
        }
    return nullptr;
}

bool deviceOf(const nlohmann::json& controller, uint16_t id, uint32_t& index) {
    const auto& physical = controller["physical"];
    for (size_t i = 0; i < physical.size(); ++i)
        if (physical[i]["deviceId"] == id) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    return false;
}

// Any outcome other than completed, timed out or gone is reported as a device without a drive.
int32_t fromOutcome(int32_t outcome) {
    switch (outcome) {
        case sim::kHostCompleted: return 0;
        case sim::kHostTimedOut: return kTimedOut;
        case sim::kHostGone: return kGone;
        default: return kUnknownDevice;
    }
}

// Writes the count at `offset` (the fault's when it gives one) and as many records as the
// caller's buffer holds.
template <typename Count>
void putCount(const Record& r, uint32_t offset, Count count, const nlohmann::json* fault) {
    // A block too short for the count is left without one, and the request still succeeds. A
    // fault's count changes this number alone; the records written still follow the configuration.
    if (r.size < offset + sizeof(Count)) return;
    if (fault != nullptr && fault->contains("count")) count = static_cast<Count>((*fault)["count"].get<uint64_t>());
    put<Count>(r.block, offset, count);
}

int32_t controllerList(const Record& r, const nlohmann::json* fault) {
    const auto& controllers = config["controllers"];
    putCount<uint16_t>(r, 0, static_cast<uint16_t>(controllers.size()), fault);
    // Ids start at 4, after the two-byte count and two bytes left as they were. A 12-byte block
    // holds two ids: the second ends at 4 + 4 + 4 = 12.
    for (size_t i = 0; i < controllers.size() && 4 + 4 * i + 4 <= r.size; ++i)
        put<uint32_t>(r.block, 4 + 4 * i, controllers[i]["id"].get<uint32_t>());
    return 0;
}

int32_t physicalList(const nlohmann::json& c, const Record& r, const nlohmann::json* fault) {
    const auto& physical = c["physical"];
    putCount<uint32_t>(r, 4, static_cast<uint32_t>(physical.size()), fault);
    // Records are 24 bytes from offset 8, so 56 bytes hold two. Only the id and the type byte are
    // written; the rest of each record keeps what the caller had there.
    for (size_t i = 0; i < physical.size() && 8 + 24 * (i + 1) <= r.size; ++i) {
        put<uint16_t>(r.block, 8 + 24 * i, physical[i]["deviceId"].get<uint16_t>());
        r.block[8 + 24 * i + 6] = physical[i]["type"].get<uint8_t>();
    }
    return 0;
}

int32_t driverVersion(const nlohmann::json& c, const Record& r) {
    struct Field {
        const char* key;
        uint32_t offset, width;
    };
    static const Field fields[] = {{"signature", 0, 12}, {"osName", 12, 16},  {"osVersion", 28, 12},
                                   {"name", 40, 20},     {"version", 60, 32}, {"releaseDate", 92, 20}};
    for (const Field& f : fields) {
        // Each field is judged by its own end, so a 60-byte block gets the first four and neither
        // the version nor the date.
        if (r.size < f.offset + f.width) continue;
        std::memset(r.block + f.offset, 0, f.width);
        const std::string text = c["driver"][f.key].get<std::string>();
        // Text as long as its field fills it with no terminator; longer text is cut.
        std::memcpy(r.block + f.offset, text.data(), std::min<size_t>(text.size(), f.width));
    }
    return 0;
}

int32_t distribution(const nlohmann::json& c, const Record& r, const nlohmann::json* fault) {
    const auto& logical = c["logical"];
    putCount<int32_t>(r, 0, static_cast<int32_t>(logical.size()), fault);
    for (size_t i = 0; i < logical.size() && 8 + 36 * (i + 1) <= r.size; ++i) {
        uint8_t* record = r.block + 8 + 36 * i;
        put<uint32_t>(record, 0, logical[i]["osDisk"].get<uint32_t>());
        // The name field is filled first, so a name shorter than 16 characters ends in spaces or
        // zeros as the configuration asks.
        std::memset(record + 12, logical[i]["padding"] == "blank" ? ' ' : 0, 16);
        const std::string name = logical[i]["name"].get<std::string>();
        std::memcpy(record + 12, name.data(), std::min<size_t>(name.size(), 16));
    }
    return 0;
}

int32_t logicalList(const nlohmann::json& c, const Record& r, const nlohmann::json* fault) {
    const auto& logical = c["logical"];
    putCount<uint32_t>(r, 0, static_cast<uint32_t>(logical.size()), fault);
    for (size_t i = 0; i < logical.size() && 8 + 16 * (i + 1) <= r.size; ++i)
        r.block[8 + 16 * i] = logical[i]["targetId"].get<uint8_t>();
    return 0;
}

// Lists the device ids of the logical drive whose target id the request names. A drive without
// members succeeds with a count of 0; only an unmatched target is an error.
int32_t logicalMembers(const nlohmann::json& c, const Record& r, const nlohmann::json* fault) {
    for (const auto& logical : c["logical"]) {
        if (logical["targetId"] != r.target) continue;
        const auto& members = logical["members"];
        putCount<uint32_t>(r, 0, static_cast<uint32_t>(members.size()), fault);
        for (size_t i = 0; i < members.size() && 4 + 2 * (i + 1) <= r.size; ++i)
            put<uint16_t>(r.block, 4 + 2 * i, members[i].get<uint16_t>());
        return 0;
    }
    return kUnknownLogical;
}

// Stores the length the caller will read back. A fault's length changes only this field, not the
// data already in the block. The callers have checked that the field lies inside the block.
void reportLength(const Record& r, uint32_t offset, uint32_t length, const nlohmann::json* fault) {
    if (fault != nullptr && fault->contains("dataLength")) length = (*fault)["dataLength"].get<uint32_t>();
    put<uint32_t>(r.block, offset, length);
}

int32_t scsiPassThrough(uint32_t controller, uint32_t device, const Record& r, const nlohmann::json* fault) {
    if (r.size < 64) return kBadBlock;
    const uint32_t length = get<uint32_t>(r.block, 60);
    const uint8_t cdbLength = r.block[11];
    // Subtracting from the size, known to be at least 64, avoids the 32-bit overflow that 64 +
    // length could have. A 576-byte block carries at most 512 data bytes. The CDB has 16 bytes,
    // from 12 up to the sense area at 28.
    if (length > r.size - 64 || cdbLength == 0 || cdbLength > 16) return kBadBlock;
    uint8_t status = 0;
    uint8_t sense[32] = {};
    uint32_t senseLength = 0, transferred = 0;
    const int32_t outcome = host->scsi(controller, device, r.block + 12, cdbLength, r.block + 64, length, &status,
                                       sense, &senseLength, &transferred);
    if (outcome != sim::kHostCompleted) return fromOutcome(outcome);
    if (fault != nullptr && fault->contains("sense")) {
        std::memset(sense, 0, sizeof sense);
        const std::string text = (*fault)["sense"].get<std::string>();
        // Reads the fault's sense as pairs of hexadecimal digits: "7005" gives 0x70, 0x05 and then
        // zeros. An odd last digit and anything past 32 bytes are dropped.
        for (size_t i = 0; i + 1 < text.size() && i / 2 < sizeof sense; i += 2)
            sense[i / 2] = static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16));
    }
    // All 32 bytes are copied, so a command without sense clears what an earlier one left in the
    // block.
    std::memcpy(r.block + 28, sense, sizeof sense);
    reportLength(r, 60, r.block[4] == 2 ? transferred : length, fault);
    return 0;
}

int32_t ataPassThrough(uint32_t controller, uint32_t device, const Record& r, const nlohmann::json* fault) {
    if (r.size < 60) return kBadBlock;
    const uint32_t length = get<uint32_t>(r.block, 36);
    if (length > r.size - 60) return kBadBlock;
    const uint8_t* fis = r.block + 8;
    // Reorders the host-to-device register FIS for the host table: features, count, three LBA
    // bytes, device and command, then the high-order features, count and LBA bytes. The answer in
    // out has the same order, with error in place of features and status in place of command.
    const uint8_t in[12] = {fis[3], fis[12], fis[4], fis[5], fis[6], fis[7], fis[2], fis[11], fis[13], fis[8], fis[9], fis[10]};
    uint8_t out[12] = {};
    uint32_t transferred = 0;
    const int32_t outcome = host->ata(controller, device, in, r.block + 60, length, out, &transferred);
    if (outcome != sim::kHostCompleted) return fromOutcome(outcome);
    uint8_t* d2h = r.block + 40;
    std::memset(d2h, 0, 20);
    d2h[0] = 0x34;
    d2h[2] = out[6];
    d2h[3] = out[0];
    d2h[4] = out[2];
    d2h[5] = out[3];
    d2h[6] = out[4];
    d2h[7] = out[5];
    d2h[8] = out[9];
    d2h[9] = out[10];
    d2h[10] = out[11];
    d2h[12] = out[1];
    d2h[13] = out[8];
    if (fault != nullptr && fault->contains("ataStatus")) {
        d2h[2] = (*fault)["ataStatus"].get<uint8_t>();
        // Bit 0 of the ATA status is ERR, which calls for an error register to match. A fault
        // status of 0x51 sets it and gives 0x04; 0x50 does not, and the drive's own error value
        // stays.
        if ((d2h[2] & 0x01) != 0) d2h[3] = 0x04;  // ABRT
    }
    reportLength(r, 36, r.block[1] == 2 ? transferred : length, fault);
    return 0;
}

int32_t nvmePassThrough(uint32_t controller, uint32_t device, const Record& r, const nlohmann::json* fault) {
    if (r.size < 228) return kBadBlock;
    const uint32_t length = get<uint32_t>(r.block, 224);
    if (length > r.size - 228) return kBadBlock;
    uint8_t completion[16] = {};
    uint32_t transferred = 0;
    // This flag bit tells admin commands from I/O commands; only admin commands reach the drive.
    const bool admin = (get<uint16_t>(r.block, 138) & 0x10) != 0;
    if (admin) {
        const int32_t outcome = host->nvme(controller, device, r.block + 10, r.block + 228, length, completion, &transferred);
        if (outcome != sim::kHostCompleted) return fromOutcome(outcome);
    } else {
        // The status field sits above the phase tag in bit 0, hence the shift: code 0x01 is stored
        // as 0x0002. The request itself still returns 0, with nothing transferred.
        put<uint16_t>(completion, 14, 0x01 << 1);  // Invalid Command Opcode: no I/O queue here
    }
    // The fault's value replaces the whole 16-bit word, phase tag included, so it has to be given
    // already shifted.
    if (fault != nullptr && fault->contains("cqeStatus")) put<uint16_t>(completion, 14, (*fault)["cqeStatus"].get<uint16_t>());
    std::memcpy(r.block + 142, completion, sizeof completion);
    const uint8_t direction = r.block[2];
    reportLength(r, 224, direction == 2 || direction == 3 ? transferred : length, fault);
    return 0;
}

// Routes a request to its handler. The two type 0 requests come before the controller lookup, so
// they succeed whatever controller the record names. A non-null fault is passed on to the handlers
// that can alter their answer.
int32_t carry(const Record& r, const nlohmann::json* fault) {
    if (r.type == 0 && r.command == 0) return 0;
    if (r.type == 0 && r.command == 3) return controllerList(r, fault);
    uint32_t c = 0;
    const nlohmann::json* controller = controllerOf(r.controller, c);
    if (controller == nullptr) return kUnknownController;
    if (r.type == 1) {
        switch (r.command) {
            case 0x04: return physicalList(*controller, r, fault);
            case 0x0C: return distribution(*controller, r, fault);
            case 0x0D: return logicalList(*controller, r, fault);
            case 0x13: return driverVersion(*controller, r);
            case 0x1A:
                // The host takes the controller's position, not its id. Without a host there is
                // nothing to reset and the request still succeeds.
                if (host != nullptr) host->resetController(c);
                return 0;
            default: return kUnknownRequest;
        }
    }
    if (r.type == 3 && r.command == 0x0B) return logicalMembers(*controller, r, fault);
    if (r.type != 6) return kUnknownRequest;
    uint32_t d = 0;
    // The host is tested here, once for all three pass-through handlers, which use it without a
    // further check.
    if (host == nullptr || !deviceOf(*controller, r.device, d)) return kUnknownDevice;
    switch (r.command) {
        case 0: return scsiPassThrough(c, d, r, fault);
        case 2: return ataPassThrough(c, d, r, fault);
        case 4: return nvmePassThrough(c, d, r, fault);
        default: return kUnknownRequest;
    }
}

// Handles one request: decodes the record, keeps a copy of the block for the journal, settles the
// faults, carries the request out unless a fault withholds it, and journals the result.
[[maybe_unused]] int32_t process(void* request) {
    std::lock_guard<std::mutex> guard(lock);
    if (request == nullptr) return kBadBlock;
    const auto* raw = static_cast<const uint8_t*>(request);
    Record r;
    r.type = raw[0];
    r.command = raw[1];
    r.controller = get<uint32_t>(raw, 4);
    r.device = get<uint16_t>(raw, 8);
    r.target = raw[10];
    r.size = get<uint32_t>(raw, 28);
    // The address takes 64 bits in the record, whatever the size of a pointer in this process.
    uint64_t address = get<uint64_t>(raw, 32);
    std::memcpy(&r.block, &address, sizeof r.block);
    if (r.block == nullptr) r.size = 0;
    // Taken before the request is carried out, because the answer is written over the same block.
    const std::string received = hex(r.block, std::min(r.size, kJournalBytes));

    const Effects effects = matchFaults(r);
    int32_t code = 0;
    // A fault with only a return code skips the drive. One with a return code and, say, a count
    // lets the request through, and its code then replaces the handler's. Without a forced code
    // the handler's own result stands.
    if (!effects.returns || effects.after != nullptr) code = carry(r, effects.after);
    if (effects.returns) code = effects.returnCode;
    if (journal != nullptr) {
        char head[160];
        // At their widest, these fields take 84 characters, well within the buffer.
        std::snprintf(head, sizeof head, "controller=%u device=%u target=%u size=%u rc=%d record=", r.controller,
                      static_cast<unsigned>(r.device), static_cast<unsigned>(r.target), r.size, code);
        char target[32];
        std::snprintf(target, sizeof target, "type=%u command=%u", static_cast<unsigned>(r.type),
                      static_cast<unsigned>(r.command));
        journal("lsi.request", target, (head + hex(raw, 40) + " block=" + received).c_str());
    }
    return code;
}

}  // namespace

// Installs the journal writer, the host table and the configuration, replacing any earlier ones.
// Null text counts as an empty object.
SIM_LSI_EXPORT void SimLibraryAttach(const char* text, JournalWriter writer, const sim::SimHostTable* table) {
    std::lock_guard<std::mutex> guard(lock);
    journal = writer;
    host = table;
    // Parsing without exceptions marks bad text as discarded; the next line turns that, or any
    // document that is not an object, into an empty configuration with no controllers and no
    // faults.
    config = nlohmann::json::parse(text != nullptr ? text : "{}", nullptr, false);
    if (config.is_discarded() || !config.is_object()) config = nlohmann::json::object();
    if (!config.contains("controllers")) config["controllers"] = nlohmann::json::array();
    if (!config.contains("faults")) config["faults"] = nlohmann::json::array();
    // The counters belong to the faults just replaced; cleared, they make the new faults count
    // from zero.
    faultSeen.clear();
    faultFired.clear();
}

// Both entry names are compiled; each variant's version script (platform/sim/lsi/*.map) exports
// the one it stands for, or neither.
SIM_LSI_EXPORT int32_t ProcessLibCommandIT(void* request) { return process(request); }
SIM_LSI_EXPORT int32_t ProcessLibCommand(void* request) { return process(request); }
