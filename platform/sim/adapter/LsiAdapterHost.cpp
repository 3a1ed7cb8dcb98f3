// The machine's side of the simulated LSI adapter: the "lsiAdapter" section of the machine file
// and the host functions through which the adapter library (platform/sim/lsi) runs commands on
// the drives behind the adapter.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/ProfileSchema.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/internal/JsonReader.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"

namespace sim {

namespace {

// Compared without regard to case in libraryConfiguration, which hands the adapter configuration
// to the library of this name alone.
const char* const kLibraryFile = "LSI.AdapterAPI.4.02.dll";

// The widths of the driver-version answer's texts.
struct TextField {
    const char* key;
    size_t width;
};
// Each key is both the member read from a controller's "driver" section and the member written to
// the configuration.
const TextField kDriverTexts[] = {{"signature", 12}, {"osName", 16}, {"osVersion", 12},
                                  {"name", 20},      {"version", 32}, {"releaseDate", 20}};

// Refuses a text that is too long instead of cutting it: with a width of 12, 12 characters pass
// and 13 stop the load with an error at the key.
std::string fittingText(const JsonReader& r, const char* key, size_t width, const std::string& fallback) {
    std::string text = r.textOr(key, fallback);
    if (text.size() > width) r.member(key).fail("a text of at most " + std::to_string(width) + " characters");
    return text;
}

// Turns one "physical" entry into its checked form. An entry with neither "drive" nor "disk" is
// accepted and stands for a slot without a drive, for which driveOf returns null. The machine's
// disks must already be read, since a "disk" number is looked up among them.
nlohmann::json readPhysical(const JsonReader& r, const Machine& machine, const std::filesystem::path& base) {
    JsonReader(r).allow({"deviceId", "type", "drive", "disk"});
    nlohmann::json out;
    out["deviceId"] = r.member("deviceId").number(0xFFFF);
    out["type"] = r.numberOr("type", 0, 0xFF);
    if (r.has("drive") && r.has("disk")) r.fail("either \"drive\" or \"disk\", not both");
    if (r.has("drive")) {
        const nlohmann::json& drive = r.member("drive").requireObject().value();
        try {
            drives::validateProfile(drive, base);
        } catch (const MachineError& e) {
            // The profile's checker knows only paths inside the profile, so the entry's own path
            // is put in front to make the message point into the machine file.
            throw MachineError(r.keyOf("drive") + "." + e.what());
        }
        // Only a marker: the profile itself stays in the machine's document, where driveOf fetches
        // it, and so does not appear in the configuration given to the library.
        out["drive"] = true;
    }
    if (r.has("disk")) {
        const ULONGLONG number = r.member("disk").number(0xFFFF);
        const auto& disks = machine.disks();
        if (std::none_of(disks.begin(), disks.end(), [number](const Disk& d) { return d.number == number; }))
            r.member("disk").fail("the number of a disk of the machine");
        out["disk"] = number;
    }
    return out;
}

// Every member is written out, with defaults for the optional ones, so a reader of the
// configuration finds "name", "padding" and "members" even where the machine file leaves them out.
nlohmann::json readLogical(const JsonReader& r) {
    JsonReader(r).allow({"targetId", "osDisk", "name", "padding", "members"});
    nlohmann::json out;
    out["targetId"] = r.member("targetId").number(0xFF);
    out["osDisk"] = r.member("osDisk").number(0xFFFFFFFFull);
    out["name"] = fittingText(r, "name", 16, "");
    std::string padding = r.textOr("padding", "nul");
    if (padding != "nul" && padding != "blank") r.member("padding").fail("one of nul, blank");
    out["padding"] = padding;
    out["members"] = nlohmann::json::array();
    if (r.has("members")) {
        JsonReader members = r.member("members");
        for (size_t i = 0; i < members.arraySize(); ++i) out["members"].push_back(members.element(i).number(0xFFFF));
    }
    return out;
}

// Checks one fault and copies it. Optional selectors and results are copied only when present, so
// that an absent "device" stays distinct from device 0. "after" and "times" always get a value;
// the default for "times" is also the largest it accepts.
nlohmann::json readAdapterFault(const JsonReader& r) {
    JsonReader(r).allow({"type", "command", "controller", "device", "target", "opcode", "after", "times", "returnCode",
                         "dataLength", "count", "cqeStatus", "sense", "ataStatus"});
    nlohmann::json out;
    out["type"] = r.member("type").number(0xFF);
    out["command"] = r.member("command").number(0xFF);
    if (r.has("controller")) out["controller"] = r.member("controller").number(0xFFFFFFFFull);
    if (r.has("device")) out["device"] = r.member("device").number(0xFFFF);
    if (r.has("target")) out["target"] = r.member("target").number(0xFF);
    if (r.has("opcode")) out["opcode"] = r.member("opcode").number(0xFF);
    out["after"] = r.numberOr("after", 0, 1000000);
    out["times"] = r.numberOr("times", 1000000, 1000000);
    if (r.has("returnCode")) out["returnCode"] = r.member("returnCode").signedNumber(INT32_MIN, INT32_MAX);
    if (r.has("dataLength")) out["dataLength"] = r.member("dataLength").number(0xFFFFFFFFull);
    if (r.has("count")) out["count"] = r.member("count").number(0xFFFFFFFFull);
    if (r.has("cqeStatus")) out["cqeStatus"] = r.member("cqeStatus").number(0xFFFF);
    if (r.has("ataStatus")) out["ataStatus"] = r.member("ataStatus").number(0xFF);
    if (r.has("sense")) {
        std::string hex = r.member("sense").text();
        drives::Bytes bytes = drives::parseHex(hex);
        // An empty result from a text that is not empty means the hex could not be read, while an
        // empty text is accepted as no sense bytes.
        if (bytes.size() > 32 || (bytes.empty() && !hex.empty())) r.member("sense").fail("up to 32 bytes in hex");
        out["sense"] = drives::toHex(bytes);
    }
    return out;
}

// Finds the drive at a position: both numbers are indexes into the "controllers" and "physical"
// arrays, not the "id" or "deviceId" values. Returns null for an index out of range, an empty slot
// or a disk that is not found. The configuration and the profile are copied under the machine's
// lock, which is released before any drive is attached.
std::shared_ptr<drives::AttachedDrive> driveOf(Machine& machine, uint32_t controller, uint32_t drive) {
    nlohmann::json config;
    nlohmann::json profile;
    {
        std::lock_guard<std::mutex> guard(machine.impl().lock);
        config = machine.impl().lsiAdapter;
        const nlohmann::json& doc = machine.impl().document;
        // Controller 0 and drive 2 give "/lsiAdapter/controllers/0/physical/2/drive". The same
        // indexes serve the document and the configuration because readLsiAdapter writes one entry
        // for each one it reads, in order.
        nlohmann::json::json_pointer at("/lsiAdapter/controllers/" + std::to_string(controller) + "/physical/" +
                                        std::to_string(drive) + "/drive");
        if (doc.contains(at)) profile = doc.at(at);
    }
    const auto& controllers = config["controllers"];
    if (controller >= controllers.size() || drive >= controllers[controller]["physical"].size()) return nullptr;
    const nlohmann::json& physical = controllers[controller]["physical"][drive];
    // A "disk" slot attaches one of the machine's own disks, so no profile is needed here.
    if (physical.contains("disk")) {
        const size_t number = physical["disk"].get<size_t>();
        for (const Disk& d : machine.disks())
            if (d.number == number) return drives::attachDrive(machine, d);
        return nullptr;
    }
    if (!physical.contains("drive")) return nullptr;
    const std::string key = "/lsiAdapter/controllers/" + std::to_string(controller) + "/physical/" + std::to_string(drive);
    // The key names the slot, and the last argument points at the "state" member inside that
    // slot's profile.
    return drives::attachDriveAt(machine, key, profile, nlohmann::json::json_pointer(key + "/drive/state"));
}

// A command still pending is reported as timed out, since the library's codes here have no value
// for one that may yet finish. The return after the switch covers a value outside the enumeration.
int32_t outcomeOf(drives::Outcome o) {
    switch (o) {
        case drives::Outcome::Completed: return kHostCompleted;
        case drives::Outcome::TimedOut:
        case drives::Outcome::Pending: return kHostTimedOut;
        case drives::Outcome::Gone: return kHostGone;
    }
    return kHostGone;
}

// Runs one ATA command. Both in and out are 12 bytes in the same order: the seven basic registers,
// features to command, then the five extended ones. When there is no drive, or it has no ATA side,
// out and transferred are left untouched.
int32_t hostAta(uint32_t controller, uint32_t drive, const uint8_t* in, uint8_t* data, uint32_t length, uint8_t* out,
                uint32_t* transferred) {
    auto attached = driveOf(*current(), controller, drive);
    if (!attached || attached->ata() == nullptr) return kHostNoDrive;
    drives::AtaTaskFile tf;
    tf.features = in[0];
    tf.count = in[1];
    tf.lbaLow = in[2];
    tf.lbaMid = in[3];
    tf.lbaHigh = in[4];
    tf.device = in[5];
    tf.command = in[6];
    tf.featuresExp = in[7];
    tf.countExp = in[8];
    tf.lbaLowExp = in[9];
    tf.lbaMidExp = in[10];
    tf.lbaHighExp = in[11];
    // Held until the registers are copied out, so commands that share this lock run one at a time.
    std::lock_guard<std::mutex> guard(attached->lock());
    drives::AtaResult r = attached->ata()->execute(tf, std::span<uint8_t>(data, length));
    const drives::AtaTaskFile& o = r.registers;
    const uint8_t regs[12] = {o.features, o.count, o.lbaLow, o.lbaMid, o.lbaHigh, o.device,
                              o.command, o.featuresExp, o.countExp, o.lbaLowExp, o.lbaMidExp, o.lbaHighExp};
    std::memcpy(out, regs, sizeof regs);
    *transferred = static_cast<uint32_t>(std::min<size_t>(r.bytesTransferred, length));
    return outcomeOf(r.outcome);
}

// Runs one SCSI command on the drive's target. The sense buffer must have room for 32 bytes, the
// most that is copied; 40 sense bytes would be cut to 32 and reported as 32. Status, sense and
// byte count are written whatever the outcome.
int32_t hostScsi(uint32_t controller, uint32_t drive, const uint8_t* cdb, uint32_t cdbLength, uint8_t* data,
                 uint32_t length, uint8_t* status, uint8_t* sense, uint32_t* senseLength, uint32_t* transferred) {
    auto attached = driveOf(*current(), controller, drive);
    if (!attached || attached->scsiTarget() == nullptr) return kHostNoDrive;
    std::lock_guard<std::mutex> guard(attached->lock());
    drives::ScsiResult r =
        attached->scsiTarget()->execute(std::span<const uint8_t>(cdb, cdbLength), std::span<uint8_t>(data, length));
    *status = r.status;
    *senseLength = static_cast<uint32_t>(std::min<size_t>(r.sense.size(), 32));
    // Without sense data nothing is copied, and the vector's pointer, which may then be null, is
    // not passed to memcpy.
    if (*senseLength > 0) std::memcpy(sense, r.sense.data(), *senseLength);
    *transferred = static_cast<uint32_t>(std::min<size_t>(r.bytesTransferred, length));
    return outcomeOf(r.outcome);
}

// Runs one NVMe admin command. The submission must be a full 64-byte entry, as no length comes
// with it, and the completion buffer must hold the whole completion entry. The completion is
// written even when the command timed out, so the return code has to be looked at first.
int32_t hostNvme(uint32_t controller, uint32_t drive, const uint8_t* submission, uint8_t* data, uint32_t length,
                 uint8_t* completion, uint32_t* transferred) {
    auto attached = driveOf(*current(), controller, drive);
    if (!attached || attached->nvme() == nullptr) return kHostNoDrive;
    std::lock_guard<std::mutex> guard(attached->lock());
    drives::NvmeResult r =
        attached->nvme()->submitAdmin(std::span<const uint8_t>(submission, 64), std::span<uint8_t>(data, length));
    const auto bytes = r.cqe.toBytes();
    std::memcpy(completion, bytes.data(), bytes.size());
    *transferred = static_cast<uint32_t>(std::min<size_t>(r.bytesTransferred, length));
    return outcomeOf(r.outcome);
}

// Resets the drives behind one controller, each through whichever interfaces it offers. An unknown
// controller index does nothing, and empty slots are passed over.
void hostReset(uint32_t controller) {
    auto machinePtr = current();
    Machine& machine = *machinePtr;
    size_t drives = 0;
    {
        // Only the count is taken under the lock. It must be released before the loop, because
        // driveOf locks the same mutex, which is not recursive, and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(machine.impl().lock);
        const auto& controllers = machine.impl().lsiAdapter["controllers"];
        if (controller >= controllers.size()) return;
        drives = controllers[controller]["physical"].size();
    }
    for (uint32_t i = 0; i < drives; ++i) {
        auto attached = driveOf(machine, controller, i);
        if (!attached) continue;
        std::lock_guard<std::mutex> guard(attached->lock());
        // The local variable named drives does not get in the way here: a name before "::" is
        // looked up among namespaces and types only.
        if (attached->nvme() != nullptr) attached->nvme()->reset(drives::ResetKind::Controller);
        if (attached->ata() != nullptr) attached->ata()->reset();
        if (attached->scsi() != nullptr) attached->scsi()->powerCycle();
    }
}

// Nothing may unwind into the library: a failure to reach the drive is a drive that is not there.
template <auto Function, typename... Args>
int32_t guarded(Args... args) {
    // The wrapped function is a template parameter, not an argument, so each instance is an
    // ordinary function whose address fits a slot of the host table.
    try {
        return Function(args...);
    } catch (const std::exception&) {
        return kHostNoDrive;
    }
}

// A reset has no return code, so a failure ends it silently.
void guardedReset(uint32_t controller) {
    try {
        hostReset(controller);
    } catch (const std::exception&) {
    }
}

// Filled by position: the order ATA, SCSI, NVMe, reset must follow the members of SimHostTable,
// and each argument list must match its function's signature.
const SimHostTable kHostTable{&guarded<&hostAta, uint32_t, uint32_t, const uint8_t*, uint8_t*, uint32_t, uint8_t*, uint32_t*>,
                              &guarded<&hostScsi, uint32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint8_t*,
                                       uint8_t*, uint32_t*, uint32_t*>,
                              &guarded<&hostNvme, uint32_t, uint32_t, const uint8_t*, uint8_t*, uint32_t, uint8_t*, uint32_t*>,
                              &guardedReset};

}  // namespace

// The table has static storage, so the pointer stays valid while the library runs.
const SimHostTable* libraryHostTable() { return &kHostTable; }

// Reads the section into a checked copy, stores it and then attaches each drive once. It needs the
// machine's disks and document in place, since readPhysical and driveOf use them. Without the
// section the configuration still has "controllers" and "faults", both empty.
void readLsiAdapter(Machine& machine, const nlohmann::json& doc, const std::filesystem::path& baseDir) {
    nlohmann::json config = {{"controllers", nlohmann::json::array()}, {"faults", nlohmann::json::array()}};
    if (doc.contains("lsiAdapter")) {
        JsonReader root(doc["lsiAdapter"], "lsiAdapter");
        root.requireObject().allow({"controllers", "faults"});
        if (root.has("controllers")) {
            JsonReader list = root.member("controllers");
            for (size_t i = 0; i < list.arraySize(); ++i) {
                JsonReader c = list.element(i);
                JsonReader(c).allow({"id", "driver", "physical", "logical"});
                nlohmann::json out;
                out["id"] = c.member("id").number(0xFFFFFFFFull);
                out["driver"] = nlohmann::json::object();
                // An absent "driver" section is read as an empty object, so the six texts are
                // still written, each as an empty string.
                const nlohmann::json empty = nlohmann::json::object();
                JsonReader driver = c.has("driver") ? c.member("driver") : JsonReader(empty, c.keyOf("driver"));
                driver.requireObject();
                JsonReader(driver).allow({"signature", "osName", "osVersion", "name", "version", "releaseDate"});
                for (const TextField& f : kDriverTexts) out["driver"][f.key] = fittingText(driver, f.key, f.width, "");
                out["physical"] = nlohmann::json::array();
                if (c.has("physical")) {
                    JsonReader physical = c.member("physical");
                    for (size_t j = 0; j < physical.arraySize(); ++j)
                        out["physical"].push_back(readPhysical(physical.element(j), machine, baseDir));
                }
                out["logical"] = nlohmann::json::array();
                if (c.has("logical")) {
                    JsonReader logical = c.member("logical");
                    for (size_t j = 0; j < logical.arraySize(); ++j) out["logical"].push_back(readLogical(logical.element(j)));
                }
                // Appended in file order, which keeps the indexes that driveOf uses equal to those
                // in the document.
                config["controllers"].push_back(out);
            }
        }
        if (root.has("faults")) {
            JsonReader faults = root.member("faults");
            for (size_t i = 0; i < faults.arraySize(); ++i) config["faults"].push_back(readAdapterFault(faults.element(i)));
        }
    }
    // Stored before the loop below, because driveOf reads the configuration from the machine.
    machine.impl().lsiAdapter = config;
    // Every engine now, so that a bad profile stops the load instead of a command mid-run.
    for (size_t i = 0; i < config["controllers"].size(); ++i)
        for (size_t j = 0; j < config["controllers"][i]["physical"].size(); ++j) {
            // The attached drive is dropped at once; only an error matters here. It is given the
            // slot's path, for example "lsiAdapter.controllers[0].physical[2].drive." before the
            // engine's own message.
            try {
                driveOf(machine, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            } catch (const MachineError& e) {
                throw MachineError("lsiAdapter.controllers[" + std::to_string(i) + "].physical[" + std::to_string(j) +
                                   "].drive." + e.what());
            }
        }
}

// Gives a library its configuration as JSON text. A name other than the adapter library's gets an
// empty object, and the text is made under the lock so that it shows one consistent state.
std::string Machine::libraryConfiguration(const std::string& fileName) const {
    if (!kernel::equalsIgnoreCase(fileName, kLibraryFile)) return "{}";
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->lsiAdapter.dump();
}

}  // namespace sim
