// The disk class layer (see DiskClass.h).
#include "platform/sim/disk/DiskClass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/disk/DiskLayout.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim {

namespace disk {

int32_t defaultBusType(const std::string& stack)
{
    static const std::map<std::string, int32_t> types{
        {"ahci", 0x0B}, {"sat", 0x07}, {"smart", 0x03}, {"sas", 0x0A}, {"inbox-nvme", 0x11},
        {"vexa", 0x11},  {"vexa-debug", 0x11}, {"nvmemini", 0x11}, {"nvmeraid", 0x08}, {"qurx", 0x08},
        {"quarnvm", 0x11}, {"csmi-volume", 0x08}};
    auto it = types.find(stack);
    return it == types.end() ? 0 : it->second;
}

}  // namespace disk

namespace {

using drives::Bytes;
using drives::getLe;
using drives::putLe;

constexpr DWORD kGetDeviceNumber = 0x002D1080;
constexpr DWORD kQueryProperty = 0x002D1400;
constexpr DWORD kGeometry = 0x00070000;
constexpr DWORD kGeometryEx = 0x000700A0;
constexpr DWORD kLengthInfo = 0x0007405C;
constexpr DWORD kLayoutEx = 0x00070050;
constexpr DWORD kLayout = 0x0007400C;
constexpr DWORD kScsiAddress = 0x00041018;
constexpr DWORD kScsiMiniport = 0x0004D008;
constexpr DWORD kMiniportFirmware = 0x001B0780;
constexpr DWORD kDeviceTypeDisk = 0x00000007;

// Offsets of the request and answer fields, written down here for the simulator so that it
// does not borrow the toolkit's structures.
namespace descriptor {
constexpr size_t Version = 0, Size = 4, DeviceType = 8, CommandQueueing = 11, VendorIdOffset = 12,
                 ProductIdOffset = 16, ProductRevisionOffset = 20, SerialNumberOffset = 24, BusType = 28,
                 Head = 40;
}
namespace geometry {
constexpr size_t Cylinders = 0, MediaType = 8, TracksPerCylinder = 12, SectorsPerTrack = 16, BytesPerSector = 20,
                 Size = 24, DiskSize = 24, SizeEx = 32;
}
namespace firmware {
constexpr size_t Signature = 4, ControlCode = 16, ReturnCode = 20, Function = 36, DataBufferOffset = 44,
                 DataBufferLength = 48, Head = 52;
}

constexpr DWORD kFixedMedia = 0x0C;
// The geometry Windows makes up for disks that have none: 255 heads, 63 sectors a track.
constexpr DWORD kTracksPerCylinder = 255, kSectorsPerTrack = 63;

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw MachineError(std::string("storage.") + key, "a text or null");
    return it->get<std::string>();
}

template <class T>
std::optional<T> optionalNumber(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_number_integer()) throw MachineError(std::string("storage.") + key, "a whole number");
    return it->get<T>();
}

// What the disk's stack reports, and what the machine file changes of it.
struct Settings {
    std::optional<int32_t> busType;
    std::map<std::string, std::optional<std::string>> texts;  // only the texts the file names
    std::map<std::string, DWORD> offsets;
    std::optional<DWORD> bytesReturned;
    std::optional<DWORD> bytesPerSector;
    std::optional<LONGLONG> cylinders;
    std::optional<DWORD> tracksPerCylinder;
    std::optional<DWORD> sectorsPerTrack;
    std::optional<LONGLONG> diskSize;
    std::optional<LONGLONG> length;
    bool getInfo = false;
    std::optional<DWORD> getInfoBytes;
    std::optional<BYTE> slotCount;
    std::optional<BYTE> activeSlot;
    std::optional<DWORD> dataBufferOffset;
    std::optional<std::vector<std::pair<BYTE, std::string>>> slots;
    disk::DiskLayout layout;

