// Writes the drive-answers seed corpus: each rig run against the simulated drive of its
// machine, every answer of the drive's driver recorded in the fuzz input's form. Run it again
// when a rig changes: fuzz_seeds_drive_answers fuzz/drive_answers/corpus;
// fuzz_seeds_drive_answers --show <input> prints what one input drives
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>
#include <string>

#include "fuzz/drive_answers/Rigs.h"
#include "fuzz/support/ScriptedDriver.h"
#include "platform/sim/Sim.h"

namespace {

// What one input (a seed, or an input a fuzz run found) drives: the rig and its summary.
int show(const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzzsupport::FuzzInput input(bytes.data(), bytes.size());
    const auto rig = static_cast<fuzzdrive::Rig>(input.byte() % static_cast<uint8_t>(fuzzdrive::Rig::Count));
    auto bare = sim::Machine::fromJson({{"controllers", nlohmann::json::array()}, {"disks", nlohmann::json::array()}});
    auto scripted = std::make_shared<fuzzsupport::ScriptedDriver>();
    fuzzsupport::bind(*bare, {fuzzdrive::DISK_PATH, fuzzdrive::PORT_PATH}, scripted);
    scripted->script(input);
    sim::install(bare);
    std::printf("%s: %s\n", fuzzdrive::nameOf(rig), fuzzdrive::run(rig).c_str());
    sim::install(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--show") {
        fuzzsupport::quietLogs();
        return show(argv[2]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory> | --show <input>\n", argv[0]);
        return 2;
    }
    fuzzsupport::quietLogs();
    bool failed = false;
    for (uint8_t r = 0; r < static_cast<uint8_t>(fuzzdrive::Rig::Count); ++r) {
        const auto rig = static_cast<fuzzdrive::Rig>(r);
        auto machine = sim::Machine::fromJson(fuzzdrive::machineFor(rig));
        auto recording = std::make_shared<fuzzsupport::AnswerWriter>();
        recording->byte(r);
        for (const char* path : {fuzzdrive::DISK_PATH, fuzzdrive::PORT_PATH}) {
            if (auto real = machine->device(path)) {
                machine->addDevice(path, std::make_shared<fuzzsupport::ScriptedDriver>(real, recording));
            }
        }
        sim::install(machine);
        const std::string summary = fuzzdrive::run(rig);
        sim::install(nullptr);
        std::printf("%s: %s\n", fuzzdrive::nameOf(rig), summary.c_str());
        // The seed must drive the rig as the simulated drive did.
        auto bare = sim::Machine::fromJson({{"controllers", nlohmann::json::array()}, {"disks", nlohmann::json::array()}});
        auto scripted = std::make_shared<fuzzsupport::ScriptedDriver>();
        fuzzsupport::bind(*bare, {fuzzdrive::DISK_PATH, fuzzdrive::PORT_PATH}, scripted);
        fuzzsupport::FuzzInput input(recording->bytes.data(), recording->bytes.size());
        input.byte();
        scripted->script(input);
        sim::install(bare);
        const std::string replayed = fuzzdrive::run(rig);
        sim::install(nullptr);
        if (replayed != summary) {
            std::fprintf(stderr, "%s replays differently: %s\n", fuzzdrive::nameOf(rig), replayed.c_str());
            failed = true;
        }
        fuzzsupport::writeSeed(std::string(argv[1]) + "/" + fuzzdrive::nameOf(rig), recording->bytes);
        // And a driver that refuses every request.
        fuzzsupport::writeSeed(std::string(argv[1]) + "/" + fuzzdrive::nameOf(rig) + "_refused", {r});
    }
    return failed ? 1 : 0;
}
