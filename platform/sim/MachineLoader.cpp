// Building a machine from its JSON description. Everything is read and checked before any
// part is built, so a bad file changes nothing and names the key at fault.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/JsonFields.h"
#include "platform/sim/drives/ProfileSchema.h"
#include "platform/sim/internal/JsonReader.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim {
namespace {

constexpr ULONGLONG kMaxDword = 0xFFFFFFFFull;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string hex(ULONGLONG value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

// Device-instance ids keep letters, digits and underscores; blanks become underscores, as the
// SCSI port driver writes vendor and product fields into them.
std::string idField(const std::string& text, size_t width) {
    std::string out;
    for (char c : text) {
        if (out.size() == width) break;
        unsigned char u = static_cast<unsigned char>(c);
        out += (std::isalnum(u) || c == '-' || c == '.') ? static_cast<char>(std::toupper(u)) : '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// A stable per-controller number for the instance suffix, as Windows derives one from the
// parent's location.
std::string uniquePart(const std::string& seed) {
    ULONGLONG h = 1469598103934665603ull;
    for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hex(h & 0xFFFFFFFFull, 8);
}

std::string defaultClassCode(const std::string& mode) {
    if (mode == "raid") return "010400";
    if (mode == "ide") return "010185";
    if (mode == "nvme") return "010802";
    if (mode == "sas") return "010700";
    return "010601";
}

// A disk's device-instance id in the form its enumerator writes. The SCSI port driver names
// vendor and product; the IDE channel puts the model and the whole 8-character revision in
// fixed-width fields, which is where a revision cut short by the storage descriptor can be read
// back from; the USB storage driver adds the 4-character revision and the drive's serial; a
// Storage Spaces virtual disk is named by its pool's GUID.
std::string diskInstanceId(const std::string& form, const std::string& vendor, const std::string& model,
                           const std::string& firmware, const std::string& serial, const std::string& unique,
                           const std::string& address) {
    auto padded = [](std::string text, size_t width) { return text + std::string(width - text.size(), '_'); };
    if (form == "ide")
        return "IDE\\DISK" + padded(idField(model, 40), 40) + padded(idField(firmware, 8), 8) + "\\5&" + unique +
               "&0&0.0.0";
    if (form == "usb")
        return "USBSTOR\\DISK&VEN_" + idField(vendor, 8) + "&PROD_" + idField(model, 16) + "&REV_" +
               idField(firmware, 4) + "\\" + (serial.empty() ? unique : idField(serial, 20)) + "&0";
    if (form == "storage")
        return "STORAGE\\DISK\\{" + kernel::lower(unique) + "-" + kernel::lower(uniquePart(model).substr(0, 4)) +
               "-11e9-9c6e-" + kernel::lower(uniquePart(serial + address)) + "0000}";
    return "SCSI\\DISK&VEN_" + idField(vendor, 8) + "&PROD_" + idField(model, 16) + "\\4&" + unique + "&0&" + address;
}

// A stack or port personality must name a registered driver: a typing error would otherwise
// give a silent plain block device.
void checkPersonality(const JsonReader& r, const std::string& name, bool forDisk) {
    const auto names = personalityNames(forDisk);
    const std::string wanted = kernel::lower(name);
    for (const auto& n : names)
        if (n == wanted) return;
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    r.fail(std::string(forDisk ? "the name of a driver stack: " : "the name of a port personality: ") + list);
}

Controller readController(const JsonReader& r, size_t index, const std::vector<Controller>& earlier) {
    r.value().is_object() ? void() : r.fail("an object");
    JsonReader(r).allow({"name", "pci", "classCode", "service", "mode", "personality", "instanceId",
                         "description", "manufacturer", "location", "driver", "port", "disableFails",
                         "enableFails", "needsReboot", "settings", "parent"});
    Controller c;
    c.index = index;
    c.name = r.member("name").text();
    if (c.name.empty()) r.member("name").fail("a non-empty name");
    const Controller* parent = nullptr;
    if (r.has("parent")) {
        c.parent = r.member("parent").text();
        for (const auto& other : earlier)
            if (other.name == c.parent) parent = &other;
        if (parent == nullptr) r.member("parent").fail("the name of a controller listed before this one");
    }
    // A child port carries its parent's PCI ids unless it names its own.
    if (parent == nullptr || r.has("pci")) {
        JsonReader pci = r.member("pci");
        JsonReader(pci).allow({"vendor", "device", "subsystem", "revision"});
        if (!pci.has("vendor")) pci.member("vendor");
        if (!pci.has("device")) pci.member("device");
        c.vendorId = pci.hexOr("vendor", 4, "");
        c.deviceId = pci.hexOr("device", 4, "");
        c.subsystem = pci.hexOr("subsystem", 8, "00000000");
        c.revision = pci.hexOr("revision", 2, "00");
    } else {
        c.vendorId = parent->vendorId;
        c.deviceId = parent->deviceId;
        c.subsystem = parent->subsystem;
        c.revision = parent->revision;
    }
    c.service = r.member("service").text();
    c.mode = r.textOr("mode", "ahci");
    if (c.mode != "ahci" && c.mode != "raid" && c.mode != "ide" && c.mode != "nvme" && c.mode != "sas")
        r.member("mode").fail("one of ahci, raid, ide, nvme, sas");
    c.classCode = r.hexOr("classCode", 6, defaultClassCode(c.mode));
    c.personality = r.textOr("personality", "");
    if (!c.personality.empty()) checkPersonality(r.member("personality"), c.personality, false);
    c.portNumber = static_cast<UCHAR>(r.numberOr("port", index, 255));
    unsigned devfn = static_cast<unsigned>(index + 1) * 8;
    if (parent != nullptr)
        c.instanceId = r.textOr("instanceId", "SCSIADAPTER\\VEN_" + c.vendorId + "&DEV_" + c.deviceId + "\\4&" +
                                                  uniquePart(parent->instanceId) + "&0&" + hex(index, 2));
    else
        c.instanceId = r.textOr("instanceId", "PCI\\VEN_" + c.vendorId + "&DEV_" + c.deviceId + "&SUBSYS_" +
                                                  c.subsystem + "&REV_" + c.revision + "\\3&" +
                                                  uniquePart("pci" + std::to_string(index)) + "&0&" +
                                                  hex(devfn, 2));
    c.description = r.textOr("description", "Storage controller");
    c.manufacturer = r.textOr("manufacturer", "Standard storage controllers");
    c.location = r.textOr("location", "PCI bus 0, device " + std::to_string(index + 1) + ", function 0");
    if (r.has("driver")) {
        JsonReader d = r.member("driver");
        JsonReader(d).allow({"version", "date", "provider", "manufacturer", "description"});
        c.driver.version = d.textOr("version", "");
        c.driver.date = d.textOr("date", "");
        c.driver.provider = d.textOr("provider", "");
        c.driver.manufacturer = d.textOr("manufacturer", c.manufacturer);
        c.driver.description = d.textOr("description", c.description);
        if (!c.driver.date.empty() && !kernel::driverDateTicks(c.driver.date))
            d.member("date").fail("a calendar date from 1601-01-01 on as YYYY-MM-DD");
    }
    c.disableFails = r.flagOr("disableFails", false);
    c.enableFails = r.flagOr("enableFails", false);
    c.needsReboot = r.flagOr("needsReboot", false);
    if (r.has("settings")) c.extra = r.member("settings").requireObject().value();
    return c;
}

Disk readDisk(const JsonReader& r, size_t number, const std::vector<Controller>& controllers,
              size_t earlierOnController) {
    JsonReader(r).allow({"controller", "address", "stack", "instanceId", "friendlyName", "hardwareIds",
                         "sectorSize", "sectors", "partitions", "storageSpaces", "drive", "idForm",
                         "interfaces", "hidden", "members"});
    Disk d;
    d.number = number;
    d.controller = r.member("controller").text();
    const Controller* controller = nullptr;
    for (const auto& c : controllers)
        if (c.name == d.controller) controller = &c;
    if (controller == nullptr) {
        std::string names;
        for (const auto& c : controllers) names += (names.empty() ? "" : ", ") + c.name;
        r.member("controller").fail("the name of a controller (" + (names.empty() ? "none defined" : names) + ")");
    }
    if (r.has("address")) {
        JsonReader a = r.member("address");
        JsonReader(a).allow({"path", "target", "lun"});
        d.pathId = static_cast<UCHAR>(a.numberOr("path", 0, 255));
        d.targetId = static_cast<UCHAR>(a.numberOr("target", 0, 255));
        d.lun = static_cast<UCHAR>(a.numberOr("lun", 0, 255));
    } else {
        // Disks without an address take the next target id on their controller.
        d.targetId = static_cast<UCHAR>(earlierOnController);
    }
    d.stack = r.member("stack").text();
    checkPersonality(r.member("stack"), d.stack, true);
    if (r.has("drive")) d.drive = r.member("drive").requireObject().value();
    else d.drive = nlohmann::json::object();

    auto driveText = [&](const char* name, const std::string& fallback) {
        auto it = d.drive.find(name);
        return it != d.drive.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    std::string model = driveText("model", "Simulated Disk");
    std::string protocol = kernel::lower(driveText("protocol", ""));
    std::string vendor = driveText("vendor", protocol == "nvme" ? "NVMe" : "");
    std::string firmware = driveText("firmware", "");

    d.friendlyName = r.textOr("friendlyName", model);
    std::string address = hex(d.pathId, 2) + hex(d.targetId, 2) + hex(d.lun, 2);
    std::string form = r.textOr("idForm", "scsi");
    if (form != "scsi" && form != "ide" && form != "usb" && form != "storage")
        r.member("idForm").fail("one of scsi, ide, usb, storage");
    std::string serial = driveText("serial", "");
    d.instanceId = r.textOr("instanceId", diskInstanceId(form, vendor, model, firmware, serial,
                                                        uniquePart(controller->instanceId), address));
    if (r.has("hardwareIds")) {
        d.hardwareIds = r.member("hardwareIds").texts();
    } else {
        std::string v = idField(vendor, 8), p = idField(model, 16), f = idField(firmware, 4);
        d.hardwareIds = {"SCSI\\Disk" + v + std::string(8 - v.size(), '_') + p + std::string(16 - p.size(), '_') + f,
                         "SCSI\\Disk" + v + std::string(8 - v.size(), '_') + p, "SCSI\\Disk" + v, "SCSI\\" + v + p,
                         "GenDisk"};
    }
    ULONGLONG sectorSize = r.numberOr("sectorSize", 512, 65536);
    if (sectorSize < 512 || (sectorSize & (sectorSize - 1)) != 0)
        r.member("sectorSize").fail("a power of two from 512 to 65536");
    d.sectorSize = static_cast<DWORD>(sectorSize);
    d.sectors = r.numberOr("sectors", 2097152, 0xFFFFFFFFFFFFull);
    if (r.has("partitions")) {
        JsonReader parts = r.member("partitions");
        size_t n = parts.arraySize();
        for (size_t i = 0; i < n; ++i) {
            JsonReader p = parts.element(i);
            JsonReader(p).allow({"offset", "length", "volume"});
            Partition part;
            part.offset = p.member("offset").number(~0ull);
            part.length = p.member("length").number(~0ull);
            part.volume = upper(p.textOr("volume", ""));
            if (!part.volume.empty() &&
                (part.volume.size() != 2 || part.volume[1] != ':' || part.volume[0] < 'A' || part.volume[0] > 'Z'))
                p.member("volume").fail("a drive letter and colon such as \"C:\"");
            // Compared without the sum, which a hostile offset would wrap past zero.
            const ULONGLONG diskBytes = d.sectors * d.sectorSize;
            if (part.length > diskBytes || part.offset > diskBytes - part.length)
                p.fail("a partition inside the disk's " + std::to_string(diskBytes) + " bytes");
            d.partitions.push_back(part);
        }
    }
    d.storageSpaces = r.flagOr("storageSpaces", false);
    d.hidden = r.flagOr("hidden", false);
    if (d.hidden) {
        // Nothing of Windows' own sees the drive, so nothing may claim that it does.
        for (const char* shown : {"partitions", "storageSpaces", "interfaces", "members"})
            if (r.has(shown)) r.member(shown).fail(std::string("no ") + shown + " on a hidden disk");
    }
    if (r.has("members")) {
        JsonReader list = r.member("members");
        for (size_t i = 0, n = list.arraySize(); i < n; ++i)
            d.members.push_back(static_cast<size_t>(list.element(i).number(4095)));
    }
    std::vector<std::string> classes{d.storageSpaces ? "pool" : "disk"};
    if (d.hidden) classes.clear();
    if (r.has("interfaces")) {
        classes = r.member("interfaces").texts();
        for (size_t i = 0; i < classes.size(); ++i) {
            if (classes[i] != "disk" && classes[i] != "pool")
                r.member("interfaces").element(i).fail("one of disk, pool");
            for (size_t j = 0; j < i; ++j)
                if (classes[j] == classes[i]) r.member("interfaces").element(i).fail("a class not named before");
        }
    }
    std::string tail = d.instanceId;
    for (char& c : tail)
        if (c == '\\') c = '#';
    for (const auto& cls : classes) {
        std::string iface = cls == "pool" ? "{7fccc86c-228a-40ad-8a58-f590af7bfdce}"
                                          : "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
        d.interfaces.emplace_back(cls, "\\\\?\\" + kernel::lower(tail) + "#" + iface);
    }
    if (!d.interfaces.empty()) d.interfacePath = d.interfaces.front().second;
    return d;
}

// A volume's members are hidden disks of its own controller, each in one volume at most.
void checkMembers(const Machine& m, const JsonReader& root) {
    const auto& disks = m.disks();
    std::vector<bool> taken(disks.size(), false);
    for (const Disk& volume : disks) {
        for (size_t i = 0; i < volume.members.size(); ++i) {
            const size_t member = volume.members[i];
            JsonReader at = root.member("disks").element(volume.number).member("members").element(i);
            if (member >= disks.size() || !disks[member].hidden || disks[member].controller != volume.controller)
                at.fail("the list position of a hidden disk on controller " + volume.controller);
            if (taken[member]) at.fail("a disk no volume names before");
            taken[member] = true;
        }
    }
}

Fault readFault(const JsonReader& r) {
    JsonReader(r).allow({"operation", "path", "ioctl", "error", "after", "times"});
    Fault f;
    f.operation = r.member("operation").text();
    // Kernel requests on a device path; device-installer and configuration-manager calls by
    // name ("SetupDiEnumDeviceInterfaces", "CM_Get_Child"), whose "path" is the device's
    // instance id (a class GUID for SetupDiGetClassDevsA) and whose "error" is the last error or
    // CONFIGRET they give; registry reads and writes (path: the key below HKEY_LOCAL_MACHINE,
    // and for a value the key, "\\" and the value's name); the directory queries (no path); and
    // creating a mutex or waiting on one (path: the mutex's name as the caller gives it).
    static const char* const operations[] = {"open",       "ioctl",           "read",
                                             "write",      "RegOpenKey",      "RegQueryValueEx", "RegEnumKeyEx",
                                             "RegSetValueEx", "GetWindowsDirectory", "GetSystemDirectory",
                                             "CreateMutexA", "WaitForSingleObject"};
    // Only the calls that consult faults: a misspelt name would otherwise inject nothing.
    static const char* const treeCalls[] = {
        "SetupDiGetClassDevsA", "SetupDiEnumDeviceInfo", "SetupDiEnumDeviceInterfaces",
        "SetupDiGetDeviceInterfaceDetailA", "SetupDiGetDeviceInstanceIdA", "SetupDiGetDeviceRegistryPropertyA",
        "SetupDiGetDeviceInstallParamsA", "SetupDiSetDeviceInstallParamsA", "SetupDiSetClassInstallParamsA",
        "SetupDiCallClassInstaller", "SetupDiBuildDriverInfoList", "SetupDiEnumDriverInfoA", "CM_Locate_DevNode_ExA",
        "CM_Reenumerate_DevNode_Ex", "CM_Get_Parent", "CM_Get_Child", "CM_Get_Sibling", "CM_Get_Device_ID_ExA"};
    bool known = false;
    std::string list, calls;
    for (const char* op : operations) {
        known = known || f.operation == op;
        list += (list.empty() ? "" : ", ") + std::string(op);
    }
    for (const char* call : treeCalls) {
        known = known || f.operation == call;
        calls += (calls.empty() ? "" : ", ") + std::string(call);
    }
    if (!known) r.member("operation").fail("one of " + list + ", or one of the calls " + calls);
    f.path = kernel::lower(r.textOr("path", ""));
    if (r.has("ioctl")) f.ioctl = static_cast<DWORD>(r.member("ioctl").number(kMaxDword));
    f.error = static_cast<DWORD>(r.member("error").number(kMaxDword));
    if (f.error == 0) r.member("error").fail("a Windows error code other than 0");
    if (r.has("times")) f.times = static_cast<unsigned>(r.member("times").number(1000000));
    if (r.has("after")) f.after = static_cast<unsigned>(r.member("after").number(1000000));
    return f;
}

}  // namespace

std::shared_ptr<Machine> Machine::fromJson(const nlohmann::json& doc, const std::string& origin) {
    return build(doc, origin, "");
}

std::shared_ptr<Machine> Machine::build(const nlohmann::json& doc, const std::string& origin, const std::string& file) {
    try {
        JsonReader root(doc, "");
        root.allow({"description", "kernelVersion", "kernelFileVersion", "kernelVersionResource", "controllers", "disks", "registry", "faults", "rescanFails",
                    "volumes", "windowsDirectory", "systemDirectory", "storageSpaces", "lsiAdapter", "console", "messageLanguage"});
        std::shared_ptr<Machine> m(new Machine());
        m->file_ = file;
        auto version = [&root](const char* key, const std::string& fallback) {
            std::string text = root.textOr(key, fallback);
            int parts = 0;
            bool ok = !text.empty();
            std::string field;
            for (char c : text + ".") {
                if (c == '.') {
                    ok = ok && !field.empty() && field.size() <= 5 && std::stoul(field) <= 65535;
                    field.clear();
                    ++parts;
                } else if (std::isdigit(static_cast<unsigned char>(c))) {
                    field += c;
                } else {
                    ok = false;
                }
            }
            if (!ok || parts != 4) root.member(key).fail("four numbers from 0 to 65535 such as \"10.0.19041.1\"");
            return text;
        };
        m->kernelVersion_ = version("kernelVersion", "10.0.19041.1");
        m->kernelFileVersion_ = version("kernelFileVersion", m->kernelVersion_);
        m->kernelVersionResource_ = root.flagOr("kernelVersionResource", true);
        m->messageLanguage_ = static_cast<DWORD>(root.numberOr("messageLanguage", 0x0409, 0xFFFF));
        if (!kernel::hasMessageTexts(m->messageLanguage_))
            root.member("messageLanguage").fail("a language of the simulated system texts: 1033 (English) or 1031 (German)");
        if (root.has("console")) {
            JsonReader console = root.member("console");
            console.allow({"window"});
            m->consoleWindow_ = console.flagOr("window", true);
        }
        if (root.has("controllers")) {
            JsonReader list = root.member("controllers");
            size_t n = list.arraySize();
            for (size_t i = 0; i < n; ++i) {
                Controller c = readController(list.element(i), i, m->controllers_);
                for (const auto& other : m->controllers_) {
                    if (other.name == c.name) list.element(i).member("name").fail("a name no other controller has");
                    if (other.portNumber == c.portNumber)
                        list.element(i).fail("a port number no other controller has (set \"port\")");
                }
                m->controllers_.push_back(std::move(c));
            }
        }
        if (root.has("disks")) {
            JsonReader list = root.member("disks");
            size_t n = list.arraySize();
            for (size_t i = 0; i < n; ++i) {
                std::string name = list.element(i).has("controller") && list.element(i).value()["controller"].is_string()
                                       ? list.element(i).value()["controller"].get<std::string>()
                                       : std::string();
                size_t earlier = 0;
                for (const auto& d : m->disks_) earlier += d.controller == name ? 1 : 0;
                m->disks_.push_back(readDisk(list.element(i), i, m->controllers_, earlier));
                for (size_t j = 0; j + 1 < m->disks_.size(); ++j)
                    if (kernel::lower(m->disks_[j].instanceId) == kernel::lower(m->disks_.back().instanceId))
                        list.element(i).fail("a disk whose instance id differs from disks[" + std::to_string(j) +
                                             "] (give it another address or instanceId)");
            }
        }
        checkMembers(*m, root);
        // Settings are read by the controller's own driver and by its disks' stacks.
        for (const Controller& c : m->controllers_) {
            if (!root.member("controllers").element(c.index).has("settings")) continue;
            std::vector<std::string> readers{kernel::lower(c.personality)};
            for (const Disk& d : m->disks_)
                if (d.controller == c.name) readers.push_back(kernel::lower(d.stack));
            drives::validateSettings(root.member("controllers").element(c.index).member("settings"), readers);
        }
        if (root.has("faults")) {
            JsonReader list = root.member("faults");
            size_t n = list.arraySize();
            for (size_t i = 0; i < n; ++i) m->impl_->faults.push_back(readFault(list.element(i)));
        }
        m->rescanFails_ = root.flagOr("rescanFails", false);
        readVolumes(*m, doc);
        readStorageSpaces(*m, doc);
        m->impl_->document = doc;
        readLsiAdapter(*m, doc, file.empty() ? std::filesystem::current_path() : std::filesystem::path(file).parent_path());

        buildDeviceTree(*m);
        buildRegistry(*m, root.has("registry") ? root.member("registry").requireObject().value()
                                               : nlohmann::json::object());

        // Device objects last: their factories may read anything above.
        for (const auto& c : m->controllers_) {
            DeviceBinding port{*m, c, nullptr};
            m->impl_->devices[kernel::lower("\\\\.\\SCSI" + std::to_string(c.portNumber) + ":")] =
                makePersonality(c.personality, port);
        }
        const std::filesystem::path base =
            file.empty() ? std::filesystem::current_path() : std::filesystem::path(file).parent_path();
        for (size_t i = 0; i < m->disks_.size(); ++i) {
            const Disk& d = m->disks_[i];
            const Controller& c = *m->controller(d.controller);
            DeviceBinding binding{*m, c, &d};
            std::shared_ptr<DeviceObject> device;
            try {
                // Every profile is checked and its engine built now, whatever the stack: a
                // stack that reaches its drive only on the first request would otherwise
                // fail there, in the middle of a run.
                drives::validateProfile(d.drive, base);
                drives::attachDrive(*m, d);
                // Only the port's driver reaches a hidden disk's drive: no path of its own.
                if (d.hidden) continue;
                device = makeDiskClassDevice(binding, makePersonality(d.stack, binding));
            } catch (const MachineError& e) {
                // Drive engines name keys inside the drive profile.
                throw MachineError("disks[" + std::to_string(i) + "].drive." + e.what());
            }
            m->impl_->devices[kernel::lower("\\\\.\\PHYSICALDRIVE" + std::to_string(d.number))] = device;
            for (const auto& iface : d.interfaces) m->impl_->devices[kernel::lower(iface.second)] = device;
        }
        for (const auto& [letter, volume] : m->impl_->volumes)
            m->impl_->devices[kernel::lower(std::string("\\\\.\\") + letter + ":")] = makeVolumeDevice(*m, letter);
        return m;
    } catch (const MachineError& e) {
        throw MachineError(origin + ": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw MachineError(origin + ": " + e.what());
    }
}

std::shared_ptr<Machine> Machine::fromFile(const std::string& path) {
    std::string text;
    try {
        text = drives::readBoundedFile(path, kMaxMachineFileBytes);
    } catch (const drives::FileRefused& e) {
        switch (e.reason()) {
            case drives::FileRefused::NotRegular:
                throw MachineError(path + ": not a regular file (a machine file is read whole; a device or a pipe "
                                          "would never end)");
            case drives::FileRefused::TooLarge:
                throw MachineError(path + ": larger than " + std::to_string(kMaxMachineFileBytes) + " bytes");
            default: throw MachineError(path + ": cannot be read (no such file, or no permission)");
        }
    }
    nlohmann::json doc = parseMachineText(text, path);
    return build(doc, path, path);
}

namespace {

// The directory of the built-in machine's state may stand where other users can make names
// (/tmp, another user's home named by HOME): whoever made it first would choose the machine
// this run loads, the files its drives read and what its write-backs replace. Missing, it is
// made for the running user alone; standing, it is used only when it is a directory of the
// running user's own, and otherwise refused with nothing in it read or replaced.
void claimStateDirectory(const std::string& stateFile) {
    const auto slash = stateFile.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string dir = stateFile.substr(0, slash);
    std::string made;
    std::stringstream parts(dir.substr(1));
    std::string part;
    while (std::getline(parts, part, '/')) {
        made += "/" + part;
        ::mkdir(made.c_str(), 0700);
    }
    auto refuse = [&dir](const std::string& what) {
        throw MachineError(dir + ": the built-in machine's state directory " + what +
                           "; it is used only when it is a directory of the running user's own, and it is left as it is");
    };
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) refuse(std::string("cannot be made: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) refuse("is a symbolic link");
    if (!S_ISDIR(st.st_mode)) refuse("is not a directory");
    if (st.st_uid != ::geteuid())
        refuse("belongs to user " + std::to_string(st.st_uid) + ", not to the running user " +
               std::to_string(::geteuid()));
}

}  // namespace

std::shared_ptr<Machine> Machine::builtIn(const std::string& stateFile, bool reset) {
    claimStateDirectory(stateFile);
    // The state is the simulator's own file: every write replaces whatever stands under its
    // name, a planted link included, and never what a link points at.
    auto load = [&stateFile] {
        std::shared_ptr<Machine> m = fromFile(stateFile);
        m->impl_->ownFile = true;
        return m;
    };
    auto startOver = [&] {
        replaceFile(stateFile, builtInDocument(), false);
        return load();
    };
    // Looked at, not opened: opening a pipe planted under the name would wait for a writer.
    struct stat st {};
    const bool exists = ::lstat(stateFile.c_str(), &st) == 0;
    if (reset || !exists) {
        // Validate before writing, so a broken built-in never replaces a good state file.
        fromJson(nlohmann::json::parse(builtInDocument()), "built-in machine");
        return startOver();
    }
    if (S_ISLNK(st.st_mode)) {
        // Not read through either: the file it points at is nobody's state of this machine.
        std::cerr << "simulated machine: " << stateFile
                  << " is a symbolic link, which the built-in machine's state never is; the built-in machine starts over"
                  << std::endl;
        return startOver();
    }
    try {
        return load();
    } catch (const MachineError& e) {
        // The state of an earlier built-in machine that today's rules refuse (a driver name
        // since corrected, say): it is the simulator's own file, so it starts over rather than
        // stopping every run until someone finds and removes it.
        std::cerr << "simulated machine: " << e.what() << "; the built-in machine starts over" << std::endl;
        return startOver();
    }
}

}  // namespace sim
