// The simulated machine's own files as the program meets them: the lock file of the update
// lock, a machine file named through a symbolic link, and the journal. What a user or another
// user's earlier run left in their place must neither pass for another update nor be followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "tests/e2e/ProgramRig.h"

namespace sim_files_test_file {

namespace fs = std::filesystem;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;

constexpr char kSerial[] = "QN760B000102";  // the one drive of app-nvme.json, ZKS1 with ZKS3 offered
constexpr char kBusy[] = "Another firmware update is already running on this machine.";
constexpr char kNoLock[] = "The firmware update lock could not be created";
constexpr int kNobody = 65534;

// The lock files beside the machine file, by name.
std::vector<std::string> lockFilesIn(const std::string& directory)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("machine.json.", 0) == 0 && entry.path().extension() == ".lock") found.push_back(name);
    }
    return found;
}

// The name of the update lock's file, as a run of `load` leaves it beside its machine file.
std::string updateLockName()
{
    Machine machine("app-nvme.json");
    EXPECT_EQ(machine.run({"load", "-force"}).code, 0);
    const auto names = lockFilesIn(machine.directory());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names.front();
}

// The scratch directory, the machine file and the journal open to every user.
void shareWithEveryone(const Machine& machine)
{
    const fs::perms all = fs::perms::all;
    fs::permissions(machine.directory(), all);
    const std::string journal = machine.directory() + "/journal";
    testsupport::writeFile(journal, "");
    fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(machine.file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                        fs::perms::others_write | fs::perms::group_read | fs::perms::group_write);
}

TEST(Load, TheLockFileIsOpenToEveryUserAndOneNobodyCanOpenIsNoOtherRun)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user, which needs root";
    Machine machine("app-nvme.json");
    shareWithEveryone(machine);
    // Made under the umask most users have, which would keep others from writing it.
    const mode_t umask = ::umask(022);
    const ProgramRun first = machine.run({"load", "-force"});
    ::umask(umask);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const auto locks = lockFilesIn(machine.directory());
    ASSERT_EQ(locks.size(), 1u);
    const std::string lock = machine.directory() + "/" + locks.front();
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    Launch other;
    other.user = kNobody;
    struct Case {
        const char* what;
        mode_t mode;
        bool withoutLock;
    } cases[] = {
        {"the lock file as this simulator makes it", 0666, false},
        {"one that only its owner may open, as an older simulator left it", 0600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
        const ProgramRun run = machine.run({"load", "-force", "-log", "other.log"}, other);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find(kBusy), std::string::npos) << run.out;
        const std::string log = testsupport::readFile(machine.directory() + "/other.log");
        EXPECT_EQ(log.find(kNoLock) != std::string::npos, c.withoutLock) << log;
    }
    EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS3");
}

