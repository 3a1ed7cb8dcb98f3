// drive_capture: turns answers captured from a real drive (IDENTIFY DEVICE, NVMe Identify
// Controller and Namespace, INQUIRY and VPD pages) into a machine file with one controller and
// one disk whose drive answers exactly those bytes, behind the inbox driver stack of its kind.
//
//   drive_capture --protocol ata  --identify-device id.txt [--family F] -o machine.json
//   drive_capture --protocol nvme --identify-controller c.bin [--identify-namespace [NSID=]n.bin]... -o ...
//   drive_capture --protocol scsi --inquiry q.bin [--vpd 80=p80.bin ...] [--read-capacity rc.bin] -o ...
//
// VPD page codes are hexadecimal, with or without 0x ("80", "0xB0", "b0"). The capacity comes
// from the captured IDENTIFY DEVICE, Identify Namespace or READ CAPACITY (10)/(16) answer;
// for a SCSI drive, --capacity BLOCKS overrides the READ CAPACITY answer.
//
// A file whose name ends in ".bin" is read as raw bytes, any other as text: plain hex, an
// `hdparm --Istdout` word dump or an sg3_utils `-H` dump. A namespace without NSID= takes the
// next id after the one before it (1 for the first).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/JsonFields.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/ScsiDrive.h"

using nlohmann::json;
using namespace sim::drives;

