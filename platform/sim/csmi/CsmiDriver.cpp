// The CSMI RAID driver and its volume disks (Csmi.h). Offsets of the CSMI buffers are written
// down here for the simulator, apart from the toolkit's structures.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/csmi/Csmi.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/JsonFields.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim::csmi {
namespace {

using drives::getLe;
using drives::putLe;

constexpr DWORD kScsiMiniport = 0x0004D008;
constexpr DWORD kQueryProperty = 0x002D1400;
constexpr uint32_t kTopologyProperty = 53;

namespace srb {
constexpr size_t Signature = 4, ControlCode = 16, ReturnCode = 20, Length = 24, Size = 28;
}
namespace driverInfo {
constexpr size_t Name = 28, Description = 109, TextRoom = 81, Major = 190, Minor = 192, Size = 204;
}
namespace phyInfo {
constexpr size_t Count = 28, Entries = 32, EntrySize = 64, MaxEntries = 32, IdentifyPhy = 20, Port = 28,
                 LinkRate = 29, AttachedType = 36, AttachedAddress = 48;
}
namespace raidInfo {
constexpr size_t Sets = 28, MaxDrives = 32, Size = 128;
}
namespace config {
constexpr size_t Index = 28, Capacity = 32, Stripe = 36, Type = 40, Status = 41, Information = 42, Count = 43,
                 Name = 44, NameRoom = 20, Drives = 64, EntrySize = 136, Model = 0, Firmware = 40, Serial = 48,
                 Address = 88, DriveStatus = 104;
}
namespace stp {
constexpr size_t Phy = 28, Port = 29, Address = 32, CommandFis = 44, Flags = 64, DataLength = 68, Connection = 72,
                 StatusFis = 76, DataBytes = 160, Data = 164, Size = 168;
}
// CSMI return codes.
constexpr uint32_t kFailed = 1, kBadControlCode = 2, kInvalidParameter = 3;

uint64_t number(const nlohmann::json& j, const char* key, uint64_t fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    // The rule the load-time check applies: base 0 would read "010" as 8 where the check saw 10.
    try {
        return sim::drives::parseUnsigned(*it, key);
    } catch (const std::exception&) {
        throw MachineError(std::string("settings.csmi.") + key, "a number");
    }
}

struct Member {
    size_t disk = 0;
    uint8_t status = 0;
    uint8_t portIdentifier = 0;
    std::vector<uint8_t> address;  // the true address, 8 bytes
    bool blankPadded = false;
};

struct RaidSet {
    std::string name;
    uint64_t type = 0, capacity = 0, stripe = 0, status = 0, information = 0;
    std::optional<uint64_t> driveCount;
    std::optional<size_t> volume;  // the volume disk's number
    nlohmann::json topology = nlohmann::json::object();
    std::vector<Member> members;
};

struct Settings {
    std::string name = "orvikraid";
    std::string description = "Orvik RAID Storage Driver";
    uint16_t major = 8, minor = 1;
    uint32_t maxDrives = 0;
    std::optional<uint64_t> phys;
    std::vector<RaidSet> sets;
    nlohmann::json faults = nlohmann::json::array();

