// Machine files: validation of user input, atomic write-back, the built-in machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/JsonReader.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace machine_file_test_file {

using nlohmann::json;
using testsupport::TempDir;

// Gives the error message of a rejected document. An accepted one gives "<loaded>", which begins
// no expected message, so the comparison fails and shows what happened. Exceptions of other types
// pass through and fail the test.
std::string loadError(const json& doc) {
    try {
        sim::Machine::fromJson(doc, "bad.json");
    } catch (const sim::MachineError& e) {
        return e.what();
    }
    return "<loaded>";
}

TEST(MachineFile, BadInputNamesTheFileTheKeyAndTheExpectation) {
    // Each case makes one change to a document that is otherwise valid, so the message can only be
    // about that change.
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        // The start of the message. What follows it, such as the rest of a list of known keys, is
        // left open.
        const char* message;
    } cases[] = {
        {"unknown top-level key", [](json& d) { d["disk"] = json::array(); },
         "bad.json: disk: expected no such key; known keys here are description, kernelVersion"},
        {"unknown disk key", [](json& d) { d["disks"][0]["sektors"] = 5; }, "bad.json: disks[0].sektors: expected no such key"},
        {"wrong type", [](json& d) { d["disks"][0]["sectors"] = "many"; },
         "bad.json: disks[0].sectors: expected an integer from 0 to"},
        {"negative number", [](json& d) { d["disks"][0]["sectors"] = -1; }, "bad.json: disks[0].sectors: expected an integer"},
        {"missing controller", [](json& d) { d["disks"][0]["controller"] = "raid9"; },
         "bad.json: disks[0].controller: expected the name of a controller (sata0)"},
        {"missing required key", [](json& d) { d["controllers"][0].erase("service"); },
         "bad.json: controllers[0].service: expected a value (the key is required)"},
        {"bad PCI id", [](json& d) { d["controllers"][0]["pci"]["vendor"] = "F1A00"; },
         "bad.json: controllers[0].pci.vendor: expected 4 hexadecimal digits"},
        {"bad kernel version", [](json& d) { d["kernelVersion"] = "10.0"; }, "bad.json: kernelVersion: expected four numbers"},
        {"bad sector size", [](json& d) { d["disks"][0]["sectorSize"] = 1000; },
         "bad.json: disks[0].sectorSize: expected a power of two"},
        {"partition past the end", [](json& d) { d["disks"][0]["partitions"] = {{{"offset", 0}, {"length", 1u << 30}}}; },
         "bad.json: disks[0].partitions[0]: expected a partition inside the disk"},
        {"bad registry value", [](json& d) { d["registry"]["SOFTWARE\\X"]["V"] = {{"type", "REG_FOO"}, {"data", 1}}; },
         "bad.json: registry.SOFTWARE\\X.V.type: expected one of REG_SZ"},
        {"bad fault", [](json& d) { d["faults"] = {{{"operation", "explode"}, {"error", 5}}}; },
         "bad.json: faults[0].operation: expected one of open, ioctl, read, write"},
        {"a document that is no object", [](json& d) { d = json::array(); }, "bad.json: (the document): expected an object"},
    };
    for (const auto& c : cases) {
        // The document is built anew for each case, because spoil edits it in place and a leftover
        // change could be reported instead of the next one.
        json doc = testsupport::oneDiskMachine();
        c.spoil(doc);
        // rfind with position 0 looks for the text at the very start, so a result of 0 means the
        // message begins with it.
        EXPECT_EQ(loadError(doc).rfind(c.message, 0), 0u) << c.what << ": " << loadError(doc);
    }
}

// The machine reader builds the document itself: it must give what the library's own parser
// gives, whatever the shapes and types.
TEST(MachineFile, ReadsTheSameDocumentAsTheLibrary) {
    const std::string text = R"({"a": [1, -2, 3.5, "x", null, true, [], {}, [[{"b": {"c": [false, {"d": 18446744073709551615}]}}]]],
        "e": {"f": {}, "g": [{"h": 1}, {"h": 2}]}, "": "empty key", "u": "\u00e9\n"})";
    EXPECT_EQ(sim::parseMachineText(text, "x.json"), json::parse(text));
    // A document need not be an object at this stage. Turning down an array at the top is left to
    // Machine::fromJson, as the last case of the test above shows.
    EXPECT_EQ(sim::parseMachineText("[]", "x.json"), json::array());
    EXPECT_EQ(sim::parseMachineText("7", "x.json"), json(7));
    // In order: no value at all, a comma with nothing after it, a second value after the first,
    // and a missing colon.
    for (const std::string bad : {"", "{\"a\": 1,}", "[1] [2]", "{\"a\" 1}"}) {
        try {
            sim::parseMachineText(bad, "x.json");
            ADD_FAILURE() << bad << " accepted";
        } catch (const sim::MachineError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("x.json: not valid JSON: ", 0), 0u) << e.what();
        }
    }
}

