// drive_capture: turns answers captured from a real drive (IDENTIFY DEVICE, NVMe Identify
// Controller and Namespace, INQUIRY and VPD pages) into a machine file with one controller and
// one disk whose drive answers exactly those bytes, behind the inbox driver stack of its kind.
//
//   drive_capture --protocol ata  --identify-device id.txt [--family F] -o machine.json
//   drive_capture --protocol nvme --identify-controller c.bin [--identify-namespace [NSID=]n.bin]... -o ...
//   drive_capture --protocol scsi --inquiry q.bin [--vpd 80=p80.bin ...] [--read-capacity rc.bin]
//                 [--capacity BLOCKS] -o ...
//
// VPD page codes are hexadecimal, with or without 0x ("80", "0xB0", "b0"). The capacity comes
// from the captured IDENTIFY DEVICE, Identify Namespace or READ CAPACITY (10)/(16) answer;
// for a SCSI drive, --capacity BLOCKS overrides the READ CAPACITY answer. An option the tool
// does not know, one given twice, or one that does not apply to the protocol is refused (exit 2)
// before any file is read or written.
//
// A file whose name ends in ".bin" is read as raw bytes, any other as text: plain hex, an
// sg3_utils `-H` dump or what `hdparm --Istdout` prints (256 words of four hex digits). A
// namespace without NSID= takes the next id after the one before it (1 for the first).
//
// -o names a regular file, which is replaced, or a new name; anything else is refused (exit 2).
//
// The machine file is written beside -o and renamed over it only after the simulator has
// loaded it with the checks every run makes; a capture that fails, or that the simulator would
// refuse (exit 1, naming the key), leaves an existing -o file as it was.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"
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
// recorded drive's own, as the engine reads it from the captured bytes. A string that is not
// UTF-8 (FFh padding in a model field) cannot be a JSON string; it is left out, and the drive
// reads it from its recorded answer, which keeps every byte.
void nameDrive(json& drive, const DriveProfile& p, const std::string& firmware, std::vector<std::string>& notes) {
    const std::pair<const char*, const std::string*> identity[] = {
        {"model", &p.model}, {"serial", &p.serial}, {"firmware", &firmware}, {"vendor", &p.scsi.vendor}};
    for (const auto& [key, value] : identity) {
        if (value->empty()) continue;
        if (isJsonText(*value)) {
            drive[key] = *value;
        } else {
            notes.push_back(std::string("the captured ") + key +
                            " holds bytes that are not UTF-8 text; the machine file keeps them in the recorded "
                            "answer, from which the drive reads its " + key);
        }
    }
}

enum ProtocolSet : unsigned { Ata = 1, Nvme = 2, Scsi = 4, Every = 7 };

// A row of the option table: the protocols an option applies to, whether it may be given again.
struct KnownOption {
    unsigned protocols;
    bool repeats;
    const char* why;  // what stands in for the option where it does not apply
};

const std::map<std::string, KnownOption>& optionTable() {
    static const std::map<std::string, KnownOption> table = {
        {"--protocol", {Every, false, ""}},
        {"-o", {Every, false, ""}},
        {"--family", {Every, false, ""}},
        {"--identify-device", {Ata, false, "an ATA capture"}},
        {"--identify-controller", {Nvme, false, "an NVMe capture"}},
        {"--identify-namespace", {Nvme, true, "an NVMe capture"}},
        {"--inquiry", {Scsi, false, "a SCSI capture"}},
        {"--vpd", {Scsi, true, "a SCSI capture"}},
        {"--read-capacity", {Scsi, false, "a SCSI capture"}},
        // ATA and NVMe drives state their size in the captured IDENTIFY DEVICE and Identify
        // Namespace, which the drive answers as captured; a different count would contradict them.
        {"--capacity", {Scsi, false, "a SCSI capture (an ATA or NVMe drive's size is in its captured identify data)"}},
    };
    return table;
}

struct Arguments {
    std::map<std::string, std::string> single;
    std::map<uint8_t, std::string> vpd;
    std::map<uint32_t, std::string> namespaces;
    std::optional<uint64_t> capacity;
    std::string protocol;
};

int refuse(const std::string& message) {
    std::cerr << "drive_capture: " << message << "\n";
    return 2;
}