    static Settings fromJson(const nlohmann::json& drive, const Disk& disk)
    {
        Settings s;
        const nlohmann::json storage = drive.value("storage", nlohmann::json::object());
        if (!storage.is_object()) throw MachineError("storage", "an object");
        s.layout = disk::DiskLayout::fromJson(storage.value("layout", nlohmann::json::object()), disk);
        s.busType = optionalNumber<int32_t>(storage, "busType");
        for (const char* key : {"vendor", "product", "revision", "serial"})
            if (storage.contains(key)) s.texts[key] = optionalText(storage, key);
        const nlohmann::json offsets = storage.value("offsets", nlohmann::json::object());
        for (const auto& [key, value] : offsets.items()) {
            if (s.texts.count(key) == 0 && key != "vendor" && key != "product" && key != "revision" && key != "serial")
                throw MachineError("storage.offsets." + key, "vendor, product, revision or serial");
            if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 0xFFFFFFFFll)
                throw MachineError("storage.offsets." + key, "an offset");
            s.offsets[key] = value.get<DWORD>();
        }
        s.bytesReturned = optionalNumber<DWORD>(storage, "bytesReturned");
        s.bytesPerSector = optionalNumber<DWORD>(storage, "bytesPerSector");
        s.cylinders = optionalNumber<LONGLONG>(storage, "cylinders");
        s.tracksPerCylinder = optionalNumber<DWORD>(storage, "tracksPerCylinder");
        s.sectorsPerTrack = optionalNumber<DWORD>(storage, "sectorsPerTrack");
        s.diskSize = optionalNumber<LONGLONG>(storage, "diskSize");
        s.length = optionalNumber<LONGLONG>(storage, "length");
        if (storage.contains("getInfo")) {
            const nlohmann::json& g = storage["getInfo"];
            if (!g.is_object()) throw MachineError("storage.getInfo", "an object");
            s.getInfo = true;
            s.getInfoBytes = optionalNumber<DWORD>(g, "bytes");
            s.slotCount = optionalNumber<BYTE>(g, "slotCount");
            s.activeSlot = optionalNumber<BYTE>(g, "activeSlot");
            s.dataBufferOffset = optionalNumber<DWORD>(g, "dataBufferOffset");
            if (g.contains("slots")) {
                s.slots.emplace();
                for (const auto& slot : g["slots"])
                    s.slots->emplace_back(slot.value("number", BYTE{0}), slot.value("revision", std::string()));
            }
        }
        return s;
    }
};

// What the stack knows of its drive.
struct Report {
    std::optional<std::string> vendor, product, revision, serial;
    uint64_t blocks = 0;
    uint32_t blockSize = 512;
    std::string firmware;
};

class DiskClassDevice : public DeviceObject {
public:
    DiskClassDevice(const DeviceBinding& b, std::shared_ptr<DeviceObject> stack)
        : machine_(b.machine), disk_(*b.disk), port_(b.controller.portNumber), stack_(std::move(stack)),
          settings_(Settings::fromJson(b.disk->drive, *b.disk))
    {
    }

    DWORD open(DWORD access, DWORD share) override { return stack_->open(access, share); }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override
    {
        switch (code) {
            case kGetDeviceNumber: return deviceNumber(out);
            case kQueryProperty:
                // Only the standard device query is the class driver's; the protocol queries
                // belong to the stack.
                if (in.size() >= 8 && getLe(in, 0, 4) == 0 && getLe(in, 4, 4) == 0)
                    return journalled(code, in, out, [&] { return deviceDescriptor(out); });
                break;
            case kGeometryEx: return journalled(code, in, out, [&] { return geometryAnswer(out, true); });
            case kGeometry: return journalled(code, in, out, [&] { return geometryAnswer(out, false); });
            case kLengthInfo: return journalled(code, in, out, [&] { return lengthAnswer(out); });
            case kLayoutEx: return journalled(code, in, out, [&] { return settings_.layout.extended(out); });
            case kLayout: return journalled(code, in, out, [&] { return settings_.layout.classic(out); });
            case kScsiAddress: return journalled(code, in, out, [&] { return scsiAddress(out); });
            case kScsiMiniport:
                if (settings_.getInfo && isGetInfo(in))
                    return journalled(code, in, out, [&] { return getInfo(in, out); });
                break;
            default: break;
        }
        return stack_->deviceIoControl(code, in, out);
    }

    IoResult read(ULONGLONG offset, std::span<BYTE> out) override { return stack_->read(offset, out); }
    IoResult write(ULONGLONG offset, std::span<const BYTE> in) override { return stack_->write(offset, in); }

private:
    template <class Answer>
    IoResult journalled(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, Answer answer)
    {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        machine_.record("ioctl", "disk" + std::to_string(disk_.number), head + drives::toHex(in, true));
        return answer();
    }

    IoResult deviceNumber(std::span<BYTE> out) const
    {
        // DeviceType, DeviceNumber, PartitionNumber (0 for the whole disk), 32 bits each.
        if (out.size() < 12) return {ERROR_INSUFFICIENT_BUFFER, 0};
        putLe(out, 0, kDeviceTypeDisk, 4);
        putLe(out, 4, disk_.number, 4);
        putLe(out, 8, 0, 4);
        return {ERROR_SUCCESS, 12};
    }