TEST(MachineFile, UnreadableOrMalformedFilesAreReportedWithTheirName) {
    TempDir dir;
    testsupport::writeFile(dir.file("broken.json"), "{\"disks\": [");
    // One file is cut off in the middle of an array and the other does not exist. Both errors must
    // begin with the path, so the user can tell which file is meant.
    for (const std::string& path : {dir.file("broken.json"), dir.file("absent.json")}) {
        try {
            sim::Machine::fromFile(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const sim::MachineError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(MachineFile, ProgramStopsOnABadFileBeforeTouchingAnything) {
    TempDir dir;
    std::string path = dir.file("machine.json");
    // This is well-formed JSON with a number where the disk list belongs, so the check of the
    // contents has to stop the run, not the parser.
    testsupport::writeFile(path, "{\"disks\": 3}");
    // The process's first machine call loads the file; run it in a child to see it stop.
    pid_t child = ::fork();
    // The child leaves through _exit, so it runs neither the rest of the test program nor the exit
    // handlers it inherited from the parent.
    if (child == 0) {
        ::setenv("DRAVO_SIM_MACHINE", path.c_str(), 1);
        ::freopen("/dev/null", "w", stderr);
        // With no machine installed, the CreateFileA that follows has to load the file named in
        // the environment.
        sim::install(nullptr);
        CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A status of 0 would mean that the load was accepted and the child went on to its own _exit.
    EXPECT_EQ(WEXITSTATUS(status), 78);
    // The rejected file must still hold the user's text, byte for byte.
    EXPECT_EQ(testsupport::readFile(path), "{\"disks\": 3}");
}

// What a run prints and how it ends when DRAVO_SIM_MACHINE names `path`: the first machine
// call loads the file, in a child so that the test sees the process stop.
std::pair<int, std::string> runOn(const std::string& path, const std::string& errors) {
    // The parent's installed machine and environment stay as they are, because both are changed in
    // the child alone.
    pid_t child = ::fork();
    if (child == 0) {
        // A load that waits for ever (a pipe with no writer) ends the child instead of the test.
        ::alarm(20);
        ::setenv("DRAVO_SIM_MACHINE", path.c_str(), 1);
        // 99 tells a failed redirection apart from a rejected file (78) and a good load (0).
        if (::freopen(errors.c_str(), "w", stderr) == nullptr) ::_exit(99);
        sim::install(nullptr);
        CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::_exit(0);
    }
    int status = 0;
    // A child ended by a signal, such as the alarm above, has no exit status. The -1 returned for
    // it equals none of the statuses the callers expect.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {-1, ""};
    return {WEXITSTATUS(status), testsupport::readFile(errors)};
}

// A valid machine with one NVMe drive, from which the cases below start. The disk's sectors and
// the drive's capacityBlocks give the same count.
json nvmeMachine() {
    // In these initialiser lists, pairs that begin with a string become an object. The additional
    // pair of braces around it makes the list of one controller or one disk that the format wants.
    return {{"controllers",
             {{{"name", "nvme0"}, {"pci", {{"vendor", "2B1B"}, {"device", "5A10"}}}, {"service", "stornvme"},
               {"mode", "nvme"}, {"personality", "inbox-nvme"}}}},
            {"disks",
             {{{"controller", "nvme0"}, {"stack", "inbox-nvme"}, {"sectors", 2097152},
               {"drive",
                {{"protocol", "NVMe"}, {"model", "ORVIK QN760 1TB"}, {"serial", "QN760T1"}, {"firmware", "QN20"},
                 {"capacityBlocks", 2097152}}}}}}};
}

// Thirty-one SMART attributes with ids from `first` on.
json attributes(int count, int first) {
    // The list has `count` entries with consecutive ids: attributes(31, 1) gives ids 1 to 31 and
    // attributes(30, 100) gives ids 100 to 129.
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"id", first + i}});
    return list;
}

// An ATA drive in place of the NVMe one.
void makeAta(json& d) {
    // Port personality, driver stack and protocol change together. The rest of the document stays
    // as it was, so the cases built on this differ from the base machine in little more than the
    // attributes they add.
    d["controllers"][0]["personality"] = "inbox";
    d["disks"][0]["stack"] = "ahci";
    d["disks"][0]["drive"]["protocol"] = "ATA";
}

// The NVMe drive behind the maker's miniport driver, with the driver's `settings`.
void onMiniport(json& d, const json& settings) {
    // The controller's personality and the disk's stack both have to name this driver. The
    // settings object replaces whatever the controller had before.
    d["controllers"][0]["personality"] = "vexa";
    d["disks"][0]["stack"] = "vexa";
    d["controllers"][0]["settings"] = settings;
}

// Hostile and mistyped machine files: each stops the run with exit 78 and a message that names
// the file and the exact key, before any device is built.
TEST(MachineFile, MalformedFilesStopTheRunNamingTheKey) {
    TempDir dir;
    const std::string path = dir.file("machine.json");
    const std::string pipe = dir.file("machine.fifo");
    // Opening a pipe for reading waits until somebody opens it for writing, and here nobody does.
    // A loader that opened it that way would hang until the alarm in runOn ends it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.json");
    testsupport::writeFile(huge, "{}");
    // 32 << 20 is 33554432, the bound named in the message, so this file is one byte too large.
    // Resizing fills it with zero bytes without the test having to write them.
    std::filesystem::resize_file(huge, (32u << 20) + 1);
    // A recorded sg3_utils dump whose third line's address is past 64 bits.
    testsupport::writeFile(dir.file("wide.txt"), "Identify controller:\n 00     00 01 02 03\n 1000000000000000004     04 05\n");
    // A case either edits the valid document or returns a text of its own, and may name another
    // file altogether. The message must then hold both the key and the expectation.
    struct Case {
        const char* what;
        std::function<std::string(json&)> spoil;  // the file's text; "" to write the document
        // The text that must stand directly after the file's name and a colon. For files refused
        // before their contents are read it is the reason instead of a key.
        std::string key;
        // A part of the message that may stand anywhere in it, usually the form the value should
        // have had.
        std::string expected;
        std::string machine = {};  // the file DRAVO_SIM_MACHINE names, when not the written one
    } cases[] = {
        {"slots on a stack that builds its drive late", [](json& d) { d["disks"][0]["drive"]["nvme"]["frmw"]["slots"] = 9; return ""; },
         "disks[0].drive.nvme.frmw.slots", "an integer from 1 to 7"},
        {"nesting 5000 deep",
         [](json& d) {
             // The edit is made in the text: "model": becomes "model":[[...]],"x": and the old
             // model string turns into the value of "x". The result is still well-formed JSON, so
             // the limit on nesting is what has to stop it.
             std::string text = d.dump();
             const std::string at = "\"model\":";
             return text.replace(text.find(at), at.size(), at + std::string(5000, '[') + std::string(5000, ']') + ",\"x\":");
         },
         "disks[0].drive.model[0][0]", "expected at most 64 levels of nesting"},
        {"an endless recorded file", [](json& d) { d["disks"][0]["drive"]["recorded"]["identifyController"] = {{"file", "/dev/zero"}}; return ""; },
         "disks[0].drive.recorded.identifyController: expected", "/dev/zero is not a regular file"},
        {"LBA size 2^31", [](json& d) { d["disks"][0]["drive"]["nvme"]["namespaces"] = {{{"nsid", 1}, {"blocks", 8}, {"lbaSize", 2147483648u}}}; return ""; },
         "disks[0].drive.nvme.namespaces[0].lbaSize", "a power of two from 512 to 65536"},
        {"partition wrapping past zero",
         [](json& d) { d["disks"][0]["partitions"] = {{{"offset", 4096}, {"length", 18446744073709551615ull}}}; return ""; },
         "disks[0].partitions[0]", "a partition inside the disk"},
        {"-1 as a string", [](json& d) { d["disks"][0]["drive"]["capacityBlocks"] = "-1"; return ""; },
         "disks[0].drive.capacityBlocks", "an integer from 0 to 18446744073709551615"},
        {"logical sector size above 32 bits", [](json& d) { d["disks"][0]["drive"]["logicalSectorSize"] = 4294967808ull; return ""; },
         "disks[0].drive.logicalSectorSize", "an integer from 512 to 65536"},
        {"IDENTIFY bytes above 65535", [](json& d) { d["disks"][0]["drive"]["ata"]["identify"]["bytes"] = 65536; return ""; },
         "disks[0].drive.ata.identify.bytes", "an integer from 0 to 512"},
        {"slot count above its byte", [](json& d) { d["disks"][0]["drive"]["storage"]["getInfo"]["slotCount"] = 256; return ""; },
         "disks[0].drive.storage.getInfo.slotCount", "an integer from 0 to 255"},
        {"SMART attribute id above FFh",
         [](json& d) { d["disks"][0]["drive"]["health"]["smartAttributes"] = {{{"id", 256}}}; return ""; },
         "disks[0].drive.health.smartAttributes[0].id", "an integer from 1 to 255"},
        {"a key given twice",
         [](json& d) {
             // A json object holds each key once, so a repeated key can only be made in the text.
             // The drive then reads "model":"A","model":"ORVIK QN760 1TB".
             std::string text = d.dump();
             const std::string at = "\"model\":";
             return text.replace(text.find(at), at.size(), "\"model\":\"A\"," + at);
         },
         "disks[0].drive.model", "each key once in its object"},
        {"a misspelt profile key", [](json& d) { d["disks"][0]["drive"]["modle"] = "X"; return ""; },
         "disks[0].drive.modle", "no such key; known keys here are protocol, model"},
        {"a slot that is not a revision", [](json& d) { d["disks"][0]["drive"]["state"]["slots"] = {7}; return ""; },
         "disks[0].drive.state.slots[0]", "a string"},
        {"a recorded answer of the wrong size", [](json& d) { d["disks"][0]["drive"]["recorded"]["identifyController"] = "00ff"; return ""; },
         "disks[0].drive.recorded.identifyController", "4096 bytes, not 2"},
        {"a mistyped stack", [](json& d) { d["disks"][0]["stack"] = "stornvme"; return ""; },
         "disks[0].stack", "the name of a driver stack: ahci, block, csmi-volume, inbox-nvme"},
        {"a stack name as port personality", [](json& d) { d["controllers"][0]["personality"] = "ahci"; return ""; },
         "controllers[0].personality", "the name of a port personality: csmi, inbox, inbox-nvme"},
        {"partitions on a hidden disk",
         [](json& d) {
             // The partition runs from 1 MiB to 2 MiB and fits on the disk, so the hidden flag is
             // the one thing wrong with it.
             d["disks"][0]["hidden"] = true;
             d["disks"][0]["partitions"] = {{{"offset", 1048576}, {"length", 1048576}}};
             return "";
         },
         "disks[0].partitions", "no partitions on a hidden disk"},
        {"a volume member Windows shows", [](json& d) { d["disks"][0]["members"] = {0}; return ""; },
         "disks[0].members[0]", "the list position of a hidden disk on controller"},
        // The machine file itself: only a regular file of bounded size is read.
        {"a pipe as the machine file", [](json&) { return ""; }, "not a regular file", "not a regular file", pipe},
        {"a device as the machine file", [](json&) { return ""; }, "not a regular file", "not a regular file", "/dev/zero"},
        {"a machine file past the bound", [](json&) { return ""; }, "larger than 33554432 bytes", "larger than", huge},
        // Conversions name the line and, for a recorded file, the file.
        {"a dump address past 64 bits",
         [](json& d) {
             // The second address is a 1 with sixteen zeros in hexadecimal, which is 2 to the
             // power of 64 and the first value that no longer fits in 64 bits. The line number in
             // the message counts from 1.
             d["disks"][0]["drive"]["recorded"]["identifyController"] = " 00     00 01\n 10000000000000000     02 03\n";
             return "";
         },
         "disks[0].drive.recorded.identifyController",
         "line 2: hex dump: the address 10000000000000000 is wider than 64 bits"},
        {"a recorded file's address past 64 bits",
         [](json& d) { d["disks"][0]["drive"]["recorded"]["identifyController"] = {{"file", "wide.txt"}}; return ""; },
         "disks[0].drive.recorded.identifyController",
         dir.file("wide.txt") + ": line 3: hex dump: the address 1000000000000000004 is wider than 64 bits"},
        // Files that would load as another drive than they describe.
        {"an NVMe block of 520 bytes", [](json& d) { d["disks"][0]["drive"]["logicalSectorSize"] = 520; return ""; },
         "disks[0].drive.logicalSectorSize", "a power of two from 512 to 65536 (an NVMe LBA format"},
        {"two namespaces with one nsid",
         [](json& d) {
             // The error is reported at the second entry, the one that repeats the id, and its
             // text points back to the first.
             d["disks"][0]["drive"]["nvme"]["namespaces"] = {{{"nsid", 1}, {"blocks", 8}}, {{"nsid", 1}, {"blocks", 16}}};
             return "";
         },
         "disks[0].drive.nvme.namespaces[1].nsid", "a namespace id no other namespace has (nvme.namespaces[0] has 1)"},
        {"a namespace whose position gives a taken nsid",
         [](json& d) {
             // The second entry stands at position 1 and so takes the id 1 + 1 = 2, which the
             // first entry has claimed by name. No nsid key is there to blame, so the message
             // names the entry itself.
             d["disks"][0]["drive"]["nvme"]["namespaces"] = {{{"nsid", 2}, {"blocks", 8}}, {{"blocks", 16}}};
             return "";
         },
         "disks[0].drive.nvme.namespaces[1]", "without \"nsid\" it is the position + 1"},
        {"a namespace id given twice in the saved state",
         [](json& d) {
             // Saved namespaces are held to the same rule as those of the profile, even when the
             // two entries are otherwise identical.
             d["disks"][0]["drive"]["state"]["namespaces"] = {{{"nsid", 3}, {"blocks", 8}}, {{"nsid", 3}, {"blocks", 8}}};
             return "";
         },
         "disks[0].drive.state.namespaces[1].nsid", "a namespace id no other namespace has"},
        {"31 SMART attributes on an ATA drive",
         [](json& d) {
             // Ids 1 to 31 are each valid and distinct, so it is the number of attributes, one
             // more than the page holds, that is refused.
             makeAta(d);
             d["disks"][0]["drive"]["health"]["smartAttributes"] = attributes(31, 1);
             return "";
         },
         "disks[0].drive.health.smartAttributes", "at most 30 attributes, as the SMART READ DATA page holds"},
        {"30 SMART attributes and a condition that adds one",
         [](json& d) {
             // Thirty attributes alone would fit. The condition brings one of its own, which makes
             // 31, so the limit has to be checked after the conditions are counted in.
             makeAta(d);
             d["disks"][0]["drive"]["health"]["smartAttributes"] = attributes(30, 100);
             d["disks"][0]["drive"]["health"]["conditions"] = {"failingAttribute"};
             return "";
         },
         "disks[0].drive.health.smartAttributes", "(health.conditions add 1)"},
        // Dates are days of the calendar.
        {"month 13", [](json& d) { d["controllers"][0]["driver"] = {{"version", "1.0.0.1"}, {"date", "2021-13-45"}}; return ""; },
         "controllers[0].driver.date", "a calendar date"},
        {"29 February of a common year",
         [](json& d) { d["controllers"][0]["driver"] = {{"version", "1.0.0.1"}, {"date", "2023-02-29"}}; return ""; },
         "controllers[0].driver.date", "a calendar date"},
        // The drivers' settings are checked like the drive profiles.
        {"a misspelt inbox setting",
         [](json& d) {
             // The personality decides which settings are known. Under "inbox" that is
             // miniportReturnCode, and the key below lacks its last letter.
             d["controllers"][0]["personality"] = "inbox";
             d["controllers"][0]["settings"] = {{"miniportReturnCod", 5}};
             return "";
         },
         "controllers[0].settings.miniportReturnCod", "no such key; known keys here are miniportReturnCode"},
        {"an inbox return code as text",
         [](json& d) {
             // A number written as text is turned down in driver settings, although a drive's own
             // fault list takes an opcode such as "0x06", as the document loaded at the end of
             // this test does.
             d["controllers"][0]["personality"] = "inbox";
             d["controllers"][0]["settings"] = {{"miniportReturnCode", "5"}};
             return "";
         },
         "controllers[0].settings.miniportReturnCode", "written as a JSON number"},
        {"\"fault\" for \"faults\"", [](json& d) { onMiniport(d, {{"fault", json::array()}}); return ""; },
         "controllers[0].settings.fault", "no such key; known keys here are faults, mmioOnly"},
        {"a misspelt fault key", [](json& d) { onMiniport(d, {{"faults", {{{"opcod", 6}}}}}); return ""; },
         "controllers[0].settings.faults[0].opcod", "no such key; known keys here are controlCode, opcode"},
        {"a fault opcode as text", [](json& d) { onMiniport(d, {{"faults", {{{"opcode", "0x10"}}}}}); return ""; },
         "controllers[0].settings.faults[0].opcode", "an integer from 0 to 255 written as a JSON number"},
        {"a fault opcode past its byte", [](json& d) { onMiniport(d, {{"faults", {{{"opcode", 256}}}}}); return ""; },
         "controllers[0].settings.faults[0].opcode", "an integer from 0 to 255"},
        {"settings no driver of the controller reads",
         [](json& d) {
             // With no personality and the block stack, no driver is left to read settings. Even
             // an empty fault list, which the miniport driver would know, is then an unknown key.
             d["controllers"][0].erase("personality");
             d["disks"][0]["stack"] = "block";
             d["controllers"][0]["settings"] = {{"faults", json::array()}};
             return "";
         },
         "controllers[0].settings.faults", "no such key; the drivers of this controller read no settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from its own copy of the valid machine, so the edits do not add up.
        json doc = nvmeMachine();
        std::string text = c.spoil(doc);
        // An empty text means that the case edited the document, which is then written out.
        // Otherwise the text is written as it is, since it may hold what a json value cannot.
        testsupport::writeFile(path, text.empty() ? doc.dump(2) : text);
        // The message has to name the file that was really loaded, which for the pipe, the device
        // and the huge file is not the one just written.
        const std::string named = c.machine.empty() ? path : c.machine;
        auto [code, message] = runOn(named, dir.file("stderr.txt"));
        EXPECT_EQ(code, 78);
        // Searching for the name, the colon and the key as one string makes sure that the key
        // belongs to this file and begins at its first part.
        EXPECT_NE(message.find(named + ": " + c.key), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    // The forms the checks must keep: a drive fault's opcode as hex text, the miniport driver's
    // faults as numbers, dates of leap days, and recorded plain hex with the title and comment
    // lines the dump tools print.
    json kept = nvmeMachine();
    // The opcode is a JSON number here, as the driver's settings demand. The drive's own fault
    // below gives the same opcode as text.
    onMiniport(kept, {{"faults", {{{"opcode", 6}, {"after", 3}, {"times", 1}, {"returnCode", 1}}}}});
    // 2024 is a leap year, so this date is the accepted counterpart of the refused 2023-02-29.
    kept["controllers"][0]["driver"] = {{"version", "1.0.0.1"}, {"date", "2024-02-29"}};
    kept["disks"][0]["drive"]["faults"] = {{{"opcode", "0x06"}, {"subcode", 1}, {"after", 20}, {"times", 1}}};
    // The relative name is looked up beside the machine file, where the next statement puts it.
    kept["disks"][0]["drive"]["nvme"]["vendorLogUuid"] = {{"file", "uuid.txt"}};
    // The title, the comment and the blank line must all be skipped, which leaves two rows of
    // eight bytes, 16 in all.
    testsupport::writeFile(dir.file("uuid.txt"), "/dev/nvme0:\n# captured from the drive\n b2 bb f6 87 41 65 aa aa\n\nad 43 1b c1 6e 58 19 96\n");
    testsupport::writeFile(path, kept.dump());
    // Besides the exit status of 0, nothing may have been printed, so a warning about any of these
    // forms would fail the test too.
    EXPECT_EQ(runOn(path, dir.file("stderr.txt")), std::make_pair(0, std::string()));
    // The same drive, well formed, loads, also behind the chipset RAID driver.
    json good = nvmeMachine();
    // The controller keeps its inbox-nvme personality while the disk is reached through another
    // stack, a pairing that the checks on names must let through.
    good["disks"][0]["stack"] = "qurx";
    testsupport::writeFile(path, good.dump());
    EXPECT_EQ(runOn(path, dir.file("stderr.txt")).first, 0);
}

// A temporary's name ends in its writer's process id. The clean-up has to tell a dead writer from
// a live one and this file's temporaries from those of another.
TEST(MachineFile, WriteBackRemovesTemporariesOfKilledWriters) {
    TempDir dir;
    const std::string path = dir.file("machine.json");
    testsupport::writeFile(path, testsupport::oneDiskMachine().dump());
    // A child that exits at once and is waited for supplies a process id that no longer belongs to
    // a running process.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = path + ".tmp." + std::to_string(gone);
    // The test's parent process is still running, so its id stands for a writer whose file must
    // not be pulled away.
    const std::string running = path + ".tmp." + std::to_string(::getppid());  // a writer still at work
    // The id is the dead one again, but the name belongs to other.json, so writing machine.json
    // back must leave it alone.
    const std::string otherFile = dir.file("other.json.tmp." + std::to_string(gone));
    for (const auto& f : {stale, running, otherFile}) testsupport::writeFile(f, "{");
    auto machine = sim::Machine::fromFile(path);
    // The clean-up comes with the write-back, so one changed value is enough to set it off.
    machine->persist(machine->disks().at(0).pointer() / "drive" / "firmware", "QN10");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(otherFile));
}

// Another user of a shared directory may plant anything under the name a writer would take
// for its temporary, the next process ids' names included: a link to a file of theirs, or a
// pipe that would hold the writer in open() for ever. The write-back takes a name of its own
// and goes through; the planted names lead nowhere.
TEST(MachineFile, WriteBackNeverOpensWhatOthersPlantedBesideTheFile) {
    struct Case {
        const char* what;
        // Puts something under the given name. The victim is the file that a link would lead to;
        // the pipe has no use for it.
        std::function<void(const std::string& name, const std::string& victim)> plant;
    } cases[] = {
        {"a symbolic link", [](const std::string& name, const std::string& victim) { std::filesystem::create_symlink(victim, name); }},
        {"a pipe", [](const std::string& name, const std::string&) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("machine.json");
        const std::string victim = dir.file("precious.txt");
        testsupport::writeFile(path, testsupport::oneDiskMachine().dump());
        testsupport::writeFile(victim, "keep me\n");
        // The write runs in a child because a writer stuck on the pipe would otherwise hang the
        // whole test program.
        pid_t child = ::fork();
        if (child == 0) {
            ::alarm(20);
            // The child does the planting itself, since its own process id is part of the name to
            // be taken. With id 500, the names for 500 to 507 are taken before the machine is
            // loaded.
            for (pid_t pid = ::getpid(); pid < ::getpid() + 8; ++pid) c.plant(path + ".tmp." + std::to_string(pid), victim);
            auto machine = sim::Machine::fromFile(path);
            machine->persist(machine->disks().at(0).pointer() / "drive" / "firmware", "QN20");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the alarm ended the child, it did not exit normally, and this check reports the hang.
        ASSERT_TRUE(WIFEXITED(status)) << "the write-back did not end";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Had the writer opened the planted link for writing, the machine's text would now stand
        // in the victim.
        EXPECT_EQ(testsupport::readFile(victim), "keep me\n");
        // Renaming a planted link into place would leave the machine file itself as a link. It has
        // to be a file of its own that holds the new firmware.
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(sim::Machine::fromFile(path)->disks().at(0).drive["firmware"], "QN20");
    }
}

TEST(MachineFile, RegistryWritesRoundTripThroughTheFile) {
    TempDir dir;
    std::string path = dir.file("machine.json");
    json doc = testsupport::oneDiskMachine();
    // The key has to be there beforehand, because RegOpenKeyExA opens existing keys and does not
    // make new ones.
    doc["registry"]["SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Parameters"] = json::object();
    testsupport::writeFile(path, doc.dump(2));
    {
        // The inner scope ends this machine before the file is loaded a second time, so the value
        // read later must have come from the disk.
        testsupport::InstalledMachine machine(sim::Machine::fromFile(path));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Parameters", 0,
                                KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        DWORD three = 3;
        ASSERT_EQ(RegSetValueExA(key, "CSMI", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4), ERROR_SUCCESS);
        RegCloseKey(key);
        auto journal = machine->journal();
        // One entry in the journal means that opening and closing the key are not recorded, while
        // the one write is.
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].action, "registry.set");
        // The target is the full path under the root key's long name, with the value's name as its
        // last part.
        EXPECT_EQ(journal[0].target, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Parameters\\CSMI");
    }
    // The next run sees the value.
    testsupport::InstalledMachine again(sim::Machine::fromFile(path));
    HKEY key = nullptr;
    // The path is spelt in other letter case than it was written, because registry key names are
    // compared without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\QURXSVC\\parameters", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    // size goes in as the room in the buffer and comes back as the number of bytes stored, so it
    // has to be set before the call.
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "CSMI", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 3u);
    RegCloseKey(key);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "machine.json");  // no temp left
}

TEST(MachineFile, PersistedStateSurvivesAndAKilledWriterLeavesTheOldFile) {
    TempDir dir;
    std::string path = dir.file("machine.json");
    testsupport::writeFile(path, testsupport::oneDiskMachine().dump());
    auto machine = sim::Machine::fromFile(path);
    // The reference points into the machine and is used until the end of the test, so the machine
    // has to stay alive that long.
    const sim::Disk& disk = machine->disks().at(0);
    // The pointer names the place in the document, here /disks/0/drive/firmware, so the write
    // changes that one value.
    machine->persist(disk.pointer() / "drive" / "firmware", "QN10");
    EXPECT_EQ(sim::Machine::fromFile(path)->disks().at(0).drive["firmware"], "QN10");
    // This copy already holds QN10, the last completed write, and is what the killed writer must
    // leave behind.
    std::string before = testsupport::readFile(path);

    pid_t child = ::fork();
    if (child == 0) {
        // Stop dead between writing the new state and putting it in place.
        sim::setWriteBackHook([](const std::string&) { ::kill(::getpid(), SIGKILL); });
        // The hook is set in the child, so the parent's later writes run without it. SIGKILL
        // cannot be caught, so no clean-up code gets a chance to run after it.
        machine->persist(disk.pointer() / "drive" / "firmware", "QN20");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that exits normally would mean that the write went through without the hook being
    // called.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(testsupport::readFile(path), before);
    EXPECT_EQ(sim::Machine::fromFile(path)->disks().at(0).drive["firmware"], "QN10");

    // A write that cannot happen changes neither the file nor the machine's document.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permission bits do not stop root from writing, so as root the write would succeed and there
    // would be nothing to check.
    if (::access(dir.file("probe").c_str(), F_OK) != 0 && ::getuid() != 0) {
        EXPECT_THROW(machine->persist(disk.pointer() / "drive" / "firmware", "QN30"), std::runtime_error);
        // The value in memory must still agree with the file. Otherwise the program would go on
        // with firmware that the next run does not see.
        EXPECT_EQ(machine->document()["disks"][0]["drive"]["firmware"], "QN10");
    }
    // Without its write permission back, the files in the scratch directory could not be deleted
    // by an ordinary user.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
}

TEST(BuiltInMachine, LoadsWhenNoFileIsNamedAndResetRestoresIt) {
    TempDir dir;
    std::string state = dir.file("state/dravo-sim/machine.json");
    // Neither directory in the path exists yet, so this first load has to make them. The second
    // argument asks for a reset.
    auto machine = sim::Machine::builtIn(state, false);
    // The limits are lower bounds, so the built-in machine may gain disks and stacks without a
    // change here.
    ASSERT_GE(machine->disks().size(), 4u);
    EXPECT_EQ(machine->file(), state);
    std::set<std::string> stacks;
    for (const auto& d : machine->disks()) stacks.insert(d.stack);
    EXPECT_GE(stacks.size(), 3u);

    machine->persist(machine->disks()[0].pointer() / "drive" / "firmware", "CHANGED1");
    // The load that keeps the state has to come before the one that resets it, since the reset
    // discards the changed firmware.
    EXPECT_EQ(sim::Machine::builtIn(state, false)->disks()[0].drive["firmware"], "CHANGED1");  // kept
    EXPECT_NE(sim::Machine::builtIn(state, true)->disks()[0].drive["firmware"], "CHANGED1");  // reset

    // The state file's place follows XDG_STATE_HOME, then HOME.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // The value is copied because the pointer from getenv may no longer be good once setenv has
    // changed the variable.
    std::string saved = xdg ? xdg : "";
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(sim::builtInStateFile(), dir.path() + "/dravo-sim/machine.json");
    if (xdg) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

// The state file is the simulator's own name, never the user's: a symbolic link planted there
// (to a file of no machine, or to a copy of the built-in machine someone keeps) is neither read
// nor written through. The built-in machine starts over in a file of its own, and the state it
// keeps stays there.
TEST(BuiltInMachine, AStateFileThatIsALinkIsReplacedNotFollowed) {
    // The first text could not be loaded anyway. The second is a complete machine that would load
    // without complaint if the link were followed, so it shows that the link itself is what
    // counts.
    for (const std::string& victimText : {std::string("not a machine\n"), std::string(sim::Machine::builtInDocument())}) {
        SCOPED_TRACE(victimText.substr(0, 20));
        TempDir dir;
        const std::string state = dir.file("dravo-sim/machine.json");
        const std::string victim = dir.file("precious.json");
        std::filesystem::create_directories(dir.file("dravo-sim"));
        testsupport::writeFile(victim, victimText);
        std::filesystem::create_symlink(victim, state);
        // No reset is asked for, yet the link has to give way to a new file.
        auto machine = sim::Machine::builtIn(state, false);
        machine->persist(machine->disks()[0].pointer() / "drive" / "firmware", "CHANGED1");
        // Both the load and the write-back have happened by now, so this covers either of them
        // writing through the link.
        EXPECT_EQ(testsupport::readFile(victim), victimText);
        EXPECT_FALSE(std::filesystem::is_symlink(state));
        // Loading again without a reset must find the new file and keep it. Starting over each
        // time would lose the change.
        EXPECT_EQ(sim::Machine::builtIn(state, false)->disks()[0].drive["firmware"], "CHANGED1");
    }
}

// The built-in machine's state may sit in /tmp, where anyone can plant a pipe under its name:
// the state starts over instead of the run waiting for a writer for ever.
TEST(BuiltInMachine, AStateFileThatIsAPipeStartsOver) {
    TempDir dir;
    const std::string state = dir.file("dravo-sim/machine.json");
    std::filesystem::create_directories(dir.file("dravo-sim"));
    ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
    // The load runs in a child with an alarm, so that waiting on the pipe ends as a failed check.
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        // 99 marks a failed redirection; below, 1 stands for a machine without disks and 0 for a
        // good load.
        if (::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(99);
        ::_exit(sim::Machine::builtIn(state, false)->disks().empty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load did not end";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The pipe itself must be gone, or the next run would meet it again.
    EXPECT_TRUE(std::filesystem::is_regular_file(state));
}

// An environment variable set (or unset) for one scope.
class ScopedVariable {
public:
    // A null value unsets the variable. The name is kept as a pointer, so it has to outlive the
    // object, as the string literals used in this file do.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before the variable changes, since getenv's pointer may not last
        // beyond that.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts back the old text, or unsets the variable if it was not set before, also when a failed
    // check leaves the scope early.
    ~ScopedVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after somebody else had changed
    // it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    // Empty when the variable was not set, which is different from a variable set to an empty
    // string.
    std::optional<std::string> saved_;
};

// Where the state lives when nothing names a machine file. /tmp is every user's: the name there
// is the running user's own, so that nobody else's directory is taken for it.
TEST(BuiltInMachine, TheStateFileIsUnderTheUsersOwnName) {
    const std::string tmp = "/tmp/dravo-sim-" + std::to_string(::geteuid()) + "/machine.json";
    // A null pointer stands for an unset variable and "" for one set to nothing. With both
    // variables empty the path falls back to /tmp just as with both unset.
    struct Case {
        const char* xdg;
        const char* home;
        // An absolute XDG_STATE_HOME wins over HOME. The relative one is passed over, and with
        // HOME unset as well that leads to /tmp.
        std::string file;
    } cases[] = {
        {"/x/state", "/h", "/x/state/dravo-sim/machine.json"},
        {nullptr, "/h", "/h/.local/state/dravo-sim/machine.json"},
        {"relative/state", nullptr, tmp},
        {nullptr, nullptr, tmp},
        {"", "", tmp},
    };
    for (const auto& c : cases) {
        // A null pointer cannot be made into a std::string, so unset variables are written out as
        // "(unset)".
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
        // Both variables are set for one case and restored at the end of the pass, so the cases do
        // not affect each other or later tests.
        ScopedVariable xdg("XDG_STATE_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(sim::builtInStateFile(), c.file);
    }
}

TEST(BuiltInMachine, AMissingStateDirectoryIsMadeForTheRunningUserAlone) {
    TempDir dir;
    const std::string state = dir.file("state/dravo-sim/machine.json");
    // With a umask of 0 nothing is taken away from the mode that the code asks for, so 0700 has to
    // come from the code itself. The local variable hides the function of the same name, hence the
    // :: in the calls.
    const mode_t umask = ::umask(0);
    sim::Machine::builtIn(state, false);
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("state/dravo-sim").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-id,
    // set-group-id and sticky, which must all be clear.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// A state directory someone else could have made first (in /tmp, or under a HOME or
// XDG_STATE_HOME of another user) chooses nothing: a link to another directory, something that
// is no directory, and another user's directory (with a machine of that user's, or with the lock
// file of a mutex) are refused, naming the directory, and whatever stands there is left as it
// was, a reset too.
TEST(BuiltInMachine, AStateDirectoryNotTheUsersOwnIsRefusedAndLeftAlone) {
    // This is the id that the expected messages below spell out as user 65534, so the two have to
    // change together.
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    // Plants a complete, loadable machine with firmware of its own, so a refusal cannot be put
    // down to bad contents.
    auto machineIn = [](const std::string& dir) {
        std::filesystem::create_directories(dir);
        json planted = json::parse(sim::Machine::builtInDocument());
        planted["disks"][0]["drive"]["firmware"] = "PLANTED1";
        testsupport::writeFile(dir + "/machine.json", planted.dump(2));
    };
    // lchown changes a link itself and not what it points to. The entries come first and the
    // directory last, so the whole tree ends up with the other user.
    auto ownedByNobody = [](const std::string& dir) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::lchown(dir.c_str(), kNobody, kNobody), 0);
    };
    struct Case {
        const char* what;
        // Giving files to another user takes root's rights, so these cases are left out for an
        // ordinary user.
        bool needsRoot;
        std::function<void(const std::string& scratch, const std::string& stateDir)> plant;
        // The reason as it follows the directory's name and the fixed words in the message. The
        // two cases about another user name user 0 as the running one because they run as root
        // alone.
        std::string said;
    } cases[] = {
        {"a link to another directory holding a machine", false,
         [&](const std::string& scratch, const std::string& stateDir) {
             // The linked directory belongs to the running user, so what is refused is the link
             // and not the owner.
             machineIn(scratch + "/elsewhere");
             std::filesystem::create_symlink(scratch + "/elsewhere", stateDir);
         },
         "is a symbolic link"},
        {"a regular file", false,
         [](const std::string&, const std::string& stateDir) { testsupport::writeFile(stateDir, "not a directory\n"); },
         "is not a directory"},
        {"another user's directory holding a machine", true,
         [&](const std::string&, const std::string& stateDir) {
             machineIn(stateDir);
             ownedByNobody(stateDir);
         },
         "belongs to user 65534, not to the running user 0"},
        {"another user's directory holding a lock file", true,
         [&](const std::string&, const std::string& stateDir) {
             // The directory holds a lock file and no machine, so the owner has to be checked even
             // when there is no state to read.
             std::filesystem::create_directories(stateDir);
             testsupport::writeFile(stateDir + "/machine.json.Global_x.lock", "4242");
             ownedByNobody(stateDir);
         },
         "belongs to user 65534, not to the running user 0"},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        // A reset means to discard the old state, which makes it the likelier one to delete or
        // overwrite something, so it is held to the same refusal.
        for (bool reset : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reset ? ", reset" : ""));
            TempDir dir;
            const std::string stateDir = dir.file("dravo-sim");
            c.plant(dir.path(), stateDir);
            // The picture is taken after the planting and covers the whole scratch directory, so
            // it also takes in the place a link leads to.
            const auto before = testsupport::treeOf(dir.path());
            // This text stays if no error is thrown, and it fails the comparison below.
            std::string refusal = "<loaded>";
            try {
                sim::Machine::builtIn(stateDir + "/machine.json", reset);
            } catch (const sim::MachineError& e) {
                refusal = e.what();
            }
            // The message has to begin with the directory, not with the machine file inside it,
            // because the directory is what the user must deal with.
            EXPECT_EQ(refusal.find(stateDir + ": the built-in machine's state directory " + c.said), 0u) << refusal;
            // An equal tree means that nothing was added, removed or rewritten before the refusal.
            EXPECT_EQ(testsupport::treeOf(dir.path()), before);
        }
    }
    // The skip comes after the loop, so the link and the regular file have been checked by then
    // for every user.
    if (!root) GTEST_SKIP() << "another user's directory needs root to be made; only the link and the file were tried";
}

}  // namespace machine_file_test_file