namespace {

// A captured file named by `option`; a file that cannot be used is refused with the option, the
// file and the line at fault.
Bytes readCapture(const std::string& option, const std::string& path) {
    try {
        return readRecordedBytes(path);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(option + ": " + e.what());
    }
}

int usage() {
    std::cerr << "usage: drive_capture --protocol ata|nvme|scsi [--identify-device F] [--identify-controller F]\n"
                 "       [--identify-namespace [NSID=]F]... [--inquiry F] [--vpd PAGE=F]... [--read-capacity F]\n"
                 "       [--capacity BLOCKS] [--family NAME] -o MACHINE.json\n";
    return 2;
}

// Every storage tool writes page codes in hex ("sg_vpd -p 80", "b0"); read as decimal, "80" would
// record page 50h under the serial number's file.
std::optional<uint8_t> vpdPageCode(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    try {
        const uint64_t value = parseUnsigned(json("0x" + text), "--vpd");
        if (value <= 0xFF) return static_cast<uint8_t>(value);
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

std::string pageKey(uint8_t page) {
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", page);
    return key;
}

struct Capacity {
    uint64_t blocks = 0;
    uint32_t blockSize = 0;
    uint32_t physicalBlockSize = 0;
};

// READ CAPACITY (10) parameter data is 8 bytes; (16) is 32, of which the first 14 say the size.
Capacity readCapacityAnswer(const Bytes& b) {
    Capacity c;
    if (b.size() == 8) {
        const uint64_t last = getBe(b, 0, 4);
        // FFFFFFFFh sends the host to READ CAPACITY (16): the size is not in this answer.
        if (last == 0xFFFFFFFFu) return c;
        c.blocks = last + 1;
        c.blockSize = static_cast<uint32_t>(getBe(b, 4, 4));
        return c;
    }
    if (b.size() < 14) throw std::runtime_error("a READ CAPACITY answer is 8 bytes (10) or 32 bytes (16)");
    c.blocks = getBe(b, 0, 8) + 1;
    c.blockSize = static_cast<uint32_t>(getBe(b, 8, 4));
    c.physicalBlockSize = c.blockSize << (b[13] & 0x0F);
    return c;
}

// The identity the loader names the disk by (instance id, friendly name, hardware ids): the
// recorded drive's own, as the engine reads it from the captured bytes.
void nameDrive(json& drive, const DriveProfile& p, const std::string& firmware) {
    if (!p.model.empty()) drive["model"] = p.model;
    if (!p.serial.empty()) drive["serial"] = p.serial;
    if (!firmware.empty()) drive["firmware"] = firmware;
    if (!p.scsi.vendor.empty()) drive["vendor"] = p.scsi.vendor;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    std::map<uint8_t, std::string> vpd;
    std::map<uint32_t, std::string> namespaces;
    std::optional<uint64_t> capacity;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--vpd") {
            auto eq = v.find('=');
            if (eq == std::string::npos) return usage();
            const auto page = vpdPageCode(v.substr(0, eq));
            if (!page) {
                std::cerr << "drive_capture: --vpd " << v << ": \"" << v.substr(0, eq)
                          << "\" is not a page code (hexadecimal, 00 to FF)\n";
                return 2;
            }
            if (vpd.count(*page)) {
                std::cerr << "drive_capture: --vpd: page " << pageKey(*page) << " is given twice\n";
                return 2;
            }
            vpd[*page] = v.substr(eq + 1);
        } else if (a == "--identify-namespace") {
            uint32_t nsid = namespaces.empty() ? 1 : namespaces.rbegin()->first + 1;
            auto eq = v.find('=');
            if (eq != std::string::npos) {
                try {
                    nsid = static_cast<uint32_t>(parseUnsigned(json(v.substr(0, eq)), "namespace id"));
                } catch (const std::exception&) {
                    return usage();
                }
                v = v.substr(eq + 1);
            }
            if (nsid == 0 || nsid == 0xFFFFFFFFu || namespaces.count(nsid)) return usage();
            namespaces[nsid] = v;
        } else if (a == "--capacity") {
            // A block count typed by hand: "-1" or "12GB" must not become a disk of 2^64-1 blocks.
            try {
                capacity = parseUnsigned(json(v), "--capacity");
                if (*capacity == 0) throw std::invalid_argument("zero");
            } catch (const std::exception&) {
                std::cerr << "drive_capture: --capacity " << v
                          << ": not a number of blocks (decimal, or 0x and hexadecimal, above 0)\n";
                return 2;
            }
        } else if (a == "-o" || a.rfind("--", 0) == 0) {
            opt[a] = v;
        } else {
            return usage();
        }
    }
    if (!opt.count("--protocol") || !opt.count("-o")) return usage();
    try {
        const std::string protocol = opt["--protocol"];
        json drive = {{"protocol", protocol}};
        if (opt.count("--family")) drive["firmwareFamily"] = opt["--family"];
        json recorded = json::object();
        json controller;
        json disk;
        std::vector<std::string> notes;
        auto hexOf = [&](const std::string& key) { return toHex(readCapture(key, opt.at(key))); };
        if (protocol == "ata") {
            if (!opt.count("--identify-device")) return usage();
            const Bytes id = readCapture("--identify-device", opt["--identify-device"]);
            recorded["identifyDevice"] = toHex(id);
            // The integrity word stays as captured: a drive that leaves word 255 zero (or
            // writes another signature) answers so in the simulation too.
            if (id.size() == 512 && id[510] != 0xA5) {
                drive["ata"]["identify"]["signature"] = id[510];
                char word[8];
                std::snprintf(word, sizeof word, "%02X%02X", id[511], id[510]);
                notes.push_back(std::string("the captured IDENTIFY DEVICE has no integrity word (word 255 is ") + word +
                                "h); the machine file keeps it as captured (ata.identify.signature " +
                                std::to_string(id[510]) + ")");
            }
            controller = {{"name", "ahci0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A382"}}},
                          {"service", "storahci"}, {"mode", "ahci"}, {"personality", "inbox"}};
            disk = {{"controller", "ahci0"}, {"stack", "ahci"}};
        } else if (protocol == "nvme") {
            if (!opt.count("--identify-controller")) return usage();
            Bytes ctrl = readCapture("--identify-controller", opt["--identify-controller"]);
            recorded["identifyController"] = toHex(ctrl);
            if (!namespaces.empty()) {
                json byNsid = json::object();
                for (const auto& [nsid, file] : namespaces)
                    byNsid[std::to_string(nsid)] = toHex(readCapture("--identify-namespace " + std::to_string(nsid), file));
                recorded["identifyNamespace"] = byNsid;
            }
            char vid[5];
            std::snprintf(vid, sizeof vid, "%04X", static_cast<unsigned>(getLe(ctrl, 0, 2)));
            controller = {{"name", "nvme0"}, {"pci", {{"vendor", vid}, {"device", "0001"}}},
                          {"service", "stornvme"}, {"mode", "nvme"}, {"personality", "inbox-nvme"}};
            disk = {{"controller", "nvme0"}, {"stack", "inbox-nvme"}};
        } else if (protocol == "scsi") {
            if (!opt.count("--inquiry")) return usage();
            recorded["inquiry"] = hexOf("--inquiry");
            json pages = json::object();
            for (const auto& [page, file] : vpd) pages[pageKey(page)] = toHex(readCapture("--vpd " + pageKey(page), file));
            if (!pages.empty()) recorded["vpd"] = pages;
            if (opt.count("--read-capacity")) {
                const Capacity c = readCapacityAnswer(readCapture("--read-capacity", opt["--read-capacity"]));
                if (c.blocks) drive["capacityBlocks"] = c.blocks;
                if (c.blockSize) drive["logicalSectorSize"] = c.blockSize;
                if (c.physicalBlockSize) drive["physicalSectorSize"] = c.physicalBlockSize;
            }
            if (capacity) drive["capacityBlocks"] = *capacity;
            controller = {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}},
                          {"service", "sassvc"}, {"mode", "sas"}, {"personality", "inbox"}};
            disk = {{"controller", "sas0"}, {"stack", "sas"}};
        } else {
            return usage();
        }
        drive["recorded"] = recorded;

        // Build the drive once: a capture that the engine cannot use fails here, not in a test.
        DriveProfile profile = DriveProfile::fromJson(drive);
        uint64_t sectors = 0;
        uint32_t sectorSize = 512;
        if (protocol == "ata") {
            AtaDrive d(profile);
            sectors = d.nativeCapacity();
            sectorSize = d.profile().logicalSectorSize;
            nameDrive(drive, d.profile(), d.runningFirmware());
        } else if (protocol == "nvme") {
            NvmeController n(profile);
            if (!n.namespaces().empty()) {
                sectors = n.namespaces().front().sizeBlocks;
                sectorSize = n.namespaces().front().lbaSize;
            }
            nameDrive(drive, n.profile(), n.runningFirmware());
        } else {
            ScsiDrive s(profile);
            sectors = profile.capacityBlocks;
            sectorSize = profile.logicalSectorSize;
            nameDrive(drive, s.profile(), s.runningFirmware());
        }
        if (sectors == 0) {
            static const std::map<std::string, std::string> sources = {
                {"ata", "IDENTIFY DEVICE"}, {"nvme", "Identify Namespace"}, {"scsi", "READ CAPACITY"}};
            notes.push_back("no capacity recorded (no " + sources.at(protocol) +
                            " answer that gives it, no --capacity): the disk has 0 blocks");
        }
        const std::string model = drive.value("model", std::string());
        if (sectors) disk["sectors"] = sectors;
        disk["sectorSize"] = sectorSize;
        disk["drive"] = drive;
        json machine = {{"description", "captured " + model}, {"controllers", json::array({controller})},
                        {"disks", json::array({disk})}};
        std::ofstream out(opt["-o"]);
        out << machine.dump(2) << "\n";
        if (!out) throw std::runtime_error("cannot write " + opt["-o"]);
        for (const auto& note : notes) std::cout << "drive_capture: " << note << "\n";
    } catch (const std::exception& e) {
        std::cerr << "drive_capture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