// Reads the command line; every refusal happens here, before a file is read or written.
// Returns 0 or the exit code.
int parseArguments(int argc, char** argv, Arguments& args) {
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto option = optionTable().find(a);
        if (option == optionTable().end()) {
            refuse("unknown option " + a);
            return usage();
        }
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        given.push_back(a);
        if (!option->second.repeats && args.single.count(a)) return refuse(a + " is given twice");
        if (a == "--vpd") {
            auto eq = v.find('=');
            if (eq == std::string::npos) return usage();
            const auto page = vpdPageCode(v.substr(0, eq));
            if (!page) return refuse("--vpd " + v + ": \"" + v.substr(0, eq) + "\" is not a page code (hexadecimal, 00 to FF)");
            if (args.vpd.count(*page)) return refuse("--vpd: page " + pageKey(*page) + " is given twice");
            args.vpd[*page] = v.substr(eq + 1);
        } else if (a == "--identify-namespace") {
            uint32_t nsid = args.namespaces.empty() ? 1 : args.namespaces.rbegin()->first + 1;
            auto eq = v.find('=');
            if (eq != std::string::npos) {
                try {
                    const uint64_t id = parseUnsigned(json(v.substr(0, eq)), "namespace id");
                    if (id > 0xFFFFFFFFu) return usage();
                    nsid = static_cast<uint32_t>(id);
                } catch (const std::exception&) {
                    return usage();
                }
                v = v.substr(eq + 1);
            }
            if (nsid == 0 || nsid == 0xFFFFFFFFu || args.namespaces.count(nsid)) return usage();
            args.namespaces[nsid] = v;
        } else if (a == "--capacity") {
            // A block count typed by hand: "-1" or "12GB" must not become a disk of 2^64-1 blocks.
            try {
                args.capacity = parseUnsigned(json(v), "--capacity");
                if (*args.capacity == 0) throw std::invalid_argument("zero");
            } catch (const std::exception&) {
                return refuse("--capacity " + v + ": not a number of blocks (decimal, or 0x and hexadecimal, above 0)");
            }
            args.single[a] = v;
        } else {
            args.single[a] = v;
        }
    }
    if (!args.single.count("--protocol") || !args.single.count("-o")) return usage();
    args.protocol = args.single["--protocol"];
    static const std::map<std::string, unsigned> protocols = {{"ata", Ata}, {"nvme", Nvme}, {"scsi", Scsi}};
    const auto protocol = protocols.find(args.protocol);
    if (protocol == protocols.end()) return refuse("--protocol " + args.protocol + ": one of ata, nvme, scsi");
    for (const auto& a : given) {
        const KnownOption& option = optionTable().at(a);
        if ((option.protocols & protocol->second) == 0)
            return refuse(a + " does not apply to --protocol " + args.protocol + ": it is for " + option.why);
    }
    static const std::map<std::string, std::string> answers = {
        {"ata", "--identify-device"}, {"nvme", "--identify-controller"}, {"scsi", "--inquiry"}};
    if (!args.single.count(answers.at(args.protocol))) {
        refuse("--protocol " + args.protocol + " needs " + answers.at(args.protocol));
        return usage();
    }
    if (args.single.count("--family") && !isJsonText(args.single["--family"])) return refuse("--family: not UTF-8 text");
    // The machine file replaces what -o names: a device node, a pipe or a directory there would
    // be replaced by a regular file (as root, -o /dev/null would replace the null device).
    // A symbolic link is followed, to what it names.
    struct stat st {};
    const std::string& out = args.single["-o"];
    if (::stat(out.c_str(), &st) != 0) {
        if (errno != ENOENT) return refuse("-o " + out + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        return refuse("-o " + out + ": not a regular file; -o takes a regular file, which is replaced, or a new name");
    }
    return 0;
}

