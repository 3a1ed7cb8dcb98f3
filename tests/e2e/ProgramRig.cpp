#include "tests/e2e/ProgramRig.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace programrig {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// What a program that ended with the wait status left: its exit code and the files of its
// output ("" for a stream not kept).
ProgramRun outcomeOf(int status, const std::string& out, const std::string& err)
{
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testsupport::readFile(out);
    if (!err.empty()) run.err = testsupport::readFile(err);
    return run;
}

void linkOrCopy(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::remove(to, error);
    fs::create_hard_link(from, to, error);
    if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

std::string stageProgram(bool lsi)
{
    const fs::path program = VANTREL_PROGRAM;
    // One stage per test process: the suite's files run side by side.
    const fs::path stage =
        fs::path(VANTREL_BINARY_DIR) / "e2e-stage" / (std::to_string(getpid()) + (lsi ? "-lsi" : "-plain"));
    fs::create_directories(stage);
    linkOrCopy(program, stage / "vantrel");
    std::error_code error;
    if (!fs::exists(stage / "FirmwareModules")) {
        fs::create_directory_symlink(program.parent_path() / "FirmwareModules", stage / "FirmwareModules", error);
    }
    if (lsi) linkOrCopy(VANTREL_LSI_LIBRARY, stage / "LSI.AdapterAPI.4.02.dll");
    return stage.string();
}

Machine::Machine(const std::string& name)
{
    testsupport::writeFile(file(), testsupport::readFile(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/" + name));
}

std::unique_ptr<Machine> Machine::fromDocument(const nlohmann::json& document)
{
    std::unique_ptr<Machine> machine(new Machine());
    testsupport::writeFile(machine->file(), document.dump(2));
    return machine;
}

namespace {

// The stages of this process, removed when it ends.
struct Stages {
    std::string plain = stageProgram(false);
    std::string lsi = stageProgram(true);
    ~Stages()
    {
        std::error_code error;
        fs::remove_all(plain, error);
        fs::remove_all(lsi, error);
    }
};

const Stages& stages()
{
    static const Stages staged;
    return staged;
}

// A program directory whose FirmwareModules/ holds lodmera and the further modules, one per set
// of modules, removed when the process ends.
class ModuleStages {
public:
    ~ModuleStages()
    {
        std::error_code error;
        for (const auto& [modules, stage] : made) fs::remove_all(stage, error);
    }
    const std::string& stageFor(const Launch& launch)
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::string key = launch.lsi ? "lsi" : "plain";
        for (const auto& module : launch.modules) key += "\n" + module;
        const auto found = made.find(key);
        if (found != made.end()) return found->second;
        const fs::path program = VANTREL_PROGRAM;
        const fs::path stage = fs::path(VANTREL_BINARY_DIR) / "e2e-stage" /
                               (std::to_string(getpid()) + "-modules-" + std::to_string(made.size()));
        fs::create_directories(stage / "FirmwareModules");
        linkOrCopy(program, stage / "vantrel");
        for (const auto& entry : fs::directory_iterator(program.parent_path() / "FirmwareModules")) {
            linkOrCopy(entry.path(), stage / "FirmwareModules" / entry.path().filename());
        }
        for (const auto& module : launch.modules) {
            linkOrCopy(module, stage / "FirmwareModules" / fs::path(module).filename());
        }
        if (launch.lsi) linkOrCopy(VANTREL_LSI_LIBRARY, stage / "LSI.AdapterAPI.4.02.dll");
        return made.emplace(key, stage.string()).first->second;
    }

private:
    std::mutex lock;
    std::map<std::string, std::string> made;
};

ModuleStages& moduleStages()
{
    static ModuleStages staged;
    return staged;
}

// LeakSanitizer's scan at the program's exit costs about a seventh of a short run. A run that
// repeats a command path this process has already leak-checked walks the same allocations, so it
// runs without the scan: the command path is the command word, the output format, the program
// directory (plain, with the adapter library, with further modules) and whether the machine file
// holds faults, whose error paths are where a leak hides. VANTREL_E2E_LEAKS=all checks every run.
bool leakCheckWanted(const std::vector<std::string>& arguments, const std::string& stage, bool faulted)
{
    static const bool everyRun = [] {
        const char* choice = std::getenv("VANTREL_E2E_LEAKS");
        return choice != nullptr && std::string(choice) == "all";
    }();
    if (everyRun) return true;
    std::string path = stage + "\n" + (arguments.empty() ? std::string() : arguments.front()) + (faulted ? "\nfaults" : "");
    const auto format = std::find(arguments.begin(), arguments.end(), "-output");
    if (format != arguments.end() && format + 1 != arguments.end()) path += "\n" + *(format + 1);
    static std::mutex lock;
    static std::set<std::string> checked;
    const std::lock_guard<std::mutex> guard(lock);
    return checked.insert(path).second;
}

// The sanitizer options of one run. Recording thirty frames of every allocation's stack is about
// a tenth of a run; ten still lead a report from the standard library's frames to ours, and what
// is found is the same. The default quarantine keeps 256 MB of freed memory from reuse, so a run
// that moves firmware images through its buffers takes fresh pages for every one: a quarter of
// `load -force` on twelve drives went to page faults. 16 MB still holds back the last dozen
// images' worth of freed blocks (an image is 1.3 MB), where a use after free would read. The
// test's own options come after and win (malloc_context_size=30 for the whole stacks,
// quarantine_size_mb=256 for the default quarantine); the leak scan is switched off where it
// would repeat one.
std::string sanitizerOptions(bool leakCheck)
{
    std::string options = "malloc_context_size=10:quarantine_size_mb=16";
    if (const char* own = std::getenv("ASAN_OPTIONS"); own != nullptr && own[0] != 0) options += std::string(":") + own;
    if (!leakCheck) options += ":detect_leaks=0";
    return options;
}

}  // namespace

std::string Machine::command(const std::vector<std::string>& arguments, const Launch& launch, bool replaceShell) const
{
    const std::string stage = !launch.modules.empty() ? moduleStages().stageFor(launch)
                              : launch.lsi            ? stages().lsi
                                                      : stages().plain;
    const std::string workingDirectory = launch.workingDirectory.empty() ? dir.path() : launch.workingDirectory;
    // The name the program is started by, and the PATH that finds it when that is a bare name.
    const std::string program = [&]() -> std::string {
        if (launch.started == Started::ByNameThroughPath) return "vantrel";
        if (launch.started == Started::ByAbsolutePath) return stage + "/vantrel";
        const std::string relative = fs::relative(fs::path(stage) / "vantrel", workingDirectory).string();
        return relative.find('/') == std::string::npos ? "./" + relative : relative;
    }();
    const std::string path =
        launch.started == Started::ByNameThroughPath ? " PATH=" + quoted(stage) + ":\"$PATH\"" : std::string();
    std::string line = "cd " + quoted(workingDirectory) + (replaceShell ? " && exec" : " &&") +
                       " env DRAVO_SIM_MACHINE=" + quoted(file()) +
                       " DRAVO_SIM_JOURNAL=" + quoted(dir.file("journal")) + " DRAVO_SIM_CLOCK=skip-sleep" + path;
    const bool faulted = testsupport::readFile(file()).find("\"faults\"") != std::string::npos;
    const std::string options = sanitizerOptions(leakCheckWanted(arguments, stage, faulted));
    line += " ASAN_OPTIONS=" + quoted(options);
    for (const auto& variable : launch.environment) line += " " + quoted(variable);
    if (launch.user >= 0) {
        const std::string id = std::to_string(launch.user);
        line += " setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
    }
    if (launch.fileSizeLimit != 0) line += " prlimit --fsize=" + std::to_string(launch.fileSizeLimit);
    line += " " + quoted(program);
    for (const auto& argument : arguments) line += " " + quoted(argument);
    return line;
}

ProgramRun Machine::run(const std::vector<std::string>& arguments, const std::string& input, bool lsi)
{
    Launch launch;
    launch.lsi = lsi;
    launch.input = input;
    return run(arguments, launch);
}

ProgramRun Machine::run(const std::vector<std::string>& arguments, const Launch& launch)
{
    const std::string in = dir.file("stdin");
    const std::string out = dir.file("stdout");
    const std::string err = dir.file("stderr");
    testsupport::writeFile(in, launch.input);
    const std::string line =
        command(arguments, launch) + " <" + quoted(in) + " >" + quoted(out) + " 2>" + quoted(err);
    return outcomeOf(std::system(line.c_str()), out, err);
}

std::unique_ptr<RunningProgram> Machine::start(const std::vector<std::string>& arguments, const Launch& launch)
{
    static std::atomic<int> started = 0;
    const std::string tag = std::to_string(++started);
    const std::string out = dir.file("stdout-" + tag);
    const std::string err = dir.file("stderr-" + tag);
    // The shell gives way to the program, so that the process started is the program itself.
    const std::string line = command(arguments, launch, true) + " >" + quoted(out) + " 2>" + quoted(err);
    // Input written to a program that has ended must not end the test with it.
    std::signal(SIGPIPE, SIG_IGN);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("no pipe for the program's input");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("the program could not be started");
    if (pid == 0) {
        ::dup2(pipeEnds[0], 0);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    return std::make_unique<RunningProgram>(pid, pipeEnds[1], out, err);
}

RunningProgram::RunningProgram(int pid, int input, std::string out, std::string err)
    : pid(pid), input(input), outFile(std::move(out)), errFile(std::move(err))
{
}

RunningProgram::~RunningProgram()
{
    if (!ended) finish("");
}

bool RunningProgram::waitForError(const std::string& text, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (testsupport::readFile(errFile).find(text) != std::string::npos) return true;
        if (ended || std::chrono::steady_clock::now() >= deadline) return false;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RunningProgram::kill()
{
    if (!ended) ::kill(pid, SIGKILL);
    finish("");
}

ProgramRun RunningProgram::finish(const std::string& text)
{
    if (input >= 0) {
        // A program that ended already reads nothing; its outcome tells.
        [[maybe_unused]] const ssize_t written = text.empty() ? 0 : ::write(input, text.data(), text.size());
        ::close(input);
        input = -1;
    }
    if (!ended) {
        ::waitpid(pid, &status, 0);
        ended = true;
    }
    return outcomeOf(status, outFile, errFile);
}

nlohmann::json Machine::document() const { return nlohmann::json::parse(testsupport::readFile(file())); }

std::vector<JournalLine> Machine::journal() const
{
    std::vector<JournalLine> lines;
    std::ifstream in(dir.file("journal"));
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        lines.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return lines;
}

std::vector<JournalLine> Machine::journal(const std::string& action) const
{
    std::vector<JournalLine> lines = journal();
    std::erase_if(lines, [&](const JournalLine& line) { return line.action != action; });
    return lines;
}

nlohmann::json machineFile(const std::string& name)
{
    return nlohmann::json::parse(testsupport::readFile(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/" + name));
}

nlohmann::json& driveIn(nlohmann::json& machine, const std::string& serial)
{
    for (auto& disk : machine["disks"]) {
        if (disk["drive"].value("serial", "") == serial) return disk["drive"];
    }
    if (machine.contains("lsiAdapter")) {
        for (auto& controller : machine["lsiAdapter"]["controllers"]) {
            if (!controller.contains("physical")) continue;
            for (auto& physical : controller["physical"]) {
                if (physical.contains("drive") && physical["drive"].value("serial", "") == serial)
                    return physical["drive"];
            }
        }
    }
    throw std::runtime_error("no drive " + serial + " in the machine file");
}

std::unique_ptr<Machine> withFaults(const std::string& name, const std::string& serial,
                                    const nlohmann::json& driveFault, const nlohmann::json& machineFault)
{
    nlohmann::json document = machineFile(name);
    if (!machineFault.is_null()) document["faults"] = nlohmann::json::array({machineFault});
    if (!driveFault.is_null()) driveIn(document, serial)["faults"] = nlohmann::json::array({driveFault});
    return Machine::fromDocument(document);
}

std::vector<nlohmann::json> drivesOf(const nlohmann::json& machine)
{
    std::vector<nlohmann::json> drives;
    for (const auto& disk : machine["disks"]) drives.push_back(disk["drive"]);
    if (machine.contains("lsiAdapter")) {
        for (const auto& controller : machine["lsiAdapter"]["controllers"]) {
            for (const auto& physical : controller.value("physical", nlohmann::json::array()))
                drives.push_back(physical["drive"]);
        }
    }
    return drives;
}

std::vector<std::string> makersDrives(const nlohmann::json& machine)
{
    std::vector<std::string> serials;
    for (const auto& drive : drivesOf(machine)) {
        if (drive.value("firmwareFamily", "") == "Saldrick") serials.push_back(drive["serial"]);
    }
    return serials;
}

nlohmann::json driveOf(const nlohmann::json& machine, const std::string& serial)
{
    for (const auto& drive : drivesOf(machine)) {
        if (drive.value("serial", "") == serial) return drive;
    }
    throw std::runtime_error("no drive " + serial + " in the machine file");
}

std::string runningFirmware(const nlohmann::json& machine, const std::string& serial)
{
    const nlohmann::json drive = driveOf(machine, serial);
    if (drive.contains("state") && drive["state"].contains("firmware")) return drive["state"]["firmware"];
    return drive.value("firmware", "");
}

std::string shownValue(const std::string& listing, const std::string& serial, const std::string& property)
{
    const auto header = listing.find("- " + serial + " -");
    if (header == std::string::npos) return "<no drive>";
    const auto next = listing.find("\n- ", header + 1);
    const std::string block = listing.substr(header, next == std::string::npos ? std::string::npos : next - header);
    const auto line = block.find("\n" + property + " : ");
    if (line == std::string::npos) return "<absent>";
    const auto start = line + property.size() + 4;
    return block.substr(start, block.find('\n', start) - start);
}

namespace {

// Runs the command on a file that holds the text: its exit code and all it wrote.
ProgramRun runOn(const std::string& command, const std::string& text, const std::string& directory)
{
    const std::string file = directory + "/query";
    testsupport::writeFile(file, text);
    const std::string result = directory + "/answer";
    const std::string line = command + " " + quoted(file) + " >" + quoted(result) + " 2>&1";
    return outcomeOf(std::system(line.c_str()), result, "");
}

std::string answerOf(const std::string& command, const std::string& text, const std::string& directory)
{
    std::string answer = runOn(command, text, directory).out;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

}  // namespace

int check(const std::string& checker, const std::string& text, const std::string& directory)
{
    return runOn(checker, text, directory).code;
}

std::string jq(const std::string& filter, const std::string& text, const std::string& directory)
{
    return answerOf("jq -r " + quoted(filter), text, directory);
}

std::string xpath(const std::string& expression, const std::string& text, const std::string& directory)
{
    return answerOf("xmllint --xpath " + quoted(expression), text, directory);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::size_t entriesOf(const std::string& out, const std::string& serial)
{
    return occurrences(out, "- " + serial + " -") + occurrences(out, "- " + serial + "#");
}

std::string outcomeOfTurn(const std::string& out, const std::string& serial)
{
    const auto turn = out.find("- " + serial + " -");
    const auto updating = turn == std::string::npos ? turn : out.find("Updating firmware...", turn);
    const auto line = updating == std::string::npos ? updating : out.find("\nStatus : ", updating);
    if (line == std::string::npos) return "<no update>";
    const auto start = line + 10;
    return out.substr(start, out.find('\n', start) - start);
}

std::string turnOf(const std::string& out, const std::string& serial)
{
    const auto start = out.find("- " + serial + " -");
    if (start == std::string::npos) return {};
    return out.substr(start, out.find("\n- ", start) - start);
}

std::vector<std::string> drivesSentFirmware(const std::vector<JournalLine>& journal)
{
    std::vector<std::string> drives;
    for (const auto& line : journal) {
        if (line.action == "drive.firmware" && std::find(drives.begin(), drives.end(), line.target) == drives.end())
            drives.push_back(line.target);
    }
    return drives;
}

namespace {

// The cores that the process's control group lets it keep busy: the smallest CPU quota
// (cpu.max, "<quota> <period>" or "max") from its own group up to the root, rounded up; 0 for
// none. A machine limited by a quota shows all its processors to the affinity mask.
unsigned quotaCores()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(groups, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    unsigned cores = 0;
    for (fs::path dir = fs::path("/sys/fs/cgroup") / fs::path(path).relative_path();; dir = dir.parent_path()) {
        std::ifstream limit(dir / "cpu.max");
        std::string quota;
        unsigned long period = 0;
        if (limit >> quota >> period && !quota.empty() && quota.find_first_not_of("0123456789") == std::string::npos &&
            period != 0) {
            const auto share = static_cast<unsigned>((std::stoul(quota) + period - 1) / period);
            cores = cores == 0 ? share : std::min(cores, share);
        }
        if (dir == "/sys/fs/cgroup" || !dir.has_relative_path()) break;
    }
    return cores;
}

}  // namespace

unsigned usableCores()
{
    static const unsigned cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const unsigned affinity = ::sched_getaffinity(0, sizeof set, &set) != 0 ? 1 : std::max(1, CPU_COUNT(&set));
        const unsigned quota = quotaCores();
        return std::max(1u, quota == 0 ? affinity : std::min(affinity, quota));
    }();
    return cores;
}

void sideBySide(std::size_t count, const std::function<void(std::size_t)>& cell)
{
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) cell(i);
    };
    std::vector<std::thread> threads;
    const std::size_t helpers = std::min<std::size_t>(usableCores(), count);
    for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
}

ProgramRun runByName(Machine& machine, const std::vector<std::string>& arguments, bool lsi)
{
    Launch launch;
    launch.lsi = lsi;
    launch.started = Started::ByNameThroughPath;
    return machine.run(arguments, launch);
}

}  // namespace programrig