    bool oldLayout() const {
        std::string lower = description;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return (lower.find("enterprise") != std::string::npos && major < 7) || (major == 7 && minor <= 6);
    }
};

const nlohmann::json& csmiSettings(const Controller& c) {
    static const nlohmann::json empty = nlohmann::json::object();
    if (!c.extra.is_object() || !c.extra.contains("csmi")) return empty;
    const nlohmann::json& s = c.extra["csmi"];
    if (!s.is_object()) throw MachineError("settings.csmi", "an object");
    return s;
}

std::string profileText(const Disk& disk, const char* key) {
    auto it = disk.drive.find(key);
    return it != disk.drive.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Without sets of its own the driver reports one set per volume disk of its controller (a disk
// naming its members), named by the volume's serial number: RAID-1 over several drives, RAID-0
// over one.
nlohmann::json volumeSets(const Machine& machine, const Controller& c) {
    nlohmann::json sets = nlohmann::json::array();
    for (const Disk& d : machine.disks())
        if (d.controller == c.name && !d.members.empty())
            sets.push_back({{"name", profileText(d, "serial")},
                            {"volume", d.number},
                            {"type", d.members.size() > 1 ? 1 : 0},
                            {"capacity", std::min<ULONGLONG>(d.sectors, 0xFFFFFFFFull)}});
    return sets;
}

// A set's drives: its own list, else its volume's members.
nlohmann::json setDrives(const Machine& machine, const nlohmann::json& set) {
    if (set.contains("drives")) return set["drives"];
    nlohmann::json drives = nlohmann::json::array();
    if (!set.contains("volume")) return drives;
    const uint64_t volume = number(set, "volume", 0);
    if (volume >= machine.disks().size()) throw MachineError("settings.csmi.sets.volume", "a disk number");
    for (size_t member : machine.disks()[volume].members) drives.push_back({{"disk", member}});
    return drives;
}

Settings readSettings(const Machine& machine, const Controller& c) {
    const nlohmann::json& s = csmiSettings(c);
    Settings out;
    out.name = s.value("name", out.name);
    out.description = s.value("description", out.description);
    out.major = static_cast<uint16_t>(number(s, "major", out.major));
    out.minor = static_cast<uint16_t>(number(s, "minor", out.minor));
    if (s.contains("phys")) out.phys = number(s, "phys", 0);
    if (s.contains("faults")) out.faults = s["faults"];
    size_t position = 0;
    for (const auto& js : s.contains("sets") ? s["sets"] : volumeSets(machine, c)) {
        RaidSet set;
        set.name = js.value("name", std::string());
        set.type = number(js, "type", 1);
        set.capacity = number(js, "capacity", 0);
        set.stripe = number(js, "stripe", 128);
        set.status = number(js, "status", 0);
        set.information = number(js, "information", 0);
        if (js.contains("driveCount")) set.driveCount = number(js, "driveCount", 0);
        if (js.contains("volume")) set.volume = number(js, "volume", 0);
        set.topology = js.value("topology", nlohmann::json::object());
        for (const auto& jd : setDrives(machine, js)) {
            Member m;
            m.disk = number(jd, "disk", 0);
            if (m.disk >= machine.disks().size()) throw MachineError("settings.csmi.sets.drives.disk", "a disk number");
            const Disk& d = machine.disks()[m.disk];
            m.status = static_cast<uint8_t>(number(jd, "status", 0));
            m.portIdentifier =
                static_cast<uint8_t>(number(jd, "portIdentifier", out.major >= 15 ? d.targetId : position));
            if (jd.contains("sasAddress")) {
                m.address = drives::parseHex(jd["sasAddress"].get<std::string>());
                if (m.address.size() != 8) throw MachineError("settings.csmi.sets.drives.sasAddress", "8 bytes");
                // This driver family carries the drive's port in its address (byte 1 from
                // version 15 on, byte 2 before), and its pass-through is addressed by both.
                if (!jd.contains("portIdentifier")) m.portIdentifier = m.address[out.major >= 15 ? 1 : 2];
            } else {
                m.address = {d.lun, d.targetId, m.portIdentifier, d.pathId, 0x50, 0x2B, 0x1A,
                             static_cast<uint8_t>(m.disk)};
                if (out.oldLayout()) m.address[3] = 0;
            }
            m.blankPadded = jd.value("pad", std::string("nul")) == "blank";
            set.members.push_back(std::move(m));
            ++position;
        }
        out.maxDrives = std::max<uint32_t>(out.maxDrives, static_cast<uint32_t>(set.members.size()));
        out.sets.push_back(std::move(set));
    }
    out.maxDrives = static_cast<uint32_t>(number(s, "maxDrivesPerSet", std::max<uint32_t>(out.maxDrives, 1)));
    return out;
}

void putText(std::span<BYTE> out, size_t offset, size_t room, const std::string& text, char pad) {
    for (size_t i = 0; i < room && offset + i < out.size(); ++i)
        out[offset + i] = static_cast<BYTE>(i < text.size() ? text[i] : pad);
}

class CsmiPort : public DeviceObject {
public:
    explicit CsmiPort(const DeviceBinding& b)
        : machine_(b.machine), port_(b.controller.portNumber), settings_(readSettings(b.machine, b.controller)) {
        faultSeen_.assign(settings_.faults.size(), 0);
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        machine_.record("ioctl", "port" + std::to_string(port_), head + drives::toHex(in, true));
        if (code != kScsiMiniport) return {ERROR_INVALID_FUNCTION, 0};
        if (in.size() < srb::Size || out.size() < in.size() || getLe(in, 0, 4) != srb::Size ||
            getLe(in, srb::Length, 4) > in.size() - srb::Size)
            return {ERROR_INVALID_PARAMETER, 0};
        std::copy(in.begin(), in.end(), out.begin());
        const std::string signature(reinterpret_cast<const char*>(in.data()) + srb::Signature, 8);
        const auto control = static_cast<uint32_t>(getLe(in, srb::ControlCode, 4));
        if (const nlohmann::json* fault = takeFault(signature, control, in)) {
            if (fault->contains("error")) return {static_cast<DWORD>(number(*fault, "error", 1)), 0};
            putLe(out, srb::ReturnCode, number(*fault, "returnCode", kFailed), 4);
            return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
        }
        uint32_t rc = kBadControlCode;
        const std::string sig(signature.c_str());
        if (sig == "CSMIALL" && control == 1) rc = driverInformation(out);
        else if (sig == "CSMISAS" && control == 20) rc = phyInformation(out);
        else if (sig == "CSMIARY" && control == 10) rc = raidInformation(out);
        else if (sig == "CSMIARY" && control == 11) rc = raidConfiguration(out);
        else if (sig == "CSMISAS" && control == 25) {
            auto result = passThrough(out);
            if (!result) return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
            if (result->error != ERROR_SUCCESS) return *result;
            rc = 0;
        } else if (sig != "CSMIALL" && sig != "CSMISAS" && sig != "CSMIARY") {
            // Not a CSMI request: this miniport knows no other private interface.
            return {ERROR_INVALID_FUNCTION, 0};
        }
        putLe(out, srb::ReturnCode, rc, 4);
        return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
    }

private:
    // Only a RAID configuration request (control code 11) names a set; a fault's "set" matches no
    // other request.
    static bool asksForSet(uint32_t control, std::span<const BYTE> in, uint64_t set) {
        return control == 11 && in.size() >= config::Index + 4 && getLe(in, config::Index, 4) == set;
    }

    const nlohmann::json* takeFault(const std::string& signature, uint32_t control, std::span<const BYTE> in) {
        for (size_t i = 0; i < settings_.faults.size(); ++i) {
            const nlohmann::json& f = settings_.faults[i];
            if (f.contains("signature") && signature.compare(0, f["signature"].get<std::string>().size(),
                                                             f["signature"].get<std::string>()) != 0)
                continue;
            if (f.contains("controlCode") && number(f, "controlCode", 0) != control) continue;
            if (f.contains("set") && !asksForSet(control, in, number(f, "set", 0))) continue;
            if (f.contains("times") && faultSeen_[i] >= number(f, "times", 0)) continue;
            ++faultSeen_[i];
            return &f;
        }
        return nullptr;
    }

    std::shared_ptr<drives::AttachedDrive> drive(size_t disk) const {
        return drives::attachDrive(machine_, machine_.disks()[disk]);
    }

    // The address as this driver reports it: old drivers put the port into byte 3.
    std::vector<uint8_t> reported(const Member& m) const {
        std::vector<uint8_t> a = m.address;
        if (settings_.oldLayout()) {
            a[3] = a[2];
            a[2] = 0;
        }
        return a;
    }

    uint32_t driverInformation(std::span<BYTE> out) {
        if (out.size() < driverInfo::Size) return kInvalidParameter;
        putText(out, driverInfo::Name, driverInfo::TextRoom, settings_.name, '\0');
        putText(out, driverInfo::Description, driverInfo::TextRoom, settings_.description, '\0');
        putLe(out, driverInfo::Major, settings_.major, 2);
        putLe(out, driverInfo::Minor, settings_.minor, 2);
        return 0;
    }

    uint32_t phyInformation(std::span<BYTE> out) {
        if (out.size() < phyInfo::Entries + phyInfo::EntrySize * phyInfo::MaxEntries) return kInvalidParameter;
        std::vector<const Member*> all;
        for (const auto& set : settings_.sets)
            for (const auto& m : set.members) all.push_back(&m);
        const uint64_t stated = settings_.phys.value_or(all.size());
        out[phyInfo::Count] = static_cast<BYTE>(std::min<uint64_t>(stated, 255));
        for (size_t i = 0; i < all.size() && i < phyInfo::MaxEntries; ++i) {
            const size_t e = phyInfo::Entries + phyInfo::EntrySize * i;
            out[e + phyInfo::IdentifyPhy] = static_cast<BYTE>(i);
            out[e + phyInfo::Port] = all[i]->portIdentifier;
            out[e + phyInfo::LinkRate] = 0x0A;     // 6.0 Gbit/s
            out[e + phyInfo::AttachedType] = 0x10; // end device
            const auto address = reported(*all[i]);
            std::copy(address.begin(), address.end(), out.begin() + static_cast<long>(e + phyInfo::AttachedAddress));
        }
        return 0;
    }

    uint32_t raidInformation(std::span<BYTE> out) {
        if (out.size() < raidInfo::Size) return kInvalidParameter;
        putLe(out, raidInfo::Sets, settings_.sets.size(), 4);
        putLe(out, raidInfo::MaxDrives, settings_.maxDrives, 4);
        return 0;
    }

    uint32_t raidConfiguration(std::span<BYTE> out) {
        if (out.size() < config::Drives) return kInvalidParameter;
        const auto index = static_cast<uint32_t>(getLe(out, config::Index, 4));
        if (index >= settings_.sets.size()) return kInvalidParameter;
        const RaidSet& set = settings_.sets[index];
        // The driver refuses a buffer without room for a full set, as it states the room it needs.
        if (out.size() < config::Drives + config::EntrySize * (settings_.maxDrives + 1ull)) return kInvalidParameter;
        putLe(out, config::Capacity, set.capacity, 4);
        putLe(out, config::Stripe, set.stripe, 4);
        out[config::Type] = static_cast<BYTE>(set.type);
        out[config::Status] = static_cast<BYTE>(set.status);
        out[config::Information] = static_cast<BYTE>(set.information);
        out[config::Count] = static_cast<BYTE>(set.driveCount.value_or(set.members.size()));
        putText(out, config::Name, config::NameRoom, set.name, '\0');
        for (size_t i = 0; i < set.members.size(); ++i) {
            const size_t e = config::Drives + config::EntrySize * i;
            if (e + config::EntrySize > out.size()) break;
            const Member& m = set.members[i];
            const auto attached = drive(m.disk);
            const char pad = m.blankPadded ? ' ' : '\0';
            std::string model, serial, firmware;
            if (attached && attached->ata()) {
                std::lock_guard<std::mutex> guard(attached->lock());
                model = attached->ata()->profile().model;
                serial = attached->ata()->profile().serial;
                firmware = attached->ata()->runningFirmware();
            } else if (attached && attached->nvme()) {
                // An NVMe member of the chipset RAID driver: the identity its controller reports.
                const Disk& disk = machine_.disks()[m.disk];
                model = profileText(disk, "model");
                serial = profileText(disk, "serial");
                std::lock_guard<std::mutex> guard(attached->lock());
                firmware = attached->nvme()->runningFirmware();
            }
            putText(out, e + config::Model, 40, model, pad);
            putText(out, e + config::Firmware, 8, firmware, pad);
            putText(out, e + config::Serial, 40, serial, pad);
            const auto address = reported(m);
            std::copy(address.begin(), address.end(), out.begin() + static_cast<long>(e + config::Address));
            out[e + config::DriveStatus] = m.status;
        }
        return 0;
    }

    // nullopt: answered with a return code already written.
    std::optional<IoResult> passThrough(std::span<BYTE> out) {
        auto fail = [&](uint32_t rc) -> std::optional<IoResult> {
            putLe(out, srb::ReturnCode, rc, 4);
            return std::nullopt;
        };
        if (out.size() < stp::Size) return fail(kInvalidParameter);
        const auto length = static_cast<size_t>(getLe(out, stp::DataLength, 4));
        if (length > out.size() - stp::Data) return fail(kInvalidParameter);
        const BYTE* fis = out.data() + stp::CommandFis;
        if (fis[0] != 0x27 || (fis[1] & 0x80) == 0) return fail(kInvalidParameter);
        const std::vector<uint8_t> address(out.begin() + stp::Address, out.begin() + stp::Address + 8);
        const Member* target = nullptr;
        for (const auto& set : settings_.sets)
            for (const auto& m : set.members)
                if (m.portIdentifier == out[stp::Port] && m.address == address) target = &m;
        const auto attached = target ? drive(target->disk) : nullptr;
        if (!attached || !attached->ata()) return fail(kInvalidParameter);

        drives::AtaTaskFile tf;
        tf.command = fis[2];
        tf.features = fis[3];
        tf.lbaLow = fis[4];
        tf.lbaMid = fis[5];
        tf.lbaHigh = fis[6];
        tf.device = fis[7];
        tf.lbaLowExp = fis[8];
        tf.lbaMidExp = fis[9];
        tf.lbaHighExp = fis[10];
        tf.featuresExp = fis[11];
        tf.count = fis[12];
        tf.countExp = fis[13];
        drives::AtaResult r;
        {
            std::lock_guard<std::mutex> guard(attached->lock());
            r = attached->ata()->execute(tf, std::span<uint8_t>(out.data() + stp::Data, length));
        }
        if (r.outcome != drives::Outcome::Completed) return IoResult{inbox::outcomeError(r.outcome), 0};
        BYTE* status = out.data() + stp::StatusFis;
        std::fill_n(status, 20, BYTE{0});
        out[stp::Connection] = 0;
        status[0] = 0x34;
        status[1] = 0x40;
        status[2] = r.registers.status();
        status[3] = r.registers.error();
        status[4] = r.registers.lbaLow;
        status[5] = r.registers.lbaMid;
        status[6] = r.registers.lbaHigh;
        status[7] = r.registers.device;
        status[8] = r.registers.lbaLowExp;
        status[9] = r.registers.lbaMidExp;
        status[10] = r.registers.lbaHighExp;
        status[12] = r.registers.count;
        status[13] = r.registers.countExp;
        putLe(out, stp::DataBytes, r.bytesTransferred, 4);
        return IoResult{ERROR_SUCCESS, 0};
    }

    Machine& machine_;
    UCHAR port_;
    Settings settings_;
    std::vector<uint64_t> faultSeen_;
};

// The volume disk: a SAS disk whose adapter also reports the physical devices of its set.
class CsmiVolume : public DeviceObject {
public:
    CsmiVolume(const DeviceBinding& b)
        : machine_(b.machine), number_(b.disk->number), sas_(makePersonality("sas", b)) {
        for (RaidSet& set : readSettings(b.machine, b.controller).sets)
            if (set.volume == number_) set_ = std::move(set);
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        if (code == kQueryProperty && in.size() >= 8 && getLe(in, 0, 4) == kTopologyProperty && getLe(in, 4, 4) == 0)
            return topology(out);
        return sas_->deviceIoControl(code, in, out);
    }
    IoResult read(ULONGLONG offset, std::span<BYTE> out) override { return sas_->read(offset, out); }
    IoResult write(ULONGLONG offset, std::span<const BYTE> in) override { return sas_->write(offset, in); }

private:
    struct Entry {
        size_t disk;
        uint32_t id;
    };

    IoResult topology(std::span<BYTE> out) {
        const nlohmann::json& shape = set_.topology;
        std::vector<nlohmann::json> nodes;
        if (shape.contains("nodes")) {
            for (const auto& n : shape["nodes"]) nodes.push_back(n);
        } else {
            nlohmann::json devices = nlohmann::json::array();
            for (const Member& m : set_.members) devices.push_back({{"disk", m.disk}, {"id", m.disk}});
            nodes.push_back({{"devices", devices}});
        }
        std::vector<BYTE> reply(16 + 40 * nodes.size(), 0);
        putLe(reply, 0, 1, 4);
        putLe(reply, 8, number(shape, "nodeCount", nodes.size()), 4);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const nlohmann::json devices = nodes[i].value("devices", nlohmann::json::array());
            const size_t node = 16 + 40 * i;
            const size_t dataOffset = reply.size() - node;
            putLe(reply, node, i, 4);
            putLe(reply, node + 16, number(nodes[i], "deviceCount", devices.size()), 4);
            putLe(reply, node + 20, number(nodes[i], "deviceDataLength", 136 * devices.size()), 4);
            putLe(reply, node + 24, number(nodes[i], "deviceDataOffset", dataOffset), 4);
            for (const auto& d : devices) {
                std::vector<BYTE> entry(136, 0);
                putLe(entry, 0, number(d, "id", 0), 4);
                const size_t disk = number(d, "disk", 0);
                if (disk < machine_.disks().size()) {
                    const nlohmann::json& profile = machine_.disks()[disk].drive;
                    putText(entry, 24, 8, profile.value("vendor", std::string("ATA")), '\0');
                    putText(entry, 32, 40, profile.value("model", std::string()), '\0');
                    putText(entry, 72, 16, profile.value("firmware", std::string()), '\0');
                }
                reply.insert(reply.end(), entry.begin(), entry.end());
            }
        }
        putLe(reply, 4, reply.size(), 4);
        size_t bytes = std::min(reply.size(), out.size());
        if (shape.contains("bytes")) bytes = std::min<size_t>(bytes, number(shape, "bytes", 0));
        if (reply.size() > out.size() && !shape.contains("bytes")) return {ERROR_INSUFFICIENT_BUFFER, 0};
        std::copy_n(reply.begin(), bytes, out.begin());
        return {ERROR_SUCCESS, static_cast<DWORD>(bytes)};
    }

    Machine& machine_;
    size_t number_;
    std::shared_ptr<DeviceObject> sas_;
    RaidSet set_;
};

}  // namespace

std::shared_ptr<DeviceObject> makeCsmiPort(const DeviceBinding& binding) { return std::make_shared<CsmiPort>(binding); }

bool isCsmiRequest(DWORD code, std::span<const BYTE> in) {
    if (code != kScsiMiniport || in.size() < srb::Size) return false;
    const std::string signature(reinterpret_cast<const char*>(in.data()) + srb::Signature, 8);
    return signature == std::string("CSMIALL\0", 8) || signature == std::string("CSMISAS\0", 8) ||
           signature == std::string("CSMIARY\0", 8);
}

void registerPersonalities() {
    registerPersonality("csmi", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk != nullptr) return nullptr;
        return makeCsmiPort(b);
    }, Serves::Ports);
    registerPersonality("csmi-volume", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk == nullptr) return nullptr;
        return std::make_shared<CsmiVolume>(b);
    }, Serves::Disks);
}

}  // namespace sim::csmi
