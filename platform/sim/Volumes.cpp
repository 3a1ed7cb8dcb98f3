// Drive letters and their volumes, and the Windows and system directories: GetDriveTypeA,
// the volume objects "\\.\X:" with their disk extents, GetWindowsDirectoryA and
// GetSystemDirectoryA.
//
// Every partition of a disk that names a "volume" letter is an extent of that fixed volume, in
// the order of the disks and their partitions. The machine file's "volumes" object, keyed by
// "X:", changes a letter's volume:
//   "type": "fixed"|"removable"|"cdrom"|"remote"|"ramdisk"|"unknown"   what GetDriveTypeA says
//   "reportedExtents": n     the extent count written, whatever the extents
//   "bytesReturned": n       the byte count reported (at most the buffer); the extents are still
//                            written in full, as a driver that reports less than it wrote does
#include <cstring>

#include "platform/sim/internal/JsonReader.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/kernel.h"
#include "platform/win/volume.h"

namespace sim {
namespace {

constexpr size_t kExtentsHead = 8, kExtentSize = 24;

UINT driveTypeOf(const JsonReader& r) {
    static const std::pair<const char*, UINT> types[] = {
        {"fixed", DRIVE_FIXED},   {"removable", DRIVE_REMOVABLE}, {"cdrom", DRIVE_CDROM},
        {"remote", DRIVE_REMOTE}, {"ramdisk", DRIVE_RAMDISK},     {"unknown", DRIVE_UNKNOWN}};
    std::string name = r.text();
    for (const auto& [text, type] : types)
        if (name == text) return type;
    r.fail("one of fixed, removable, cdrom, remote, ramdisk, unknown");
}

void put32(std::span<BYTE> out, size_t offset, DWORD value) { std::memcpy(out.data() + offset, &value, 4); }
void put64(std::span<BYTE> out, size_t offset, ULONGLONG value) { std::memcpy(out.data() + offset, &value, 8); }

// The volume manager's object for one letter: it knows the disk extents of its volume.
class VolumeDevice : public DeviceObject {
public:
    VolumeDevice(Machine& machine, char letter) : machine_(machine), letter_(letter) {}

    IoResult deviceIoControl(DWORD code, std::span<const BYTE>, std::span<BYTE> out) override {
        if (code != IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS) return {ERROR_INVALID_FUNCTION, 0};
        Volume volume;
        {
            std::lock_guard<std::mutex> guard(machine_.impl().lock);
            volume = machine_.impl().volumes.at(letter_);
        }
        machine_.record("ioctl", std::string("volume ") + letter_ + ":",
                        "code=560000 out=" + std::to_string(out.size()));
        // Windows wants room for the header and one extent before it says anything.
        if (out.size() < sizeof(VOLUME_DISK_EXTENTS)) return {ERROR_INSUFFICIENT_BUFFER, 0};
        DWORD count = volume.reportedExtents.value_or(static_cast<DWORD>(volume.extents.size()));
        size_t fit = std::min(volume.extents.size(), (out.size() - kExtentsHead) / kExtentSize);
        std::fill(out.begin(), out.end(), BYTE{0});
        put32(out, 0, count);
        for (size_t i = 0; i < fit; ++i) {
            std::span<BYTE> e = out.subspan(kExtentsHead + i * kExtentSize, kExtentSize);
            put32(e, 0, volume.extents[i].disk);
            put64(e, 8, volume.extents[i].offset);
            put64(e, 16, volume.extents[i].length);
        }
        DWORD bytes = static_cast<DWORD>(kExtentsHead + std::max<size_t>(fit, 1) * kExtentSize);
        if (volume.bytesReturned) bytes = std::min(*volume.bytesReturned, static_cast<DWORD>(out.size()));
        if (fit < volume.extents.size()) return {ERROR_MORE_DATA, bytes};
        return {ERROR_SUCCESS, bytes};
    }

private:
    Machine& machine_;
    char letter_;
};

}  // namespace

void readVolumes(Machine& m, const nlohmann::json& doc) {
    JsonReader root(doc, "");
    auto& impl = m.impl();
    impl.windowsDirectory = root.textOr("windowsDirectory", "C:\\Windows");
    if (impl.windowsDirectory.empty() || impl.windowsDirectory.size() >= MAX_PATH)
        root.member("windowsDirectory").fail("a path of 1 to 259 characters");
    impl.systemDirectory = root.textOr("systemDirectory", impl.windowsDirectory + "\\system32");
    if (impl.systemDirectory.empty() || impl.systemDirectory.size() >= MAX_PATH)
        root.member("systemDirectory").fail("a path of 1 to 259 characters");

    impl.volumes.clear();
    for (const auto& disk : m.disks()) {
        for (const auto& part : disk.partitions) {
            if (part.volume.empty()) continue;
            Volume& v = impl.volumes[part.volume[0]];
            v.letter = part.volume[0];
            v.driveType = DRIVE_FIXED;
            v.extents.push_back({static_cast<DWORD>(disk.number), part.offset, part.length});
        }
    }
    if (!root.has("volumes")) return;
    JsonReader section = root.member("volumes");
    section.requireObject();
    for (const auto& [name, value] : section.value().items()) {
        JsonReader r(value, "volumes." + name);
        r.requireObject();
        JsonReader(r).allow({"type", "reportedExtents", "bytesReturned"});
        char letter = name.size() == 2 && name[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))) : 0;
        if (letter < 'A' || letter > 'Z') r.fail("a drive letter and colon such as \"E:\" as the key");
        Volume& v = impl.volumes[letter];
        v.letter = letter;
        if (v.extents.empty()) v.driveType = DRIVE_FIXED;
        if (r.has("type")) v.driveType = driveTypeOf(r.member("type"));
        if (r.has("reportedExtents")) v.reportedExtents = static_cast<DWORD>(r.member("reportedExtents").number(0xFFFFFFFFull));
        if (r.has("bytesReturned")) v.bytesReturned = static_cast<DWORD>(r.member("bytesReturned").number(0xFFFFFFFFull));
    }
}

std::shared_ptr<DeviceObject> makeVolumeDevice(Machine& machine, char letter) {
    return std::make_shared<VolumeDevice>(machine, letter);
}

const std::string& Machine::windowsDirectory() const { return impl_->windowsDirectory; }
const std::string& Machine::systemDirectory() const { return impl_->systemDirectory; }

}  // namespace sim

UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
    if (lpRootPathName == nullptr) return DRIVE_NO_ROOT_DIR;
    std::string root = lpRootPathName;
    if (root.size() < 2 || root[1] != ':' || (root.size() > 2 && root.substr(2) != "\\")) return DRIVE_NO_ROOT_DIR;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    auto machine = sim::current();
    std::lock_guard<std::mutex> guard(machine->impl().lock);
    auto it = machine->impl().volumes.find(letter);
    return it == machine->impl().volumes.end() ? DRIVE_NO_ROOT_DIR : it->second.driveType;
}

namespace {

UINT directory(const char* fault, const std::string& (sim::Machine::*which)() const, LPSTR buffer, UINT size) {
    auto machine = sim::current();
    if (DWORD error = machine->takeFault(fault, "")) return sim::kernel::fail(error, UINT{0});
    return sim::kernel::copyOutText(((*machine).*which)(), buffer, size);
}

}  // namespace

// The directories keep their Windows names: the system directory's libraries are served from
// the machine (Machine::systemLibrary), and the kernel library's version from its resource.
UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return directory("GetSystemDirectory", &sim::Machine::systemDirectory, lpBuffer, uSize);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return directory("GetWindowsDirectory", &sim::Machine::windowsDirectory, lpBuffer, uSize);
}