    // Read from the drive engine each time, so that a firmware change shows at once.
    Report report()
    {
        Report r;
        r.blocks = disk_.sectors;
        r.blockSize = disk_.sectorSize;
        r.product = disk_.friendlyName;
        auto drive = drives::attachDrive(machine_, disk_);
        if (!drive) return r;
        std::lock_guard<std::mutex> guard(drive->lock());
        auto inquiryTexts = [&r](const Bytes& inquiry, const Bytes& serialPage) {
            auto raw = [&inquiry](size_t offset, size_t width) {
                std::string s;
                for (size_t i = 0; i < width && offset + i < inquiry.size(); ++i)
                    s.push_back(static_cast<char>(inquiry[offset + i]));
                return s;
            };
            r.vendor = raw(8, 8);
            r.product = raw(16, 16);
            r.revision = raw(32, 4);
            const size_t length = static_cast<size_t>(drives::getBe(serialPage, 2, 2));
            r.serial = serialPage.size() >= 4 ? std::string(serialPage.begin() + 4,
                                                            serialPage.begin() + static_cast<std::ptrdiff_t>(
                                                                                     std::min(serialPage.size(), 4 + length)))
                                              : std::string();
        };
        if (drives::AtaDrive* ata = drive->ata()) {
            if (auto* sat = dynamic_cast<drives::SatLayer*>(drive->scsiTarget()))
                inquiryTexts(sat->inquiryData(), sat->vpdPage(0x80));
            r.blocks = ata->profile().capacityBlocks;
            r.blockSize = ata->profile().logicalSectorSize;
            r.firmware = ata->state().firmware;
        } else if (drives::ScsiDrive* scsi = drive->scsi()) {
            inquiryTexts(scsi->inquiryData(), scsi->vpdPage(0x80));
            r.blocks = scsi->profile().capacityBlocks;
            r.blockSize = scsi->profile().logicalSectorSize;
            r.firmware = scsi->runningFirmware();
        } else if (drives::NvmeController* nvme = drive->nvme()) {
            // The NVMe driver reports the controller's own texts whole; there is no vendor field.
            r.vendor.reset();
            r.product = nvme->profile().model;
            r.revision = nvme->runningFirmware();
            r.serial = nvme->profile().serial;
            r.firmware = nvme->runningFirmware();
            const uint32_t nsid = static_cast<uint32_t>(disk_.lun) + 1;
            for (const auto& ns : nvme->namespaces())
                if (ns.nsid == nsid) {
                    r.blocks = ns.sizeBlocks;
                    r.blockSize = ns.lbaSize;
                }
        }
        return r;
    }

    IoResult deviceDescriptor(std::span<BYTE> out)
    {
        using namespace descriptor;
        if (out.size() < 8) return {ERROR_INSUFFICIENT_BUFFER, 0};
        const Report r = report();
        std::map<std::string, std::optional<std::string>> texts{
            {"vendor", r.vendor}, {"product", r.product}, {"revision", r.revision}, {"serial", r.serial}};
        for (const auto& [key, text] : settings_.texts) texts[key] = text;

        Bytes d(Head, 0);
        putLe(d, Version, Head, 4);
        d[DeviceType] = 0x00;  // direct access block device
        d[CommandQueueing] = 1;
        const std::pair<const char*, size_t> fields[] = {{"vendor", VendorIdOffset},
                                                          {"product", ProductIdOffset},
                                                          {"revision", ProductRevisionOffset},
                                                          {"serial", SerialNumberOffset}};
        for (const auto& [key, field] : fields) {
            const auto& text = texts[key];
            if (text) {
                putLe(d, field, d.size(), 4);
                d.insert(d.end(), text->begin(), text->end());
                d.push_back(0);
            }
            if (auto it = settings_.offsets.find(key); it != settings_.offsets.end()) putLe(d, field, it->second, 4);
        }
        putLe(d, BusType, static_cast<uint32_t>(settings_.busType.value_or(disk::defaultBusType(disk_.stack))), 4);
        putLe(d, Size, d.size(), 4);
        size_t bytes = std::min(out.size(), d.size());
        if (settings_.bytesReturned) bytes = std::min<size_t>(bytes, *settings_.bytesReturned);
        std::copy_n(d.begin(), bytes, out.begin());
        return {ERROR_SUCCESS, static_cast<DWORD>(bytes)};
    }

