// Writes the disk-finder seed corpus: inputs that describe typical Enum key values, drivers and
// Storage Spaces members, and inputs whose disk 0 answers as the simulated AHCI disk did
// (recorded). Run it again when the input format changes: fuzz_seeds_disk_finder
// fuzz/disk_finder/corpus
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "fuzz/disk_finder/FinderInput.h"
#include "fuzz/support/ScriptedDriver.h"
#include "platform/sim/Sim.h"

namespace {

using fuzzsupport::AnswerWriter;
using namespace fuzzfinder;

void text(AnswerWriter& w, const std::string& value) {
    w.byte(static_cast<uint8_t>(value.size()));
    for (char c : value) {
        w.byte(static_cast<uint8_t>(c));
    }
}

// REG_MULTI_SZ of the texts.
void multiText(AnswerWriter& w, uint8_t name, std::initializer_list<std::string> texts) {
    std::string bytes;
    for (const auto& t : texts) {
        bytes += t;
        bytes += '\0';
    }
    bytes += '\0';
    w.byte(name);
    w.byte(7);
    text(w, bytes);
}

void enumValues(AnswerWriter& w) {
    w.byte(3);
    multiText(w, 0, {"PCI\\VEN_F1A0&DEV_A352&CC_010601", "PCI\\CC_010601", "PCI\\CC_0106"});
    multiText(w, 1, {"PCI\\VEN_F1A0&DEV_A352&REV_10", "PCI\\VEN_F1A0&DEV_A352"});
    w.byte(2);
    w.byte(1);
    text(w, std::string("PCI bus 0, device 23, function 0") + '\0');
}

void driver(AnswerWriter& w) {
    for (uint16_t part : {17, 11, 0, 1000}) {
        w.u16(part);
    }
    w.byte(32);
    w.byte(4);
    w.byte(9);
    text(w, "Orvik Corporation");
}

void storageSpaces(AnswerWriter& w) {
    for (int i = 0; i < 4; ++i) {
        w.byte(0);
    }
    w.byte(1);  // one subsystem
    w.byte(0);
    w.byte(1);
    w.byte(0);
    w.byte(0);
    w.byte(2);  // two disks: the hidden member, then the visible disk
    w.byte(2);
    w.byte(1 | 4);
    w.byte(1);
    w.u16(2);
    text(w, "2");
    w.byte(0);
    w.byte(1 | 32);  // the visible disk without a UniqueId
    w.byte(1);
    w.u16(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    fuzzsupport::quietLogs();
    struct Seed {
        const char* name;
        uint8_t flags;
    };
    const Seed seeds[] = {
        {"simulated_disk", 0},
        {"enum_values", EnumValues},
        {"driver", Driver},
        {"storage_spaces", StorageSpaces},
        {"recorded_disk", ScriptedDisk | Partitions},
        {"recorded_disk_with_everything", ScriptedDisk | Partitions | EnumValues | Driver | StorageSpaces},
    };
    bool failed = false;
    for (const auto& seed : seeds) {
        AnswerWriter w;
        w.byte(seed.flags);
        if ((seed.flags & EnumValues) != 0) enumValues(w);
        if ((seed.flags & Driver) != 0) driver(w);
        if ((seed.flags & StorageSpaces) != 0) storageSpaces(w);
        if ((seed.flags & ScriptedDisk) != 0) {
            // The same scan with the simulated driver of disk 0 recorded; the seed must then
            // drive the scan as that driver did.
            std::vector<uint8_t> described = w.bytes;
            described[0] = static_cast<uint8_t>(described[0] & ~ScriptedDisk);
            auto recording = std::make_shared<AnswerWriter>(w);
            const std::string simulated = scan(described.data(), described.size());
            scan(w.bytes.data(), w.bytes.size(), recording);
            w = *recording;
            const std::string replayed = scan(w.bytes.data(), w.bytes.size());
            if (replayed != simulated) {
                std::fprintf(stderr, "%s replays differently:\n  %s\n  %s\n", seed.name, simulated.c_str(),
                             replayed.c_str());
                failed = true;
            }
        }
        std::printf("%s: %s\n", seed.name, scan(w.bytes.data(), w.bytes.size()).c_str());
        fuzzsupport::writeSeed(std::string(argv[1]) + "/" + seed.name, w.bytes);
    }
    return failed ? 1 : 0;
}
