// `show`, `version`, `help`, syntax errors, `-log` and the exports, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/e2e/ProgramRig.h"

namespace show_test_file {

using programrig::check;
using programrig::jq;
using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::xpath;

TEST(Show, EveryStackListsItsDrivesAsTheMachineFileHoldsThem)
{
    // Each name is a machine file for one drive stack; every check below runs once per file, on a
    // machine of its own.
    const char* const names[] = {"app-ata.json",      "app-nvme.json", "app-scsi.json",
                                 "app-miniport.json", "app-qurx.json", "app-strings.json"};
    programrig::eachCase(names, [](const char* name) {
        SCOPED_TRACE(name);
        Machine machine(name);
        const ProgramRun text = machine.run({"show"});
        EXPECT_EQ(text.code, 0) << text.out << text.err;
        const ProgramRun json = machine.run({"show", "-output", "json"});
        EXPECT_EQ(json.code, 0);
        // With -e, jq also fails on a document that is only null or false, so the exit status
        // proves more than that the text parses.
        EXPECT_EQ(check("jq -e .", json.out, machine.directory()), 0) << json.out;
        const ProgramRun xml = machine.run({"show", "-output", "nvmxml"});
        EXPECT_EQ(xml.code, 0);
        // Checks well-formedness only: --noout suppresses the printed tree, and no schema is
        // given.
        EXPECT_EQ(check("xmllint --noout", xml.out, machine.directory()), 0) << xml.out;

        // The expected values are read from the machine file and not written out here, so a drive
        // added to one of these files is covered without touching the test.
        const nlohmann::json document = machine.document();
        for (const auto& disk : document["disks"]) {
            const std::string serial = disk["drive"]["serial"];
            SCOPED_TRACE(serial);
            // Left is the property name the program prints, right the key in the machine file.
            // Only the first element spells out std::pair: it fixes the element type, and the
            // braced ones after it are converted to that type.
            for (const auto& [property, key] : {std::pair{"ModelNumber", "model"}, {"SerialNumber", "serial"},
                                                {"Firmware", "firmware"}}) {
                const std::string expected = disk["drive"][key];
                EXPECT_EQ(programrig::shownValue(text.out, serial, property), expected) << property;
                // The serial goes into a quoted subscript, as in .["QN545A000101"].ModelNumber,
                // because the document's top-level keys are the drives' serials.
                EXPECT_EQ(jq(".[\"" + serial + "\"]." + property, json.out, machine.directory()), expected) << property;
            }
            EXPECT_EQ(programrig::shownValue(text.out, serial, "MultiComponentDevice"), "<absent>");
        }
    });
}

TEST(Show, DrivesBehindTheLsiAdapterNeedItsLibraryBesideTheProgram)
{
    Machine machine("app-lsi.json");
    // The two runs on this machine differ only in the last argument, which puts the adapter
    // library in place for the first. The drives must show up here and be gone in the second.
    const ProgramRun with = machine.run({"show"}, "", true);
    EXPECT_EQ(with.code, 0) << with.out << with.err;
    for (const char* serial : {"QN545L000131", "QN760L000132"}) {
        EXPECT_EQ(programrig::shownValue(with.out, serial, "SerialNumber"), serial) << with.out;
    }
    EXPECT_EQ(programrig::shownValue(with.out, "QN545L000131", "Firmware"), "ZKS2");
    // A missing adapter library is not an error: the run still ends with 0 and reports an empty
    // listing.
    const ProgramRun without = machine.run({"show"});
    EXPECT_EQ(without.code, 0);
    EXPECT_NE(without.out.find("No results"), std::string::npos) << without.out;
}

// The set's drives are listed as drives of their own, after every disk that Windows shows.
TEST(Show, ACsmiVolumeIsListedWithItsMembersLast)
{
    Machine machine("app-csmi.json");
    const ProgramRun run = machine.run({"show"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(programrig::shownValue(run.out, "Volume0", "ModelNumber"), "RAID1 Volume") << run.out;
    EXPECT_EQ(programrig::shownValue(run.out, "K2X000000005", "Firmware"), "K2.1");
    for (const char* member : {"QN545R000121", "QN545R000122"}) {
        EXPECT_EQ(programrig::shownValue(run.out, member, "Firmware"), "ZKS2") << member;
        EXPECT_EQ(programrig::shownValue(run.out, member, "ModelNumber"), "ORVIK SLDZK512G") << member;
        // Compared as numbers, since as text "10" would sort before "9". std::stoi throws when the
        // shown value is no number, so a drive without an index fails the test here too.
        EXPECT_GT(std::stoi(programrig::shownValue(run.out, member, "Index")),
                  std::stoi(programrig::shownValue(run.out, "Volume0", "Index")))
            << member;
    }
}

TEST(Show, TheDriveSelectorPicksOneDriveOrFails)
{
    Machine machine("app-ata.json");
    // The selector is given with no value. That must be neither a syntax error nor a filter, so
    // both drives are looked for below.
    const ProgramRun all = machine.run({"show", "-ssd"});
    EXPECT_EQ(all.code, 0);
    EXPECT_NE(all.out.find("- QN545A000101 -"), std::string::npos);
    EXPECT_NE(all.out.find("- K2X000000005 -"), std::string::npos) << "-ssd without a value selects nothing";
    // Taken from the listing, so the first case below holds whatever position the scan gives this
    // drive.
    const std::string index = programrig::shownValue(all.out, "K2X000000005", "Index");

    struct Case {
        std::string selector;
        int code;
        // Whether the drive K2X000000005 is expected in the output. The rows that pick it do so by
        // index and by its serial in lower case, which also shows that case does not matter; the
        // row that picks QN545A000101 must hide it.
        bool foreignShown;
    } cases[] = {{index, 0, true}, {"k2x000000005", 0, true}, {"QN545A000101", 0, false}, {"42", 2, false},
                 {"NOSUCHDRIVE", 2, false}};
    programrig::eachCase(cases, [](const Case& c) {
        Machine machine("app-ata.json");
        const ProgramRun run = machine.run({"show", "-ssd", c.selector});
        EXPECT_EQ(run.code, c.code) << c.selector << run.out;
        EXPECT_EQ(run.out.find("- K2X000000005 -") != std::string::npos, c.foreignShown) << c.selector;
        // Exit code 2 must come with its message, so a failure for some other reason does not pass
        // for an unknown selector.
        if (c.code == 2) {
            EXPECT_NE(run.out.find("Invalid drive identifier"), std::string::npos) << run.out;
        }
    });
}

// Exit code 2 is the job's failure; the framework's own table reads 2 as out of memory.
TEST(Show, ASelectorThatNamesNoDriveIsAnErrorInEveryFormat)
{
    using Reader = std::string (*)(const std::string& out, const std::string& directory);
    // One row per output format, with the functions that dig the error out of it. The lambdas
    // capture nothing, which is what lets them convert to the plain function pointer Reader. The
    // text reader takes the first line, or the whole output if there is no line break.
    struct Case {
        const char* format;
        Reader label;
        Reader type;  // the code the document carries; none in text
    } cases[] = {
        {"text", [](const std::string& out, const std::string&) { return out.substr(0, out.find('\n')); }, nullptr},
        {"json", [](const std::string& out, const std::string& dir) { return jq(".Error_Description", out, dir); },
         [](const std::string& out, const std::string& dir) { return jq(".Error_Type", out, dir); }},
        {"nvmxml", [](const std::string& out, const std::string& dir) { return xpath("string(/Error)", out, dir); },
         [](const std::string& out, const std::string& dir) { return xpath("string(/Error/@Type)", out, dir); }},
    };
    programrig::eachCase(cases, [](const Case& c) {
        SCOPED_TRACE(c.format);
        Machine machine("app-ata.json");
        const ProgramRun run = machine.run({"show", "-output", c.format, "-ssd", "7"});
        EXPECT_EQ(run.code, 2) << run.out;
        // The wording must be the same in all three formats, including the "Error: " prefix, which
        // is part of the value inside the JSON and XML documents as well.
        EXPECT_EQ(c.label(run.out, machine.directory()), "Error: Invalid drive identifier") << run.out;
        if (c.type != nullptr) {
            EXPECT_EQ(c.type(run.out, machine.directory()), "2") << run.out;
        }
    });
}

// Two drives report the serial number DUP1 and two report none; the job keys drives by it.
TEST(Show, DrivesThatShareAKeyStayDistinctInEveryFormat)
{
    Machine machine("app-dup-keys.json");

    const ProgramRun json = machine.run({"show", "-output", "json"});
    EXPECT_EQ(json.code, 0) << json.out;
    // The first drive with a key keeps it and the second gets "#2" appended. The two DUP1 drives
    // become DUP1 and DUP1#2, and the two without a serial become an empty key and "#2". Joining
    // key and index in document order checks the naming, the order and the count in one string.
    EXPECT_EQ(jq("[to_entries[] | \"\\(.key)=\\(.value.Index)\"] | join(\",\")", json.out, machine.directory()),
              "DUP1=0,DUP1#2=1,=2,#2=3")
        << json.out;
    // Four different paths show that the entries are four separate drives and not one drive
    // repeated under several keys.
    EXPECT_EQ(jq("[.[].DevicePath] | unique | length", json.out, machine.directory()), "4");

    const ProgramRun xml = machine.run({"show", "-output", "nvmxml"});
    EXPECT_EQ(xml.code, 0) << xml.out;
    EXPECT_EQ(xpath("count(/ovam/*)", xml.out, machine.directory()), "4") << xml.out;
    for (int index = 0; index < 4; ++index) {
        // XPath counts positions from 1 while the drives' indexes start at 0, so the element at
        // [1] must hold Index 0. A missing element reads as an empty string and fails the
        // comparison.
        const std::string drive = "/ovam/*[" + std::to_string(index + 1) + "]";
        EXPECT_EQ(xpath("string(" + drive + "/Index)", xml.out, machine.directory()), std::to_string(index));
    }

    // A drive without a key has no header line in text; its block follows the previous one.
    const ProgramRun text = machine.run({"show"});
    EXPECT_EQ(text.code, 0) << text.out;
    std::vector<std::string> headers;
    // Each hit is the line break before a header. Skipping the three characters of "\n- " gives
    // the start of the key, and " -\n" ends it: in "\n- DUP1 -\n" the hit is at 0 and the end at
    // 7, so the length is 7 - 0 - 3 = 4. A header on the very first line of the output would not
    // be found, as no line break precedes it.
    for (std::size_t at = text.out.find("\n- "); at != std::string::npos; at = text.out.find("\n- ", at + 1)) {
        headers.push_back(text.out.substr(at + 3, text.out.find(" -\n", at) - at - 3));
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"DUP1", "DUP1#2", "#2"})) << text.out;
    // Only three headers exist for four drives, so the blocks are counted by their index lines.
    // The line breaks on both sides force a whole-line match: "Index : 1" cannot be satisfied by
    // "Index : 10".
    for (int index = 0; index < 4; ++index) {
        EXPECT_NE(text.out.find("\nIndex : " + std::to_string(index) + "\n"), std::string::npos) << index;
    }
    EXPECT_EQ(programrig::shownValue(text.out, "DUP1#2", "ModelNumber"), "ORVIK SLDZK256G");
    EXPECT_EQ(programrig::shownValue(text.out, "#2", "ModelNumber"), "ORVIK SLDZK1T0G");
}

TEST(Show, NoDrivesIsNoResultsAndSuccess)
{
    Machine machine("app-none.json");
    const ProgramRun run = machine.run({"show"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("No results"), std::string::npos) << run.out;
}

// The test of the NVMe transport that the inbox driver's disk chooses is one Identify; when it
// fails once, the controller behind the disk answers the same test a moment later and must not
// become a drive of its own beside the disk.
TEST(Show, AnNvmeDriveWhoseTransportTestFailsOnceIsListedOnce)
{
    // Opcode 0x06 is Identify among the NVMe admin commands. The fault is limited to one
    // occurrence, so that the same question asked later through the controller gets an answer.
    auto machine = programrig::withFaults("app-nvme.json", "QN760B000102",
                                          {{"opcode", "0x06"}, {"subcode", 1}, {"after", 4}, {"times", 1}});
    const ProgramRun text = machine->run({"show"});
    EXPECT_EQ(text.code, 0) << text.out;
    // Counted, because a plain search would be just as content with two listings.
    EXPECT_EQ(occurrences(text.out, "- QN760B000102 -"), 1u) << text.out;
    // The path must be the disk's, which shows that the surviving entry is the disk and not the
    // controller behind it.
    EXPECT_EQ(programrig::shownValue(text.out, "QN760B000102", "DevicePath"), "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(programrig::shownValue(text.out, "QN760B000102", "Firmware"), "ZKS1") << "the NVMe identity, unpadded";
    EXPECT_EQ(programrig::shownValue(text.out, "QN760B000102", "FirmwareUpdateAvailable"), "ZKS3");

    const ProgramRun json = machine->run({"show", "-output", "json"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(check("jq -e .", json.out, machine->directory()), 0) << json.out;
    // Counts the property and not the key, because a second drive with the same serial would be
    // filed under a key with "#2" appended. The pattern has no space after the colon and so relies
    // on the compact form of the JSON.
    EXPECT_EQ(occurrences(json.out, "\"SerialNumber\":\"QN760B000102\""), 1u) << json.out;

    const ProgramRun load = machine->run({"load", "-force"});
    EXPECT_EQ(load.code, 0) << load.out;
    EXPECT_EQ(load.out.find("Invalid drive identifier"), std::string::npos) << load.out;
    // Comparing with the whole list, and not just looking for the serial in it, also fails if
    // another entry was sent firmware.
    EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), std::vector<std::string>{"QN760B000102"});
    EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN760B000102"), "ZKS3");
}

TEST(Commands, HelpVersionAndSyntaxErrorsInEveryFormat)
{
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string shown;
    } cases[] = {
        {{"version"}, 0, "Version: 1.1 Build 1"},
        {{"version", "-all"}, 0, "License: "},
        {{"help"}, 0, "load"},
        {{"show", "-help"}, 0, "show"},
        {{"bogus"}, 201, "Syntax Error"},
        {{"load", "-force", "Slot=2"}, 201, "Syntax Error"},
        {{"-force"}, 201, "Syntax Error"},
        {{"show", "-all"}, 201, "Syntax Error"},
    };
    // Each command in text, and but for the bare "-force" in each document format.
    struct Cell {
        // Points into the array above, which outlives the cells. The loop that fills them must
        // therefore take its elements by reference: the address of a loop copy would dangle.
        const Case* c;
        const char* format;   // null: text
        const char* checker;  // the document's independent reader
    };
    std::vector<Cell> cells;
    for (const auto& c : cases) {
        cells.push_back({&c, nullptr, nullptr});
        // The output option is inserted after the first word, which has to be a command. Here that
        // word is itself an option. The eight commands thus give 8 text cells and 7 * 2 document
        // cells, 22 in all.
        if (c.arguments.size() == 1 && c.arguments[0] == "-force") continue;
        cells.push_back({&c, "json", "jq -e ."});
        cells.push_back({&c, "nvmxml", "xmllint --noout"});
    }
    programrig::eachCase(cells, [](const Cell& cell) {
        std::vector<std::string> arguments = cell.c->arguments;
        // Goes in right behind the command: load -force Slot=2 becomes load -output json -force
        // Slot=2. The faulty word stays last, and the requested format must apply to the error
        // report as well.
        if (cell.format != nullptr) arguments.insert(arguments.begin() + 1, {"-output", cell.format});
        std::string line;
        for (const auto& word : arguments) line += word + " ";
        SCOPED_TRACE(line);
        Machine machine("app-none.json");
        const ProgramRun run = machine.run(arguments);
        EXPECT_EQ(run.code, cell.c->code) << run.out;
        if (cell.format == nullptr) {
            EXPECT_NE(run.out.find(cell.c->shown), std::string::npos) << run.out;
        } else {
            // In the document formats only the exit code and the syntax are checked; the wording
            // is looked for in the text cell of the same command.
            EXPECT_EQ(check(cell.checker, run.out, machine.directory()), 0) << run.out;
        }
        EXPECT_TRUE(machine.journal("ioctl").empty()) << "no command touches a drive";
    });
}

TEST(DebugLog, ABareNameIsTruncatedAndFilledWithTheToolkitsRecords)
{
    Machine machine("app-ata.json");
    const std::string log = machine.directory() + "/debug.log.txt";
    // Planted so that truncation can be told from appending: after the run this line must be gone.
    testsupport::writeFile(log, "OLD CONTENT\n");
    const ProgramRun run = machine.run({"show", "-log", "debug.log.txt"});
    EXPECT_EQ(run.code, 0) << run.out;
    const std::string records = testsupport::readFile(log);
    EXPECT_EQ(records.find("OLD CONTENT"), std::string::npos);
    EXPECT_NE(records.find("[debug]"), std::string::npos) << records.substr(0, 400);
    EXPECT_NE(records.find("Entering"), std::string::npos);
    // The older form names the log in one word.
    const ProgramRun older = machine.run({"show", "-log=other.log"});
    EXPECT_EQ(older.code, 0);
    EXPECT_TRUE(std::filesystem::exists(machine.directory() + "/other.log"));
}

TEST(DebugLog, RefusedNamesStopTheCommandBeforeAnyDriveIsScanned)
{
    struct Cell {
        std::string name;
        const char* verb;
    };
    std::vector<Cell> cells;
    // Eight names with two verbs each give 16 cells. The verbs cover a command that only reads and
    // one that would otherwise update the drive.
    for (const std::string name : {"bad name.log", ".hidden", "end.", "nodir/x.log", "sub", "/dev/null", "..",
                                   "sub/"}) {
        for (const char* verb : {"show", "load"}) cells.push_back({name, verb});
    }
    programrig::eachCase(cells, [](const Cell& cell) {
        SCOPED_TRACE(std::string(cell.verb) + " " + cell.name);
        Machine machine("app-ata.json");
        // Must exist before the run: it makes "sub" and "sub/" name a directory, while the
        // directory in "nodir/x.log" stays missing.
        std::filesystem::create_directory(machine.directory() + "/sub");
        const ProgramRun run = machine.run({cell.verb, "-log", cell.name});
        EXPECT_EQ(run.code, 3) << run.out;
        EXPECT_NE(run.out.find("Invalid debug LogFile given: " + cell.name), std::string::npos) << run.out;
        // An empty journal proves that not even the scan began. The firmware check after it
        // matters for load, which must stop and not go on without a log.
        EXPECT_TRUE(machine.journal("ioctl").empty());
        EXPECT_EQ(programrig::runningFirmware(machine.document(), "QN545A000101"), "ZKS2");
    });
}

TEST(Exports, TheProgramPublishesExactlyItsFourEntryPoints)
{
    const testsupport::TempDir dir;
    const std::string listing = dir.file("symbols");
    // Lists the dynamic symbol table without the imports. The output goes through a file because
    // std::system returns only a status, and the assertion stops the test before a failed listing
    // is read.
    ASSERT_EQ(std::system(("nm -D --defined-only '" VANTREL_PROGRAM "' >'" + listing + "'").c_str()), 0);
    std::istringstream lines(testsupport::readFile(listing));
    std::vector<std::string> functions;
    // Reads three words at a time, which works because a defined symbol has an address and the
    // names are left mangled, without spaces. An undefined symbol has no address and would shift
    // every later field.
    for (std::string address, type, name; lines >> address >> type >> name;) {
        // Vague-linkage definitions (W, V, u) are shared with the C++ and Boost libraries and
        // the sanitizer's data (B) is its own; the program's own code is T.
        if (type == "T") functions.push_back(name);
    }
    // Makes the comparison independent of the order of the listing. The expected names must stay
    // in alphabetical order, and one export more or less fails the test.
    std::sort(functions.begin(), functions.end());
    EXPECT_EQ(functions, (std::vector<std::string>{"mainPemlox", "redirectStdCerrStream", "redirectStdCinStream",
                                                   "redirectStdCoutStream"}));
}

}  // namespace show_test_file