// The lock file is truncated and written: what stands under its name must be a lock file of
// its own. A symbolic link, a second name of another file (a hard link) and a pipe are refused,
// naming the file, before anything is sent, and whatever they lead to is kept.
TEST(Load, ALockFileThatIsNoLoneRegularFileIsRefusedAndWhatItLeadsToKept)
{
    const std::string lockName = updateLockName();
    ASSERT_FALSE(lockName.empty());
    struct Case {
        const char* what;
        std::function<void(const std::string& lock, const std::string& victim)> plant;
        const char* said;
    } cases[] = {
        {"a symbolic link", [](const std::string& lock, const std::string& victim) { fs::create_symlink(victim, lock); },
         "is a symbolic link"},
        {"a hard link", [](const std::string& lock, const std::string& victim) { fs::create_hard_link(victim, lock); },
         "is a file with 2 links"},
        {"a pipe", [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine("app-nvme.json");
        const std::string victim = machine.directory() + "/precious.txt";
        const std::string lock = machine.directory() + "/" + lockName;
        testsupport::writeFile(victim, "keep me\n");
        c.plant(lock, victim);
        const fs::file_type planted = fs::symlink_status(lock).type();

        const ProgramRun run = machine.run({"load", "-force"});
        EXPECT_EQ(run.code, 78) << run.out << run.err;
        EXPECT_NE(run.err.find("lock file " + lock + " " + c.said), std::string::npos) << run.err;
        EXPECT_EQ(testsupport::readFile(victim), "keep me\n");
        EXPECT_EQ(fs::symlink_status(lock).type(), planted);
        EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS1");
        EXPECT_TRUE(machine.journal("drive.firmware").empty());
    }
}

// Leaves a directory that not even root can add a file to (the immutable attribute), and takes
// the attribute off again when the test ends, so that the scratch directory can be removed.
class ImmutableDirectory {
public:
    explicit ImmutableDirectory(std::string path) : path_(std::move(path))
    {
        made_ = std::system(("chattr +i " + path_ + " 2>/dev/null").c_str()) == 0;
    }
    ~ImmutableDirectory()
    {
        if (made_) [[maybe_unused]] const int cleared = std::system(("chattr -i " + path_).c_str());
    }
    ImmutableDirectory(const ImmutableDirectory&) = delete;
    ImmutableDirectory& operator=(const ImmutableDirectory&) = delete;
    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
};

// A drive that took its firmware while its state cannot reach the machine file: the run says
// so on the error stream, naming the file and the reason, and ends with the simulator's exit
// status 78, never with SUCCESS and the file on the old firmware. The tests run as root, whom
// permissions do not stop: a directory with the immutable attribute (where the file system
// keeps one) and a file-size limit stop root too.
TEST(SimFiles, AStateThatCannotBeWrittenBackEndsTheRunAloud)
{
    const std::string lockName = updateLockName();
    ASSERT_FALSE(lockName.empty());
    std::string notRun;
    struct Case {
        const char* what;
        bool throughLink;
        unsigned long long sizeLimit;
        const char* reason;
    } cases[] = {
        {"a directory nobody may add a file to", false, 0, "Operation not permitted"},
        {"a link whose target's directory nobody may add a file to", true, 0, "Operation not permitted"},
        {"a file-size limit below the machine file's size", false, 64 * 1024, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json document = programrig::machineFile("app-nvme.json");
        // Larger than the limit; what else the run writes (its output) stays below it, and the
        // journal, which would not, is not kept.
        if (c.sizeLimit != 0) document["description"] = std::string(2 * c.sizeLimit, 'x');
        auto machine = Machine::fromDocument(document);
        const std::string kept = machine->directory() + "/kept";
        fs::create_directory(kept);
        const std::string file = kept + "/machine.json";
        fs::rename(machine->file(), file);
        std::string named = file;
        if (c.throughLink) {
            fs::create_directory(machine->directory() + "/links");
            named = machine->directory() + "/links/machine.json";
            fs::create_symlink("../kept/machine.json", named);
        }
        // The update lock's file made beforehand: the run takes the lock as usual.
        testsupport::writeFile(kept + "/" + lockName, "");
        const std::string before = testsupport::readFile(file);
        Launch launch;
        launch.environment = {"DRAVO_SIM_MACHINE=" + named};
        if (c.sizeLimit != 0) launch.environment.push_back("DRAVO_SIM_JOURNAL=");
        launch.fileSizeLimit = c.sizeLimit;
        std::optional<ImmutableDirectory> immutable;
        if (c.sizeLimit == 0) {
            immutable.emplace(kept);
            if (!immutable->made()) {
                notRun += std::string(notRun.empty() ? "" : "; ") + c.what;
                continue;
            }
        }

        const ProgramRun run = machine->run({"load", "-force"}, launch);
        immutable.reset();
        EXPECT_EQ(run.code, 78) << run.out << run.err;
        EXPECT_NE(run.err.find("was not written back: cannot write " + named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(programrig::kSuccessBanner), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("- " + std::string(kSerial) + " -"), std::string::npos) << run.out;  // printed before the stop
        EXPECT_EQ(testsupport::readFile(file), before);
        for (const auto& entry : fs::directory_iterator(kept))
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run: " << notRun << " (chattr +i failed: the file system here keeps no immutable attribute)";
}

TEST(SimFiles, AMachineFileNamedThroughALinkIsWrittenBackWhereTheLinkPoints)
{
    Machine machine("app-nvme.json");
    const std::string links = machine.directory() + "/links";
    fs::create_directory(links);
    const std::string link = links + "/machine.json";
    fs::create_symlink("../machine.json", link);
    Launch launch;
    launch.environment = {"DRAVO_SIM_MACHINE=" + link};

    const ProgramRun run = machine.run({"load", "-force"}, launch);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS3");
    // The next run through the link sees the update.
    const ProgramRun show = machine.run({"show"}, launch);
    EXPECT_EQ(programrig::shownValue(show.out, kSerial, "Firmware"), "ZKS3") << show.out;
    // Nothing was left beside the link, nor a temporary beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(links), fs::directory_iterator()), 1);
    for (const auto& entry : fs::directory_iterator(machine.directory()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

// The journal and the loader's log are appended to: a FIFO, a directory or a device named for
// either ends the run at once, naming it, instead of an open that waits for a reader for good.
TEST(SimFiles, AJournalOrLogThatIsNoRegularFileEndsTheRunAtOnce)
{
    Machine machine("app-nvme.json");
    const std::string fifo = machine.directory() + "/journal-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = machine.directory() + "/journal-directory";
    fs::create_directory(directory);
    for (const std::string variable : {"DRAVO_SIM_JOURNAL", "DRAVO_SIM_LOG"}) {
        for (const std::string& journal : {fifo, directory, std::string("/dev/null")}) {
            for (const std::vector<std::string>& arguments : {std::vector<std::string>{"show"},
                                                               std::vector<std::string>{"load", "-force"}}) {
                SCOPED_TRACE(variable + "=" + journal + " " + arguments.front());
                Launch launch;
                launch.environment = {variable + "=" + journal};
                // Started in the background: an open that waits for a reader of the FIFO would
                // otherwise hold the test too.
                auto program = machine.start(arguments, launch);
                if (!program->waitForError("not a regular file", 30)) {
                    program->kill();
                    ADD_FAILURE() << "the run did not refuse the file at once";
                    continue;
                }
                const ProgramRun run = program->finish("");
                EXPECT_EQ(run.code, 78) << run.out << run.err;
                EXPECT_NE(run.err.find(journal + " (" + variable + "): not a regular file"), std::string::npos)
                    << run.err;
            }
        }
    }
    EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS1");
}

}  // namespace sim_files_test_file
