// Runs the built vantrel as its own process over a copy of a machine file, and reads what it
// left behind: its output, exit code, the machine file and the machine's journal.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/SimMachine.h"

namespace programrig {

// The banners `load` prints after its turns.
inline constexpr char kSuccessBanner[] = "            S U C C E S S             ";
inline constexpr char kFailedBanner[] = "            F A I L E D               ";
// The status of a drive that could not be identified.
inline constexpr char kNotIdentified[] = "The drive could not be identified.";
// The status of an update that took, and of a drive that needs none.
inline constexpr char kUpdated[] = "Firmware updated successfully. Please reboot the system.";
inline constexpr char kCurrent[] = "The selected drive contains current firmware as of this tool release.";
// The run's status when the scan could not read some device, and the exit status it gives (a
// process exit status keeps the low eight bits).
inline constexpr char kIncomplete[] =
    "Error: Some drives or controllers could not be read; the list of drives is incomplete.";
inline constexpr int kUnreadExit = 1008 % 256;
// The warning of a multi-component card's failed component, with the rules that frame it.
inline constexpr char kCardWarning[] =
    "=================================================\n"
    "FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.\n"
    "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE.\n"
    "=================================================\n";

struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

struct JournalLine {
    std::string action;
    std::string target;
    std::string detail;
};

// One program directory: the program (a hard link, so that it finds what lies beside it),
// FirmwareModules/ with lodmera, and with `lsi` the adapter library under its file name.
std::string stageProgram(bool lsi);

// How a user names the program when starting it.
enum class Started {
    ByAbsolutePath,
    ByNameThroughPath,  // a bare "vantrel", found through PATH
    ByRelativePath,     // a path relative to the working directory
};

struct Launch {
    bool lsi = false;
    Started started = Started::ByAbsolutePath;
    std::string workingDirectory;  // "" for the machine's scratch directory
    std::string input;             // standard input
    std::vector<std::string> environment;  // further NAME=value pairs
    int user = -1;  // run under this user and group id (through setpriv); -1 for the test's own
    unsigned long long fileSizeLimit = 0;  // bytes a file may grow to (through prlimit); 0 for none
    std::vector<std::string> modules;       // further firmware module files, staged beside lodmera
};

// A program started in the background, its standard input kept open until `finish`.
class RunningProgram {
public:
    RunningProgram(int pid, int input, std::string out, std::string err);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits until the program has written `text` on standard error; false after `seconds`, or
    // when the program ended without it.
    bool waitForError(const std::string& text, int seconds = 60);
    // Writes `input` on its standard input, closes it and waits for the program to end.
    ProgramRun finish(const std::string& input);
    // Ends the program at once, as a crash or a power cut would, and waits for it.
    void kill();

private:
    int pid;
    int input;
    bool ended = false;
    int status = 0;
    std::string outFile;
    std::string errFile;
};

// A scratch copy of tests/machines/<name>, or of a document, for one test. One machine runs one
// program at a time: cells that run side by side (sideBySide) take a machine each.
class Machine {
public:
    explicit Machine(const std::string& name);
    static std::unique_ptr<Machine> fromDocument(const nlohmann::json& document);

    // Runs the program with the arguments in the scratch directory; `input` is its standard input.
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "", bool lsi = false);
    ProgramRun run(const std::vector<std::string>& arguments, const Launch& launch);
    // Starts the program in the background; its output goes to files of its own.
    std::unique_ptr<RunningProgram> start(const std::vector<std::string>& arguments, const Launch& launch = {});
    nlohmann::json document() const;
    // The journal of every run so far.
    std::vector<JournalLine> journal() const;
    std::vector<JournalLine> journal(const std::string& action) const;
    const std::string& directory() const { return dir.path(); }
    std::string file() const { return dir.file("machine.json"); }

private:
    Machine() = default;
    // The shell command that starts the program as `launch` says, without its redirections.
    std::string command(const std::vector<std::string>& arguments, const Launch& launch, bool replaceShell = false) const;
    testsupport::TempDir dir;
};

