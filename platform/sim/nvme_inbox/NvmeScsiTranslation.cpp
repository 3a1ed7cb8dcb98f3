// The inbox NVMe driver's SCSI side on a namespace disk: SCSI pass-through translated to the
// controller's Identify data as the NVM Express SCSI translation describes it. Hosts send the
// standard INQUIRY, VPD pages 00h, 80h and 83h, READ CAPACITY (10)/(16), TEST UNIT READY,
// REQUEST SENSE and the security protocol commands (carried as Security Send and Receive, for
// the controller's TPer); everything else, ATA PASS-THROUGH included, is ILLEGAL REQUEST. The driver
// carries neither ATA pass-through nor the SMART interface.
//
// The disk profile's "inboxNvme" object may hold "vpd83", which changes page 83h:
//   "designators": ["eui64", "nguid", "nameEui64", "nameNguid", "name68", {"type": n, "hex": ".."}]
//        the descriptors in this order instead of the translation's own choice
//   "pageLength": n     vendor-specific descriptors pad the page to this PAGE LENGTH
//   "cutLast": n        the page ends n bytes early, inside its last descriptor, as a driver
//                       that miscounts its buffer answers
#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/ScsiTarget.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/win/errors.h"

namespace sim::nvme_inbox {

namespace {

using drives::Bytes;
using drives::ScsiResult;

constexpr DWORD kScsiPassThroughDirect = 0x0004D014, kAtaPassThrough = 0x0004D02C,
                kAtaPassThroughDirect = 0x0004D030, kSmartGetVersion = 0x00074080, kSmartSend = 0x0007C084,
                kSmartReceive = 0x0007C088;

using drives::putBe;

uint64_t be(std::span<const BYTE> b, size_t off, size_t width) { return drives::getBe(b, off, width); }

std::string hexOf(const Bytes& bytes) { return drives::toHex(bytes, true); }

bool allZero(const Bytes& b) {
    return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

// "0025_3885_91B0_1234." : the identifier in groups of four digits, as the serial number form.
std::string groupedSerial(const Bytes& id) {
    const std::string hex = hexOf(id);
    std::string out;
    for (size_t i = 0; i < hex.size(); ++i) {
        if (i != 0 && i % 4 == 0) out += '_';
        out += hex[i];
    }
    return out + '.';
}

class Translation {
public:
    Translation(const Target& target, const nlohmann::json& settings) : target_(target), settings_(settings) {}

    ScsiResult execute(std::span<const BYTE> cdb, std::span<BYTE> data) {
        if (!load()) return failure_;
        switch (cdb[0]) {
            case 0x00: return drives::scsiGood();
            case 0x03: return answer(drives::fixedSense({}), cdb[4], data);
            case 0x12: return inquiry(cdb, data);
            case 0x25:
                if (cdb.size() < 10) return drives::invalidFieldInCdb();
                return readCapacity10(data);
            case 0x9E:
                if (cdb.size() < 16 || (cdb[1] & 0x1F) != 0x10) return drives::invalidFieldInCdb();
                return readCapacity16(static_cast<size_t>(be(cdb, 10, 4)), data);
            case 0xA2:
            case 0xB5: return securityProtocol(cdb, data);
            default: return drives::invalidOpcode();
        }
    }

private:
    // SECURITY PROTOCOL IN and OUT become Security Receive and Security Send: the protocol in
    // SECP, the protocol-specific field in SPSP, the length in bytes (INC_512 multiplied out).
    ScsiResult securityProtocol(std::span<const BYTE> cdb, std::span<BYTE> data) {
        if (cdb.size() < 12) return drives::invalidFieldInCdb();
        if ((drives::getLe(controller_, 256, 2) & 0x0001) == 0) return drives::invalidOpcode();
        uint64_t length = be(cdb, 6, 4);
        if ((cdb[4] & 0x80) != 0) length *= 512;
        if (length > 0xFFFFFFFFu) return drives::invalidFieldInCdb();
        drives::NvmeCommand command;
        command.opcode = cdb[0] == 0xA2 ? 0x82 : 0x81;
        command.cdw[0] = (static_cast<uint32_t>(cdb[1]) << 24) | (static_cast<uint32_t>(be(cdb, 2, 2)) << 8);
        command.cdw[1] = static_cast<uint32_t>(length);
        const std::span<BYTE> buffer = data.first(static_cast<size_t>(std::min<uint64_t>(length, data.size())));
        const drives::NvmeResult r = target_.run(command, buffer);
        if (r.outcome != drives::Outcome::Completed) {
            ScsiResult failed;
            failed.outcome = r.outcome;
            return failed;
        }
        if (!r.cqe.ok()) return drives::invalidFieldInCdb();
        return drives::scsiGood(buffer.size());
    }

    // The controller and namespace data every answer is made from.
    bool load() {
        controller_.assign(4096, 0);
        namespace_.assign(4096, 0);
        drives::NvmeCommand id;
        id.opcode = 0x06;
        id.cdw[0] = 1;
        drives::NvmeResult r = target_.run(id, controller_);
        if (r.ok()) {
            id.cdw[0] = 0;
            id.nsid = target_.nsid;
            r = target_.run(id, namespace_);
        }
        if (r.outcome != drives::Outcome::Completed) {
            failure_.outcome = r.outcome;
            return false;
        }
        if (!r.cqe.ok()) {
            failure_ = drives::scsiCheck(drives::scsi::kHardwareError, 0x44, 0x00);
            return false;
        }
        return true;
    }

    static ScsiResult answer(const Bytes& page, size_t allocation, std::span<BYTE> data) {
        return drives::scsiGood(drives::copyOut(data.first(std::min(allocation, data.size())), page));
    }

    ScsiResult inquiry(std::span<const BYTE> cdb, std::span<BYTE> data) {
        const size_t allocation = static_cast<size_t>(be(cdb, 3, 2));
        if ((cdb[1] & 0x01) == 0) {
            if (cdb[2] != 0) return drives::invalidFieldInCdb();
            return answer(standardInquiry(), allocation, data);
        }
        switch (cdb[2]) {
            case 0x00: return answer(Bytes{0x00, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83}, allocation, data);
            case 0x80: return answer(serialPage(), allocation, data);
            case 0x83: return answer(identificationPage(), allocation, data);
            default: return drives::invalidFieldInCdb();
        }
    }

    Bytes standardInquiry() const {
        Bytes b(36, 0);
        b[2] = 0x06;  // SPC-4
        b[3] = 0x02;
        b[4] = static_cast<uint8_t>(b.size() - 5);
        b[7] = 0x02;  // command queuing
        drives::putAscii(b, 8, "NVMe", 8);
        drives::putAscii(b, 16, drives::getAscii(controller_, 24, 40), 16);
        // Revision: the last four characters of the firmware revision.
        std::string fr = drives::getAscii(controller_, 64, 8);
        while (!fr.empty() && fr.back() == ' ') fr.pop_back();
        drives::putAscii(b, 32, fr.size() > 4 ? fr.substr(fr.size() - 4) : fr, 4);
        return b;
    }

    Bytes nguid() const { return Bytes(namespace_.begin() + 104, namespace_.begin() + 120); }
    Bytes eui64() const { return Bytes(namespace_.begin() + 120, namespace_.begin() + 128); }

    Bytes serialPage() const {
        std::string serial;
        if (!allZero(nguid())) serial = groupedSerial(nguid());
        else if (!allZero(eui64())) serial = groupedSerial(eui64());
        else serial = std::string(controller_.begin() + 4, controller_.begin() + 24);
        Bytes page(4 + serial.size(), 0);
        page[1] = 0x80;
        page[3] = static_cast<uint8_t>(serial.size());
        std::copy(serial.begin(), serial.end(), page.begin() + 4);
        return page;
    }

    // The first name string form: PCI vendor id, model number, namespace id, serial number.
    Bytes nameString68() const {
        char head[5], nsid[5];
        std::snprintf(head, sizeof head, "%04X", static_cast<unsigned>(drives::getLe(controller_, 0, 2)));
        std::snprintf(nsid, sizeof nsid, "%04X", target_.nsid & 0xFFFFu);
        std::string text = std::string(head) + std::string(controller_.begin() + 24, controller_.begin() + 64) + nsid +
                           std::string(controller_.begin() + 4, controller_.begin() + 24);
        return Bytes(text.begin(), text.end());
    }

    static Bytes nameOf(const Bytes& id) {
        const std::string text = "eui." + hexOf(id);
        return Bytes(text.begin(), text.end());
    }

    static void addDescriptor(Bytes& page, uint8_t codeSet, uint8_t type, const Bytes& designator) {
        page.insert(page.end(), {codeSet, type, 0x00, static_cast<uint8_t>(designator.size())});
        page.insert(page.end(), designator.begin(), designator.end());
    }

    void addNamed(Bytes& page, const std::string& kind) const {
        if (kind == "eui64") addDescriptor(page, 0x01, 0x02, eui64());
        else if (kind == "nguid") addDescriptor(page, 0x01, 0x02, nguid());
        else if (kind == "nameEui64") addDescriptor(page, 0x03, 0x08, nameOf(eui64()));
        else if (kind == "nameNguid") addDescriptor(page, 0x03, 0x08, nameOf(nguid()));
        else if (kind == "name68") addDescriptor(page, 0x03, 0x08, nameString68());
        else throw MachineError("inboxNvme.vpd83.designators", "eui64, nguid, nameEui64, nameNguid or name68");
    }

    Bytes identificationPage() const {
        Bytes page{0x00, 0x83, 0x00, 0x00};
        const nlohmann::json vpd = settings_.value("vpd83", nlohmann::json::object());
        if (vpd.contains("designators")) {
            for (const auto& d : vpd["designators"]) {
                if (d.is_string()) {
                    addNamed(page, d.get<std::string>());
                } else {
                    addDescriptor(page, 0x02, static_cast<uint8_t>(d.value("type", 0) & 0x0F),
                                  drives::parseHex(d.value("hex", std::string())));
                }
            }
        } else {
            // What the translation reports by itself: the binary identifiers the namespace has,
            // then one name string, the identifier form where there is one.
            if (!allZero(nguid())) addNamed(page, "nguid");
            if (!allZero(eui64())) addNamed(page, "eui64");
            addNamed(page, !allZero(nguid()) ? "nameNguid" : !allZero(eui64()) ? "nameEui64" : "name68");
        }
        const size_t wanted = vpd.value("pageLength", size_t{0});
        while (page.size() - 4 + 4 <= wanted) {
            const size_t room = std::min<size_t>(wanted - (page.size() - 4) - 4, 255);
            addDescriptor(page, 0x02, 0x00, Bytes(room, 0x5A));
        }
        page.resize(page.size() - std::min(page.size() - 4, vpd.value("cutLast", size_t{0})));
        putBe(page, 2, page.size() - 4, 2);
        return page;
    }

    uint64_t lastLba() const {
        const uint64_t nsze = drives::getLe(namespace_, 0, 8);
        return nsze == 0 ? 0 : nsze - 1;
    }

    uint32_t blockLength() const {
        const uint8_t format = namespace_[26] & 0x0F;
        const uint8_t lbads = namespace_[128 + 4 * format + 2];
        return lbads < 32 ? 1u << lbads : 0;
    }

    ScsiResult readCapacity10(std::span<BYTE> data) const {
        Bytes b(8, 0);
        putBe(b, 0, std::min<uint64_t>(lastLba(), 0xFFFFFFFFu), 4);
        putBe(b, 4, blockLength(), 4);
        return answer(b, 8, data);
    }

    ScsiResult readCapacity16(size_t allocation, std::span<BYTE> data) const {
        Bytes b(32, 0);
        putBe(b, 0, lastLba(), 8);
        putBe(b, 8, blockLength(), 4);
        const uint8_t dps = namespace_[29];
        if ((dps & 0x07) != 0) b[12] = static_cast<uint8_t>((((dps & 0x07) - 1) << 1) | 0x01);
        // Deallocation is the translation's logical block provisioning.
        if ((drives::getLe(controller_, 520, 2) & 0x0004) != 0) b[14] = 0x80;
        return answer(b, allocation, data);
    }

    const Target& target_;
    const nlohmann::json& settings_;
    Bytes controller_;
    Bytes namespace_;
    ScsiResult failure_;
};

const nlohmann::json& diskSettings(const Target& target) {
    static const nlohmann::json none = nlohmann::json::object();
    for (const Disk& d : target.machine.disks()) {
        if (d.number != *target.disk) continue;
        auto it = d.drive.find("inboxNvme");
        return it != d.drive.end() && it->is_object() ? *it : none;
    }
    return none;
}

std::optional<IoResult> translate(const Target& target, DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
    switch (code) {
        case kScsiPassThroughDirect: {
            // The port handle speaks for the controller, which has no logical unit to address.
            if (!target.disk) return IoResult{ERROR_INVALID_FUNCTION, 0};
            Translation translation(target, diskSettings(target));
            return inbox::scsiPassThroughDirect(in, out, [&](std::span<const BYTE> cdb, std::span<BYTE> data) {
                return translation.execute(cdb, data);
            });
        }
        case kAtaPassThrough:
        case kAtaPassThroughDirect:
        case kSmartGetVersion:
        case kSmartSend:
        case kSmartReceive: return IoResult{ERROR_INVALID_FUNCTION, 0};
        default: return std::nullopt;
    }
}

}  // namespace

void addScsiTranslation() { addRequestHandler(translate); }

std::optional<IoResult> translateScsi(const Target& target, DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
    return translate(target, code, in, out);
}

}  // namespace sim::nvme_inbox