// Writes the machine file beside `target` and renames it over it only after the simulator has
// loaded it as a run would: a file the program would refuse (exit 78) is never left behind.
void writeMachine(const std::string& target, const std::string& text) {
    sim::setWriteBackHook([&target](const std::string& temp) {
        try {
            (void)sim::Machine::fromFile(temp);
        } catch (const std::exception& e) {
            std::string message = e.what();
            if (message.rfind(temp, 0) == 0) message = target + message.substr(temp.size());
            throw std::runtime_error("the simulator refuses the machine file, which is not written: " + message);
        }
    });
    sim::writeFileAtomically(target, text);
    sim::setWriteBackHook(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const int refused = parseArguments(argc, argv, args)) return refused;
    auto& opt = args.single;
    try {
        const std::string& protocol = args.protocol;
        json drive = {{"protocol", protocol}};
        if (opt.count("--family")) drive["firmwareFamily"] = opt["--family"];
        json recorded = json::object();
        json controller;
        json disk;
        std::vector<std::string> notes;
        auto hexOf = [&](const std::string& key) { return toHex(readCapture(key, opt.at(key))); };
        if (protocol == "ata") {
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
            Bytes ctrl = readCapture("--identify-controller", opt["--identify-controller"]);
            recorded["identifyController"] = toHex(ctrl);
            if (!args.namespaces.empty()) {
                json byNsid = json::object();
                for (const auto& [nsid, file] : args.namespaces)
                    byNsid[std::to_string(nsid)] = toHex(readCapture("--identify-namespace " + std::to_string(nsid), file));
                recorded["identifyNamespace"] = byNsid;
            }
            char vid[5];
            std::snprintf(vid, sizeof vid, "%04X", static_cast<unsigned>(getLe(ctrl, 0, 2)));
            controller = {{"name", "nvme0"}, {"pci", {{"vendor", vid}, {"device", "0001"}}},
                          {"service", "stornvme"}, {"mode", "nvme"}, {"personality", "inbox-nvme"}};
            disk = {{"controller", "nvme0"}, {"stack", "inbox-nvme"}};
        } else {
            recorded["inquiry"] = hexOf("--inquiry");
            json pages = json::object();
            for (const auto& [page, file] : args.vpd) pages[pageKey(page)] = toHex(readCapture("--vpd " + pageKey(page), file));
            if (!pages.empty()) recorded["vpd"] = pages;
            if (opt.count("--read-capacity")) {
                const Capacity c = readCapacityAnswer(readCapture("--read-capacity", opt["--read-capacity"]));
                if (c.blocks) drive["capacityBlocks"] = c.blocks;
                if (c.blockSize) drive["logicalSectorSize"] = c.blockSize;
                if (c.physicalBlockSize) drive["physicalSectorSize"] = c.physicalBlockSize;
            }
            if (args.capacity) drive["capacityBlocks"] = *args.capacity;
            controller = {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}},
                          {"service", "sassvc"}, {"mode", "sas"}, {"personality", "inbox"}};
            disk = {{"controller", "sas0"}, {"stack", "sas"}};
        }
        drive["recorded"] = recorded;

        // Build the drive once to read what it derives from the captured answers.
        DriveProfile profile = DriveProfile::fromJson(drive);
        uint64_t sectors = 0;
        uint32_t sectorSize = 512;
        if (protocol == "ata") {
            AtaDrive d(profile);
            sectors = d.nativeCapacity();
            sectorSize = d.profile().logicalSectorSize;
            nameDrive(drive, d.profile(), d.runningFirmware(), notes);
        } else if (protocol == "nvme") {
            NvmeController n(profile);
            if (!n.namespaces().empty()) {
                sectors = n.namespaces().front().sizeBlocks;
                sectorSize = n.namespaces().front().lbaSize;
            }
            nameDrive(drive, n.profile(), n.runningFirmware(), notes);
        } else {
            ScsiDrive s(profile);
            sectors = profile.capacityBlocks;
            sectorSize = profile.logicalSectorSize;
            nameDrive(drive, s.profile(), s.runningFirmware(), notes);
        }
        if (sectors == 0) {
            static const std::map<std::string, std::string> sources = {
                {"ata", "no IDENTIFY DEVICE answer that gives it"},
                {"nvme", "no Identify Namespace answer that gives it"},
                {"scsi", "no READ CAPACITY answer that gives it, no --capacity"}};
            notes.push_back("no capacity recorded (" + sources.at(protocol) + "): the disk has 0 blocks");
        }
        const std::string model = drive.value("model", std::string());
        if (sectors) disk["sectors"] = sectors;
        disk["sectorSize"] = sectorSize;
        disk["drive"] = drive;
        json machine = {{"description", model.empty() ? "captured drive" : "captured " + model},
                        {"controllers", json::array({controller})},
                        {"disks", json::array({disk})}};
        writeMachine(opt["-o"], machine.dump(2) + "\n");
        for (const auto& note : notes) std::cout << "drive_capture: " << note << "\n";
    } catch (const std::exception& e) {
        std::cerr << "drive_capture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
