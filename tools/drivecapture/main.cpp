// drive_capture: turns answers captured from a real drive (IDENTIFY DEVICE, NVMe Identify
// Controller and Namespace, INQUIRY and VPD pages, as raw files or hex text) into a machine file
// with one controller and one disk whose drive answers exactly those bytes.
//
//   drive_capture --protocol ata  --identify-device id.bin [--family F] -o machine.json
//   drive_capture --protocol nvme --identify-controller c.bin [--identify-namespace n.bin] ...
//   drive_capture --protocol scsi --inquiry q.bin [--vpd 0x80=p80.bin ...] --capacity N ...
//
// A file whose name ends in ".bin" is read as raw bytes, any other as hex text.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/ScsiDrive.h"

using nlohmann::json;
using namespace sim::drives;

namespace {

Bytes readCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (path.size() > 4 && path.substr(path.size() - 4) == ".bin") return Bytes(content.begin(), content.end());
    return parseHex(content);
}

int usage() {
    std::cerr << "usage: drive_capture --protocol ata|nvme|scsi [--identify-device F] [--identify-controller F]\n"
                 "       [--identify-namespace F] [--inquiry F] [--vpd PAGE=F]... [--capacity BLOCKS]\n"
                 "       [--family NAME] -o MACHINE.json\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    std::map<std::string, std::string> vpd;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--vpd") {
            auto eq = v.find('=');
            if (eq == std::string::npos) return usage();
            vpd[v.substr(0, eq)] = v.substr(eq + 1);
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
        auto hexOf = [&](const std::string& key) { return toHex(readCapture(opt.at(key))); };
        if (protocol == "ata") {
            if (!opt.count("--identify-device")) return usage();
            recorded["identifyDevice"] = hexOf("--identify-device");
            controller = {{"name", "ahci0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A382"}}},
                          {"service", "storahci"}, {"mode", "ahci"}, {"personality", "inbox"}};
            disk = {{"controller", "ahci0"}, {"stack", "ahci"}};
        } else if (protocol == "nvme") {
            if (!opt.count("--identify-controller")) return usage();
            Bytes ctrl = readCapture(opt["--identify-controller"]);
            recorded["identifyController"] = toHex(ctrl);
            if (opt.count("--identify-namespace")) recorded["identifyNamespace"] = hexOf("--identify-namespace");
            char vid[5];
            std::snprintf(vid, sizeof vid, "%04X", static_cast<unsigned>(getLe(ctrl, 0, 2)));
            controller = {{"name", "nvme0"}, {"pci", {{"vendor", vid}, {"device", "0001"}}},
                          {"service", "stornvme"}, {"mode", "nvme"}, {"personality", "inbox-nvme"}};
            disk = {{"controller", "nvme0"}, {"stack", "inbox-nvme"}};
        } else if (protocol == "scsi") {
            if (!opt.count("--inquiry")) return usage();
            recorded["inquiry"] = hexOf("--inquiry");
            json pages = json::object();
            for (const auto& [page, file] : vpd) pages[page] = toHex(readCapture(file));
            if (!pages.empty()) recorded["vpd"] = pages;
            if (opt.count("--capacity")) drive["capacityBlocks"] = std::stoull(opt["--capacity"], nullptr, 0);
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
        std::string model;
        if (protocol == "ata") {
            AtaDrive d(profile);
            sectors = d.nativeCapacity();
            sectorSize = d.profile().logicalSectorSize;
            model = d.profile().model;
        } else if (protocol == "nvme") {
            NvmeController n(profile);
            if (!n.namespaces().empty()) {
                sectors = n.namespaces().front().sizeBlocks;
                sectorSize = n.namespaces().front().lbaSize;
            }
            model = n.profile().model;
        } else {
            ScsiDrive s(profile);
            sectors = profile.capacityBlocks;
            model = s.profile().model;
        }
        if (sectors) disk["sectors"] = sectors;
        disk["sectorSize"] = sectorSize;
        disk["drive"] = drive;
        json machine = {{"description", "captured " + model}, {"controllers", json::array({controller})},
                        {"disks", json::array({disk})}};
        std::ofstream out(opt["-o"]);
        out << machine.dump(2) << "\n";
        if (!out) throw std::runtime_error("cannot write " + opt["-o"]);
    } catch (const std::exception& e) {
        std::cerr << "drive_capture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