// The cores this process may run on (its affinity, not the machine's count); at least 1.
unsigned usableCores();
// Calls cell(i) for every i below count, on as many threads side by side as the process has
// usable cores, and returns when all have ended. Each cell must own what it writes (its own
// Machine); GoogleTest's expectations and SCOPED_TRACE hold per thread.
void sideBySide(std::size_t count, const std::function<void(std::size_t)>& cell);
// The same over the elements of a table of cases (a cell may fill in its own element).
template <class Cases, class Body>
void eachCase(Cases& cases, const Body& body)
{
    const auto begin = std::begin(cases);
    sideBySide(static_cast<std::size_t>(std::end(cases) - begin), [&](std::size_t i) { body(begin[i]); });
}
// The same over every pair of an element of one table and one of another.
template <class Firsts, class Seconds, class Body>
void eachPair(Firsts& firsts, Seconds& seconds, const Body& body)
{
    const auto first = std::begin(firsts);
    const auto second = std::begin(seconds);
    const auto count = static_cast<std::size_t>(std::end(seconds) - second);
    sideBySide(static_cast<std::size_t>(std::end(firsts) - first) * count,
               [&](std::size_t i) { body(first[i / count], second[i % count]); });
}

// The program started as a user starts it: by its bare name, found through PATH.
ProgramRun runByName(Machine& machine, const std::vector<std::string>& arguments, bool lsi = false);

// The document of tests/machines/<name>.
nlohmann::json machineFile(const std::string& name);
// The drive profile of that serial number in a machine document, a disk's or one behind the LSI
// adapter; throws when there is none.
nlohmann::json& driveIn(nlohmann::json& machine, const std::string& serial);
// A scratch copy of tests/machines/<name> with one fault of the drive of that serial number and
// one of the machine (null: none).
std::unique_ptr<Machine> withFaults(const std::string& name, const std::string& serial,
                                    const nlohmann::json& driveFault, const nlohmann::json& machineFault = nullptr);
// The drive profiles of the file's disks, then those behind its LSI adapter.
std::vector<nlohmann::json> drivesOf(const nlohmann::json& machine);
// The serial numbers of the maker's drives in a machine document (the foreign drive has family
// K2, a volume none).
std::vector<std::string> makersDrives(const nlohmann::json& machine);
// The disk's drive profile as the file holds it now.
nlohmann::json driveOf(const nlohmann::json& machine, const std::string& serial);
// The firmware the drive runs: what its state says, else its profile's revision.
std::string runningFirmware(const nlohmann::json& machine, const std::string& serial);
// The value that the text listing shows for one drive ("Firmware : ZKS2").
std::string shownValue(const std::string& listing, const std::string& serial, const std::string& property);
// The exit code of a checker (a command line such as "jq -e .") run on a file holding the text.
int check(const std::string& checker, const std::string& text, const std::string& directory);
// What an independent reader makes of a document: jq's raw answer to a filter, xmllint's to an
// XPath expression; without the final line ends.
std::string jq(const std::string& filter, const std::string& text, const std::string& directory);
std::string xpath(const std::string& expression, const std::string& text, const std::string& directory);
// How often `part` stands in `text`, the occurrences not overlapping.
std::size_t occurrences(const std::string& text, const std::string& part);
// A drive's entries in a listing: its own header and the numbered ones a second entry of the
// same serial number would get.
std::size_t entriesOf(const std::string& out, const std::string& serial);
// The status line of a drive's update in the output of `load`; "<no update>" when its turn
// ran no update.
std::string outcomeOfTurn(const std::string& out, const std::string& serial);
// The part of `load`'s output from the drive's header to the next drive's; "" when the drive has
// no turn.
std::string turnOf(const std::string& out, const std::string& serial);
// The drives the firmware chunks went to, in the order their first chunk arrived.
std::vector<std::string> drivesSentFirmware(const std::vector<JournalLine>& journal);

}  // namespace programrig