    IoResult geometryAnswer(std::span<BYTE> out, bool extended)
    {
        using namespace geometry;
        const size_t need = extended ? SizeEx : Size;
        if (out.size() < need) return {ERROR_INSUFFICIENT_BUFFER, 0};
        const Report r = report();
        const uint64_t bytes = r.blocks * r.blockSize;
        const uint64_t perCylinder = uint64_t{kTracksPerCylinder} * kSectorsPerTrack * r.blockSize;
        std::fill_n(out.begin(), need, BYTE{0});
        putLe(out, Cylinders, static_cast<uint64_t>(settings_.cylinders.value_or(static_cast<LONGLONG>(bytes / perCylinder))), 8);
        putLe(out, MediaType, kFixedMedia, 4);
        putLe(out, TracksPerCylinder, settings_.tracksPerCylinder.value_or(kTracksPerCylinder), 4);
        putLe(out, SectorsPerTrack, settings_.sectorsPerTrack.value_or(kSectorsPerTrack), 4);
        putLe(out, BytesPerSector, settings_.bytesPerSector.value_or(r.blockSize), 4);
        if (extended) putLe(out, DiskSize, static_cast<uint64_t>(settings_.diskSize.value_or(static_cast<LONGLONG>(bytes))), 8);
        return {ERROR_SUCCESS, static_cast<DWORD>(need)};
    }

    IoResult lengthAnswer(std::span<BYTE> out)
    {
        if (out.size() < 8) return {ERROR_INSUFFICIENT_BUFFER, 0};
        const Report r = report();
        putLe(out, 0, static_cast<uint64_t>(settings_.length.value_or(static_cast<LONGLONG>(r.blocks * r.blockSize))), 8);
        return {ERROR_SUCCESS, 8};
    }

    IoResult scsiAddress(std::span<BYTE> out) const
    {
        if (out.size() < 8) return {ERROR_INSUFFICIENT_BUFFER, 0};
        putLe(out, 0, 8, 4);
        out[4] = port_;
        out[5] = disk_.pathId;
        out[6] = disk_.targetId;
        out[7] = disk_.lun;
        return {ERROR_SUCCESS, 8};
    }

    static bool isGetInfo(std::span<const BYTE> in)
    {
        using namespace firmware;
        return in.size() >= Head && std::memcmp(in.data() + Signature, "FIRMWARE", 8) == 0 &&
               getLe(in, ControlCode, 4) == kMiniportFirmware && getLe(in, Function, 4) == 1;
    }

    IoResult getInfo(std::span<const BYTE> in, std::span<BYTE> out)
    {
        using namespace firmware;
        const size_t offset = static_cast<size_t>(getLe(in, DataBufferOffset, 4));
        const size_t length = static_cast<size_t>(getLe(in, DataBufferLength, 4));
        if (out.size() < in.size() || offset < Head || offset > in.size() || length > in.size() - offset)
            return {ERROR_INVALID_PARAMETER, 0};
        std::vector<std::pair<BYTE, std::string>> slots =
            settings_.slots.value_or(std::vector<std::pair<BYTE, std::string>>{{1, report().firmware}});
        Bytes info(16 + 16 * slots.size(), 0);
        putLe(info, 0, 1, 4);
        putLe(info, 4, info.size(), 4);
        info[9] = settings_.slotCount.value_or(static_cast<BYTE>(slots.size()));
        info[10] = settings_.activeSlot.value_or(1);
        info[11] = 0xFF;  // nothing pending
        for (size_t i = 0; i < slots.size(); ++i) {
            info[16 + 16 * i] = slots[i].first;
            const std::string& revision = slots[i].second;
            std::copy_n(revision.begin(), std::min<size_t>(8, revision.size()), info.begin() + static_cast<std::ptrdiff_t>(24 + 16 * i));
        }
        std::copy(in.begin(), in.end(), out.begin());
        const size_t written = std::min(info.size(), length);
        std::copy_n(info.begin(), written, out.begin() + static_cast<std::ptrdiff_t>(offset));
        putLe(out, ReturnCode, 0, 4);
        if (settings_.dataBufferOffset) putLe(out, DataBufferOffset, *settings_.dataBufferOffset, 4);
        const size_t bytes = settings_.getInfoBytes.value_or(static_cast<DWORD>(offset + written));
        return {ERROR_SUCCESS, static_cast<DWORD>(std::min(bytes, out.size()))};
    }

    Machine& machine_;
    const Disk& disk_;
    UCHAR port_;
    std::shared_ptr<DeviceObject> stack_;
    Settings settings_;
};

}  // namespace

std::shared_ptr<DeviceObject> makeDiskClassDevice(const DeviceBinding& binding, std::shared_ptr<DeviceObject> stack)
{
    return std::make_shared<DiskClassDevice>(binding, std::move(stack));
}

}  // namespace sim
