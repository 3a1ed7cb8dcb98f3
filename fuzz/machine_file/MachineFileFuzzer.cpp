// Arbitrary text as a machine file, read through the same road as DRAVO_SIM_MACHINE: the file
// read, the JSON reader, the schema checks and the building of controllers, disks and drive
// engines. A text is either refused with an exception, which the program turns into exit 78,
// or it loads; what loads must load again from the document it keeps, since that document is
// what the write-back puts in the file for the next run. A refusal names the file and the key
// at fault (or says where the text stops being JSON), as the program's message must, for a
// user to find what to mend.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/Sim.h"

namespace {

// One scratch directory per process, so that a "file" reference in a fuzzed text finds nothing
// of another run's.
const std::string& scratchFile() {
    static const std::string file = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "fuzz-machine-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr) std::abort();
        static const std::string removeAtExit = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return dir + "/machine.json";
    }();
    return file;
}

std::shared_ptr<sim::Machine> load(const std::string& text) {
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << text;
    return sim::Machine::fromFile(scratchFile());
}

// "<file>: <key>: ..." or "<file>: not valid JSON: ...".
bool namesAKey(const std::string& message) {
    const std::string prefix = scratchFile() + ": ";
    if (message.rfind(prefix, 0) != 0) return false;
    const std::string rest = message.substr(prefix.size());
    if (rest.rfind("not valid JSON: ", 0) == 0) return true;
    // A key is any text a file may hold ("$disks", "1", even one with ": " in it), so whatever
    // stands before the verdict names it.
    const std::size_t verdict = rest.find(": expected ");
    if (verdict != std::string::npos && verdict > 0) return true;
    const std::size_t end = rest.find(": ");
    return end != 0 && end != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<sim::Machine> machine;
    try {
        machine = load(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception& e) {
        if (namesAKey(e.what())) return 0;
        std::fprintf(stderr, "a refused machine file is not told by its key: %s\n", e.what());
        std::abort();
    }
    const std::string kept = machine->document().dump(2) + "\n";
    machine.reset();
    try {
        load(kept);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a machine that loaded is refused from its own document: %s\n", e.what());
        std::abort();
    }
    return 0;
}
