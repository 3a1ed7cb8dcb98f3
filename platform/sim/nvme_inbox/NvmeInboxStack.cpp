// The simulated inbox NVMe driver (see NvmeInbox.h).
#include "platform/sim/nvme_inbox/NvmeInbox.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/Wire.h"
#include "platform/win/errors.h"

namespace sim::nvme_inbox {

namespace {

using drives::NvmeCommand;
using drives::NvmeResult;

using namespace codes;
// Plays a storage driver: it takes device control requests, checks them, turns them into NVMe
// admin commands for the simulated drive and maps the completions back to Windows errors or status
// fields. deviceIoControl() journals a request and dispatch() picks its translator. Commands reach
// the drive through run(), which holds the drive's lock for one command at a time. Both activation
// requests meet in activate(). Codes without a translator go to a handler list shared by the whole
// process and guarded by handlersLock.
constexpr DWORD kAdapterProperty = 49, kDeviceProperty = 50, kProtocolNvme = 3;
// The driver's verdicts on a protocol command; a command it does not pass on is "not supported",
// FFh (8 is a request the driver throttled).
constexpr DWORD kStatusSuccess = 1, kStatusError = 2, kStatusNotSupported = 0xFF;
// Tested in the Flags of hwActivate(), where it selects commit action 2 instead of 1.
constexpr DWORD kSwitchToExisting = 0x80000000u;
// These go into the ReturnCode field of a miniport answer, while the ioctl itself reports success.
constexpr DWORD kFwSuccess = 0, kFwError = 1, kFwInvalidParameter = 3, kFwInvalidSlot = 6, kFwInvalidImage = 7;

uint64_t le(std::span<const BYTE> b, size_t off, size_t width) { return drives::getLe(b, off, width); }
void put(std::span<BYTE> b, size_t off, uint64_t v, size_t width) { drives::putLe(b, off, v, width); }

std::string hexText(std::span<const BYTE> bytes) { return drives::toHex(bytes, true); }

// A committed image waiting for a reset is what the driver reports as a successful activation:
// the drive tells the host which reset it needs, the driver does not treat that as a failure.
bool commitAccepted(const NvmeResult& r) {
    if (r.ok()) return true;
    // The codes below have this meaning only within the command-specific type; the same number
    // under another status type is a different error.
    if (r.outcome != drives::Outcome::Completed || r.cqe.sct() != drives::nvme::kSctCommandSpecific) return false;
    uint8_t sc = r.cqe.sc();
    return sc == drives::nvme::kScActivationNeedsConventionalReset ||
           sc == drives::nvme::kScActivationNeedsSubsystemReset || sc == drives::nvme::kScActivationNeedsReset;
}

// From this build on the driver starts a committed image itself; before it, it only commits and
// leaves the reset to whoever asked.
constexpr std::array<unsigned long, 4> kSelfActivatingBuild{10, 0, 10240, 16405};

// Parses up to four dotted numbers and leaves missing ones at 0. "10.0.22621" becomes {10, 0,
// 22621, 0} and passes, while "10.0.10240" becomes {10, 0, 10240, 0} and falls short of the last
// part.
bool driverActivatesItself(const std::string& kernelVersion) {
    std::array<unsigned long, 4> parts{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t end = kernelVersion.find('.', at);
        const std::string piece = kernelVersion.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // An empty or non-numeric piece makes the version unreadable, and the driver then counts
        // as one that only commits.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return false;
        parts[i] = std::stoul(piece);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Arrays compare part by part from the left, so a higher build wins whatever its last number
    // is.
    return parts >= kSelfActivatingBuild;
}

std::mutex handlersLock;
// Built on first use, so handlers can be added while other static objects are still being
// constructed, and not destroyed at exit. Callers hold handlersLock while they touch the list.
std::vector<RequestHandler>& handlers() {
    static auto* list = new std::vector<RequestHandler>;
    return *list;
}

// One device object, for either a disk or a controller port; an empty diskNumber_ marks the port.
// It stores no drive but looks it up for each command, so changes to the machine's disks take
// effect at once. It holds a reference to the machine, which must outlive it.
class InboxNvme : public DeviceObject {
public:
    explicit InboxNvme(const DeviceBinding& b)
        : machine_(b.machine), controller_(b.controller.name), port_(b.controller.portNumber) {
        if (b.disk != nullptr) {
            diskNumber_ = b.disk->number;
            // LUNs count from 0 and namespaces from 1, so LUN 0 is namespace 1.
            nsid_ = static_cast<uint32_t>(b.disk->lun) + 1;
            // Optional overrides for the answers: "bytesReturned", "returnStatus" and "errorCode".
            // A disk takes them from its drive's description, a port from its controller's.
            settings_ = b.disk->drive.value("inboxNvme", nlohmann::json::object());
        } else {
            settings_ = b.controller.extra.is_object() ? b.controller.extra : nlohmann::json::object();
        }
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        // Journalled before dispatch, so requests that are then rejected show up too.
        machine_.record("ioctl", target(), head + hexText(in));
        IoResult r = dispatch(code, in, out);
        if (r.error == ERROR_SUCCESS) {
            char key[16];
            std::snprintf(key, sizeof key, "0x%X", code);
            const auto forced = settings_.value("bytesReturned", nlohmann::json::object());
            // The key is the code in upper-case hex without padding, such as "0x2D1400". The
            // override changes only the reported count, not the buffer, and is capped at the
            // output size.
            if (forced.contains(key)) r.bytes = std::min<DWORD>(forced[key].get<DWORD>(), static_cast<DWORD>(out.size()));
        }
        return r;
    }

private:
    std::string target() const {
        return diskNumber_ ? "disk" + std::to_string(*diskNumber_) : "port" + std::to_string(port_);
    }

    // The port handle speaks for the controller: its drive is that of the controller's first
    // NVMe disk.
    std::shared_ptr<drives::AttachedDrive> drive() {
        for (const Disk& d : machine_.disks()) {
            if (d.controller != controller_) continue;
            // A disk object accepts its own disk alone; a port object passes this test for each
            // disk of the controller and takes the first with an NVMe side.
            if (diskNumber_ && d.number != *diskNumber_) continue;
            auto attached = drives::attachDrive(machine_, d);
            if (attached && attached->nvme() != nullptr) return attached;
        }
        return nullptr;
    }

    NvmeResult run(const NvmeCommand& c, std::span<uint8_t> data) {
        auto d = drive();
        // A missing or absent drive becomes the outcome Gone, which the callers turn into a
        // failure of their own kind.
        if (!d || !d->present()) return NvmeResult{drives::Outcome::Gone, {}, 0};
        // The lock is released when this one command returns. activate() relies on that, since it
        // takes the same non-recursive mutex later for the reset.
        std::lock_guard<std::mutex> guard(d->lock());
        return d->nvme()->submitAdmin(c, data);
    }

    IoResult dispatch(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
        switch (code) {
            case kQueryProperty: return queryProperty(in, out);
            case kProtocolCommand: return protocolCommand(in, out);
            case kSetProperty: return setProperty(in);
            case kTemperature: return temperatureThreshold(in);
            case kFwDownload: return hwDownload(in);
            case kFwActivate: return hwActivate(in);
            case kScsiMiniport: return miniport(in, out);
            case kResetBus: return resetBus(in);
            default: return handOn(code, in, out);
        }
    }

    IoResult handOn(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
        std::vector<RequestHandler> list;
        {
            std::lock_guard<std::mutex> guard(handlersLock);
            // The list is copied so that handlers run without the lock; a handler may then add
            // another one or send a request of its own without a deadlock.
            list = handlers();
        }
        // The callback captures this object, so a handler must not keep it beyond the object's
        // life.
        const Target where{machine_, controller_, diskNumber_, nsid_,
                            [this](const NvmeCommand& c, std::span<uint8_t> data) { return run(c, data); }};
        // Handlers are asked in the order they were added, and the first one that returns an
        // answer ends the search.
        for (const auto& handler : list)
            if (auto answer = handler(where, code, in, out)) return *answer;
        return {ERROR_INVALID_FUNCTION, 0};
    }

    // The driver resets the controller for a bus reset, whichever of its handles it came on:
    // that is the reset a committed image waits for.
    IoResult resetBus(std::span<const BYTE> in) {
        if (in.empty()) return {ERROR_INVALID_PARAMETER, 0};
        // Recorded before the search, so a reset is journalled and succeeds even when no disk lies
        // on the requested path.
        machine_.record("bus-reset", target(), controller_);
        for (const Disk& d : machine_.disks()) {
            // The first input byte is the path id; disks of this controller on other paths are
            // left alone.
            if (d.controller != controller_ || d.pathId != in[0]) continue;
            auto attached = drives::attachDrive(machine_, d);
            if (!attached || attached->nvme() == nullptr) continue;
            std::lock_guard<std::mutex> guard(attached->lock());
            attached->nvme()->reset(drives::ResetKind::Controller);
        }
        return {ERROR_SUCCESS, 0};
    }

    IoResult queryProperty(std::span<const BYTE> in, std::span<BYTE> out) {
        using namespace query;
        // DataOffset counts from the protocol data, which starts at byte 8 of the query, hence
        // Data - 8. The size test comes first because the reads after it need those bytes.
        if (in.size() < Data || le(in, ProtocolType, 4) != kProtocolNvme || le(in, DataOffset, 4) != Data - 8)
            return {ERROR_INVALID_PARAMETER, 0};
        const DWORD property = static_cast<DWORD>(le(in, PropertyId, 4));
        // The device property needs a namespace, which a port object does not have.
        if (property != kAdapterProperty && !(property == kDeviceProperty && diskNumber_))
            return {ERROR_NOT_SUPPORTED, 0};
        const size_t length = le(in, DataLength, 4);
        // The query has to be long enough to hold the answer's data as well, since DataLength
        // describes both.
        if (Data + length > in.size()) return {ERROR_INVALID_PARAMETER, 0};
        const uint32_t value = static_cast<uint32_t>(le(in, RequestValue, 4));
        const uint32_t sub = static_cast<uint32_t>(le(in, RequestSubValue, 4));
        NvmeCommand c;
        switch (le(in, DataType, 4)) {
            case 1:  // Identify
                if (value > 1) return {ERROR_NOT_SUPPORTED, 0};
                c.opcode = 0x06;
                c.nsid = sub;
                c.cdw[0] = value;
                break;
            case 2: {  // Get Log Page
                // The drive takes the count of dwords minus one: 512 bytes give 127 and 4 bytes
                // give 0. Anything shorter would wrap below zero.
                if (length < 4) return {ERROR_INVALID_PARAMETER, 0};
                const uint32_t dwords = static_cast<uint32_t>(length / 4 - 1);
                const uint32_t sub4 = static_cast<uint32_t>(le(in, SubValue4, 4));
                c.opcode = 0x02;
                // The device property asks about the disk's own namespace, the adapter property
                // about the controller as a whole.
                c.nsid = property == kDeviceProperty ? nsid_ : 0xFFFFFFFFu;
                // The low byte is the log page, bits 8-11 the log-specific field, bit 15 retains
                // the event, and the upper half is the low part of the count. Page 02h with 512
                // bytes and SubValue4 of 0 gives 007F0002h.
                c.cdw[0] = (value & 0xFF) | (((sub4 >> 1) & 0xF) << 8) | ((sub4 & 1) << 15) | ((dwords & 0xFFFF) << 16);
                // The upper half of the dword count goes below the low 16 bits of SubValue3.
                c.cdw[1] = (dwords >> 16) | (static_cast<uint32_t>(le(in, SubValue3, 4)) << 16);
                // RequestSubValue and SubValue2 are the low and high halves of the log page
                // offset.
                c.cdw[2] = sub;
                c.cdw[3] = static_cast<uint32_t>(le(in, SubValue2, 4));
                break;
            }
            case 3:  // Get Features
                c.opcode = 0x0A;
                c.cdw[0] = value & 0xFF;
                c.cdw[1] = sub;
                break;
            default: return {ERROR_INVALID_PARAMETER, 0};
        }
        // The drive writes into a private buffer of the full requested length, so a short output
        // buffer shortens only the copy.
        drives::Bytes data(length);
        NvmeResult r = run(c, data);
        if (!r.ok()) return {ERROR_IO_DEVICE, 0};
        // The answer is a protocol data descriptor written over the query itself.
        std::fill(out.begin(), out.end(), BYTE{0});
        // The query's fields are echoed first and the descriptor's own are written over them; the
        // reverse order would lose the answer.
        std::copy_n(in.begin(), std::min(in.size(), out.size()), out.begin());
        // If the output cannot hold the part before the data, the caller gets only the echoed
        // query, with the output size as the count.
        const size_t answer = std::min(Data + length, out.size());
        if (answer >= Data) {
            put(out, 0, 48, 4);
            put(out, 4, 48, 4);
            put(out, FixedReturn, r.cqe.dw0, 4);
            std::copy_n(data.begin(), answer - Data, out.begin() + Data);
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(answer)};
    }

    IoResult protocolCommand(std::span<const BYTE> in, std::span<BYTE> out) {
        using namespace protocolCommand;
        if (in.size() < Size || out.size() < Size || le(in, ProtocolType, 4) != kProtocolNvme ||
            le(in, CommandLength, 4) != 64)
            return {ERROR_INVALID_PARAMETER, 0};
        const size_t toLength = le(in, ToDeviceLength, 4), toOffset = le(in, ToDeviceOffset, 4);
        const size_t fromLength = le(in, FromDeviceLength, 4), fromOffset = le(in, FromDeviceOffset, 4);
        // Each area is checked against its own buffer: outgoing data lies in the input, returned
        // data in the output. An area of length zero is not checked, so its offset may be
        // anything.
        if ((toLength && toOffset + toLength > in.size()) || (fromLength && fromOffset + fromLength > out.size()))
            return {ERROR_INVALID_PARAMETER, 0};
        std::copy_n(in.begin(), std::min(in.size(), out.size()), out.begin());
        const NvmeCommand c = NvmeCommand::parse(in.subspan(Command, 64));
        // This verdict stands unless the command is passed on. A refused command is therefore a
        // successful ioctl whose ReturnStatus says "not supported".
        DWORD returnStatus = kStatusNotSupported, errorCode = 0, dw0 = 0;
        // The driver keeps the asynchronous events and the security protocols to itself, and this
        // controller has no I/O queues behind the protocol command.
        const bool admin = le(in, CommandSpecific, 4) == 1;
        // Namespace Management and Attachment pass only in Windows PE; the full system's driver
        // keeps the namespaces of a running disk stack to itself.
        const bool namespaceCommand = c.opcode == 0x0D || c.opcode == 0x15;
        if (admin && c.opcode != 0x0C && c.opcode != 0x81 && c.opcode != 0x82 && (!namespaceCommand || windowsPe())) {
            // One buffer serves both directions and is as large as the longer one; outgoing bytes
            // go in before the command and returned bytes come out after it.
            drives::Bytes data(std::max(toLength, fromLength));
            if (toLength) std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(toOffset), toLength, data.begin());
            NvmeResult r = run(c, data);
            // Only a command without a completion fails the ioctl. One that the drive completed
            // with an error succeeds here and carries the drive's status in ErrorCode.
            if (r.outcome != drives::Outcome::Completed) return {ERROR_IO_DEVICE, 0};
            returnStatus = r.cqe.ok() ? kStatusSuccess : kStatusError;
            errorCode = r.cqe.status;
            dw0 = r.cqe.dw0;
            if (fromLength)
                std::copy_n(data.begin(), fromLength, out.begin() + static_cast<std::ptrdiff_t>(fromOffset));
        }
        // The overrides come last and replace the verdict alone; a command that was passed on has
        // already had its effect on the drive.
        if (settings_.contains("returnStatus")) returnStatus = settings_["returnStatus"].get<DWORD>();
        if (settings_.contains("errorCode")) errorCode = settings_["errorCode"].get<DWORD>();
        put(out, ReturnStatus, returnStatus, 4);
        put(out, ErrorCode, errorCode, 4);
        put(out, FixedReturn, dw0, 4);
        return {ERROR_SUCCESS, static_cast<DWORD>(out.size())};
    }

    // A machine is Windows PE while its registry has the WinPE key.
    bool windowsPe() const {
        static const std::string kWinPe = "software\\microsoft\\windows nt\\currentversion\\winpe";
        // The iterator from find() points into this document, so the local has to live until the
        // loop is done.
        const nlohmann::json document = machine_.document();
        const auto registry = document.find("registry");
        if (registry == document.end() || !registry->is_object()) return false;
        for (const auto& [path, values] : registry->items()) {
            std::string key = path;
            // Registry paths ignore case, so the key is lowered to match the constant.
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            // The key itself or anything below it counts; the test for a backslash keeps a longer
            // name such as "winpe2" from matching.
            if (key.rfind(kWinPe, 0) == 0 && (key.size() == kWinPe.size() || key[kWinPe.size()] == '\\')) return true;
        }
        return false;
    }

    // Callers fill in the namespace and the command dwords; the opcode is set here. The completion
    // is reduced to success or ERROR_IO_DEVICE.
    IoResult setFeatures(NvmeCommand c, std::span<uint8_t> data) {
        c.opcode = 0x09;
        return run(c, data).ok() ? IoResult{ERROR_SUCCESS, 0} : IoResult{ERROR_IO_DEVICE, 0};
    }

    IoResult setProperty(std::span<const BYTE> in) {
        using namespace setProperty;
        // Data type 3 is features, the same number that queryProperty() uses to read them.
        if (in.size() < Data || le(in, ProtocolType, 4) != kProtocolNvme || le(in, DataType, 4) != 3 ||
            le(in, DataOffset, 4) != Data - 8)
            return {ERROR_INVALID_PARAMETER, 0};
        const DWORD property = static_cast<DWORD>(le(in, PropertyId, 4));
        if (property != kAdapterProperty && !(property == kDeviceProperty && diskNumber_))
            return {ERROR_NOT_SUPPORTED, 0};
        const size_t length = le(in, DataLength, 4);
        if (Data + length > in.size()) return {ERROR_INVALID_PARAMETER, 0};
        NvmeCommand c;
        c.nsid = property == kDeviceProperty ? nsid_ : 0;
        // Value becomes CDW10, and SubValue to SubValue5 follow in order as CDW11 to CDW15.
        c.cdw = {static_cast<uint32_t>(le(in, Value, 4)),     static_cast<uint32_t>(le(in, SubValue, 4)),
                 static_cast<uint32_t>(le(in, SubValue2, 4)), static_cast<uint32_t>(le(in, SubValue3, 4)),
                 static_cast<uint32_t>(le(in, SubValue4, 4)), static_cast<uint32_t>(le(in, SubValue5, 4))};
        drives::Bytes data(in.begin() + Data, in.begin() + static_cast<std::ptrdiff_t>(Data + length));
        return setFeatures(c, data);
    }

    IoResult temperatureThreshold(std::span<const BYTE> in) {
        using namespace temperature;
        // Both the real length and the size the caller claims must cover the structure.
        if (in.size() < Total || le(in, Size, 4) < Total) return {ERROR_INVALID_PARAMETER, 0};
        // The threshold is signed: FFF6h is -10 degrees and becomes 263 kelvin. A value below -273
        // is turned away by the range test.
        const auto celsius = static_cast<int16_t>(le(in, Threshold, 2));
        const int kelvin = celsius + 273;
        if (kelvin < 0 || kelvin > 0xFFFF) return {ERROR_INVALID_PARAMETER, 0};
        NvmeCommand c;
        c.cdw[0] = 0x04;
        // Kelvin fills bits 0-15, the sensor index bits 16-19, and bit 20 marks an
        // under-temperature threshold. For sensor 0, 70 degrees is 343 kelvin: 00000157h as an
        // over threshold, 00100157h as an under one.
        c.cdw[1] = static_cast<uint32_t>(kelvin) | ((static_cast<uint32_t>(le(in, Index, 2)) & 0xF) << 16) |
                   (in[OverThreshold] ? 0u : 1u << 20);
        return setFeatures(c, {});
    }

    NvmeResult download(uint64_t offset, std::span<const BYTE> image) {
        NvmeCommand c;
        c.opcode = 0x11;
        // Size and offset go out in dwords, the size less one: 4096 bytes at offset 8192 become
        // 1023 and 2048. Callers must have passed chunkShapeOk(), since an empty image would wrap
        // here.
        c.cdw[0] = static_cast<uint32_t>(image.size() / 4 - 1);
        c.cdw[1] = static_cast<uint32_t>(offset / 4);
        drives::Bytes data(image.begin(), image.end());
        return run(c, data);
    }

    NvmeResult commit(uint8_t slot, uint8_t action) {
        NvmeCommand c;
        c.opcode = 0x10;
        // The slot takes bits 0-2 and the action the bits above: slot 2 with action 3 gives 1Ah.
        c.cdw[0] = (slot & 7u) | (static_cast<uint32_t>(action) << 3);
        return run(c, {});
    }

    static bool chunkShapeOk(uint64_t offset, uint64_t size) {
        // The last test makes sure the offset in dwords fits the 32-bit command field.
        return size != 0 && size % 4 == 0 && offset % 4 == 0 && offset / 4 <= 0xFFFFFFFFu;
    }

    IoResult hwDownload(std::span<const BYTE> in) {
        using namespace hwDownload;
        if (in.size() < Image) return {ERROR_INVALID_PARAMETER, 0};
        const uint64_t offset = le(in, Offset, 8), size = le(in, BufferSize, 8);
        // Comparing with the remaining bytes avoids a sum that a huge 64-bit size could wrap; the
        // length check above keeps the subtraction from going below zero.
        if (!chunkShapeOk(offset, size) || size > in.size() - Image) return {ERROR_INVALID_PARAMETER, 0};
        return download(offset, in.subspan(Image, size)).ok() ? IoResult{ERROR_SUCCESS, 0} : IoResult{ERROR_IO_DEVICE, 0};
    }

    IoResult hwActivate(std::span<const BYTE> in) {
        using namespace hwActivate;
        if (in.size() < Total) return {ERROR_INVALID_PARAMETER, 0};
        // Action 1 activates the newly downloaded image at the next reset, action 2 one that is
        // already in the slot.
        const uint8_t action = (le(in, Flags, 4) & kSwitchToExisting) ? 2 : 1;
        return commitAccepted(activate(in[Slot], action)) ? IoResult{ERROR_SUCCESS, 0} : IoResult{ERROR_IO_DEVICE, 0};
    }

    bool activatesWithoutReset() {
        drives::Bytes identify(4096);
        NvmeCommand id;
        id.opcode = 0x06;
        id.cdw[0] = 1;
        // Bit 4 of the firmware byte in Identify Controller says the drive can start an image
        // without a reset. A failed Identify counts as no.
        return run(id, identify).ok() && (identify[260] & 0x10) != 0;
    }

    // The commit of an activation request. A driver of a build that activates by itself asks
    // the drive to run a new image at once where the drive can, and otherwise resets the
    // controller once the drive has accepted the image for its next reset.
    NvmeResult activate(uint8_t slot, uint8_t action) {
        // Here the drive's answer goes back as it is, possibly saying that a reset is needed, so
        // callers judge it with commitAccepted().
        if (!driverActivatesItself(machine_.kernelVersion())) return commit(slot, action);
        if (action == 1 && activatesWithoutReset()) {
            // Action 3 asks the drive to start the image at once. It is tried for a new image
            // only; a switch to an existing one goes through the other branch.
            NvmeResult now = commit(slot, 3);
            if (now.ok()) {
                machine_.record("driver-activation", target(), "immediate");
                return now;
            }
            // A drive that wants a reset after all falls through to the controller reset below;
            // any other refusal ends here without one.
            if (!commitAccepted(now)) return now;
        } else {
            NvmeResult r = commit(slot, action);
            if (!commitAccepted(r)) return r;
        }
        machine_.record("driver-activation", target(), "controller reset");
        if (auto d = drive()) {
            // The lock has to be taken here because the reset does not go through run().
            std::lock_guard<std::mutex> guard(d->lock());
            d->nvme()->reset(drives::ResetKind::Controller);
        }
        // The reset has been dealt with, so the drive's earlier "needs a reset" is not passed on.
        return NvmeResult{};
    }

    // Meant for results already known to have failed: a status it does not recognise becomes the
    // general error, not success.
    static DWORD firmwareStatus(const NvmeResult& r) {
        if (r.outcome != drives::Outcome::Completed) return kFwError;
        if (r.cqe.sct() == drives::nvme::kSctCommandSpecific) {
            if (r.cqe.sc() == drives::nvme::kScInvalidFirmwareSlot) return kFwInvalidSlot;
            if (r.cqe.sc() == drives::nvme::kScInvalidFirmwareImage) return kFwInvalidImage;
        }
        return kFwError;
    }

    // STORAGE_FIRMWARE_INFO version 1, from the controller's FRMW field and its firmware slot log.
    drives::Bytes firmwareInfo() {
        drives::Bytes identify(4096), slotLog(512);
        NvmeCommand id;
        id.opcode = 0x06;
        id.cdw[0] = 1;
        NvmeCommand log;
        log.opcode = 0x02;
        log.nsid = 0xFFFFFFFFu;
        // Log page 03h, 512 bytes: 128 dwords less one is 127, which gives 007F0003h.
        log.cdw[0] = 0x03 | ((512 / 4 - 1) << 16);
        // An empty result tells miniport() that a command failed; a successful one has at least
        // the 16-byte header.
        if (!run(id, identify).ok() || !run(log, slotLog).ok()) return {};
        const uint8_t frmw = identify[260];
        // Bits 1-3 hold the number of slots and bit 0 marks slot 1 as read-only. A value of 17h
        // means three slots with the first read-only, and so 16 + 3 * 16 = 64 bytes of
        // information.
        const uint8_t slots = static_cast<uint8_t>((frmw >> 1) & 7);
        const uint8_t afi = slotLog[0];
        drives::Bytes info(16 + 16 * size_t{slots});
        put(info, 0, 1, 4);
        put(info, 4, info.size(), 4);
        info[8] = 1;
        info[9] = slots;
        info[10] = afi & 7;
        info[11] = (afi >> 4) & 7 ? (afi >> 4) & 7 : 0xFF;
        for (uint8_t s = 1; s <= slots; ++s) {
            // Bits 4-6 name the slot that starts at the next reset, and FFh stands for none. A log
            // byte of 21h reads as slot 1 active and slot 2 pending.
            const size_t at = 16 + 16 * size_t{static_cast<uint8_t>(s - 1)};
            info[at] = s;
            info[at + 1] = (s == 1 && (frmw & 1)) ? 1 : 0;
            // The log keeps slot s's revision at byte 8 * s, while its entry here starts at 16 *
            // s: slot 2 goes from log byte 16 to byte 40 of the information.
            std::copy_n(slotLog.begin() + 8 * s, 8, info.begin() + static_cast<std::ptrdiff_t>(at + 8));
        }
        return info;
    }

    IoResult miniport(std::span<const BYTE> in, std::span<BYTE> out) {
        using namespace srb;
        // A request that is not addressed to the firmware interface gets "invalid function", not
        // "invalid parameter". The length test comes first because the other two read inside those
        // 28 bytes.
        if (in.size() < 28 || std::memcmp(in.data() + Signature, "FIRMWARE", 8) != 0 ||
            le(in, ControlCode, 4) != kMiniportFirmware)
            return {ERROR_INVALID_FUNCTION, 0};
        // The output must hold the whole request, since it is copied back with the answer written
        // over it.
        if (in.size() < Head || out.size() < in.size()) return {ERROR_INVALID_PARAMETER, 0};
        const size_t offset = le(in, DataBufferOffset, 4), length = le(in, DataBufferLength, 4);
        if (offset < Head || offset + length > in.size()) return {ERROR_INVALID_PARAMETER, 0};
        std::copy(in.begin(), in.end(), out.begin());
        const auto data = in.subspan(offset, length);
        DWORD returnCode = kFwSuccess;
        // From here on failures go into ReturnCode and the ioctl succeeds. The returned count is
        // the whole request unless GET_INFO replaces it.
        size_t bytes = in.size();
        switch (le(in, Function, 4)) {
            case 1: {  // GET_INFO: as much of the information as the caller left room for
                drives::Bytes info = firmwareInfo();
                if (info.empty()) {
                    returnCode = kFwError;
                    break;
                }
                // With three slots the information takes 64 bytes; a caller with room for 32 gets
                // the header and slot 1, while the size field still says 64.
                const size_t written = std::min(info.size(), length);
                std::copy_n(info.begin(), written, out.begin() + static_cast<std::ptrdiff_t>(offset));
                bytes = offset + written;
                break;
            }
            case 2: {  // DOWNLOAD: Version, Size, Offset, BufferSize, then the image
                // This check also protects the subtraction in the size test below.
                if (length < fwDownload::Image) {
                    returnCode = kFwInvalidParameter;
                    break;
                }
                const uint64_t at = le(data, fwDownload::Offset, 8), size = le(data, fwDownload::BufferSize, 8);
                if (!chunkShapeOk(at, size) || size > length - fwDownload::Image) {
                    returnCode = kFwInvalidParameter;
                    break;
                }
                NvmeResult r = download(at, data.subspan(fwDownload::Image, size));
                if (!r.ok()) returnCode = firmwareStatus(r);
                break;
            }
            case 3: {  // ACTIVATE: the slot alone; the driver chooses the commit action
                if (length < fwActivate::Total) {
                    returnCode = kFwInvalidParameter;
                    break;
                }
                NvmeResult r = activate(data[fwActivate::SlotToActivate], 1);
                // A commit that waits for a reset is reported as success, so the caller cannot
                // tell it from one already in effect.
                if (!commitAccepted(r)) returnCode = firmwareStatus(r);
                break;
            }
            default: returnCode = kFwInvalidParameter;
        }
        // Written after the echo, which would otherwise leave the caller's own ReturnCode in
        // place.
        put(out, ReturnCode, returnCode, 4);
        return {ERROR_SUCCESS, static_cast<DWORD>(bytes)};
    }

    Machine& machine_;
    std::string controller_;
    UCHAR port_;
    std::optional<size_t> diskNumber_;
    // Stays 0 for a port object.
    uint32_t nsid_ = 0;
    nlohmann::json settings_;
};

}  // namespace

// Handlers go to the end of the list, so a new one sees only what earlier ones left unanswered.
// Existing device objects notice it at their next request, because handOn() reads the list each
// time.
void addRequestHandler(RequestHandler handler) {
    std::lock_guard<std::mutex> guard(handlersLock);
    handlers().push_back(std::move(handler));
}

// Makes the driver available under the name "inbox-nvme"; the factory builds a separate object for
// each binding it is called with.
void registerPersonalities() {
    addScsiTranslation();
    registerPersonality("inbox-nvme", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        return std::make_shared<InboxNvme>(b);
    });
}

}  // namespace sim::nvme_inbox
