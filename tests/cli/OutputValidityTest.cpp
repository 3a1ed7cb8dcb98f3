// Every rendering must stay a valid document whatever a drive reports; the documents are read
// back by independent tools (jq, xmllint, Python's csv module), not by our own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/HelpResult.h"
#include "dravo/interfaces/cli/cliframework/ObjectListResult.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "dravo/interfaces/cli/cliframework/PropertyListResult.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace output_validity_test_file {

// Drive strings as they come: quotes and commas, markup characters, control bytes, bytes that
// are not UTF-8, valid UTF-8, line breaks.
const std::vector<std::string> nasty = {
    "He said \"hi\", ok",
    "<tag> & 'more' >",
    std::string("ctl\x01\x1B\x7F" "end"),
    "bad\x80\xFE\xFF" "bytes",
    "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC",
    "line\r\nbreak\nand\ttab",
    "1234",
    "",
};

// Each test works in its own temporary directory. The expect methods only queue a document, so a
// test has to end with checkAll; TearDown deletes the files without checking what is still queued.
class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cli-validity-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The counter gives every file a name of its own, so queued documents cannot overwrite each
    // other. The stream is a temporary that is closed at the end of its statement, so the file is
    // complete before a tool opens it. Binary mode keeps control bytes and line breaks as they
    // are.
    std::string write(const std::string& content) {
        const std::string path = dir + "/doc" + std::to_string(++count);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Documents are collected and checked together at the end of the test: one tool run per
    // kind keeps the test fast; a failing batch is checked file by file to name the culprit.
    void expectJson(const std::string& document, const std::string& what) {
        // The full document goes into the message because the file is gone by the time someone
        // reads the failure.
        json.push_back({write(document), what + ":\n" + document});
    }
    void expectXml(const std::string& document, const std::string& what) {
        xml.push_back({write(document), what + ":\n" + document});
    }
    void checkAll() {
        check(json, "jq . ");
        check(xml, "xmllint --noout ");
    }
    // The tool's exit status decides, and its output is discarded. The list is emptied at the end
    // so that another checkAll in the same test would not repeat old documents.
    static void check(std::vector<std::pair<std::string, std::string>>& documents, const std::string& tool) {
        std::string files;
        for (const auto& document : documents) {
            files += " " + document.first;
        }
        // The empty case has to be skipped: jq without a file name reads standard input and could
        // wait there forever.
        if (!documents.empty() && std::system((tool + files + " >/dev/null 2>&1").c_str()) != 0) {
            for (const auto& [path, what] : documents) {
                EXPECT_EQ(std::system((tool + path + " >/dev/null 2>&1").c_str()), 0) << what;
            }
        }
        documents.clear();
    }

    // The non-empty fields of every row, as Python's csv module reads them, in order.
    std::vector<std::string> csvFields(const std::string& document) {
        // The result is a flat list without row boundaries, so a comparison proves the order and
        // content of the fields but not how they are spread over rows.
        const std::string input = write(document);
        const std::string output = input + ".fields";
        // Latin-1 maps each byte to exactly one character, so bytes that are not UTF-8 survive the
        // reading. The empty newline argument stops Python from translating line breaks inside
        // quoted fields. Fields are written in hexadecimal, one per line, because a field may
        // itself contain a line break.
        const std::string script =
            "import csv,sys\n"
            "with open(sys.argv[1], newline='', encoding='latin-1') as f, open(sys.argv[2], 'w') as o:\n"
            "    for row in csv.reader(f):\n"
            "        for field in row:\n"
            "            if field: o.write(field.encode('latin-1').hex() + '\\n')\n";
        const std::string scriptPath = write(script);
        // A failed run is reported but does not end the test; with no output file, the returned
        // list is simply empty.
        EXPECT_EQ(std::system(("python3 " + scriptPath + " " + input + " " + output).c_str()), 0);
        std::vector<std::string> fields;
        std::ifstream in(output);
        std::string hex;
        while (std::getline(in, hex)) {
            std::string bytes;
            // Two digits make one byte: "c3bc" gives C3 and then BC, the UTF-8 form of one letter.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            fields.push_back(bytes);
        }
        return fields;
    }

    std::string dir;
    int count = 0;
    std::vector<std::pair<std::string, std::string>> json;
    std::vector<std::pair<std::string, std::string>> xml;
};

// csvFields drops empty fields, so expected lists built from the nasty strings have to lose theirs
// as well before the two are compared.
std::vector<std::string> nonEmpty(std::vector<std::string> values) {
    std::erase_if(values, [](const std::string& v) { return v.empty(); });
    return values;
}

TEST_F(Documents, ObjectResultTree) {
    ObjectResult top;  // empty root: the document with its declaration
    std::vector<std::string> written;
    // The remainder wraps the last index back to the first, so each of the strings serves once as
    // a key and once as a value, including the empty one as a key. The list written records the
    // fields in insertion order.
    for (std::size_t i = 0; i < nasty.size(); ++i) {
        top.insert(nasty[i], nasty[(i + 1) % nasty.size()]);
        written.push_back(nasty[i]);
        written.push_back(nasty[(i + 1) % nasty.size()]);
    }
    auto drive = std::make_unique<ObjectResult>();
    for (const std::string& text : nasty) {
        drive->insert(text + " key", text);
        written.push_back(text + " key");
        written.push_back(text);
    }
    // This child adds nothing to the expected CSV fields, since both its name and its content are
    // empty. It is here for the JSON and XML forms, which still have to be valid around it.
    drive->insert("", std::make_unique<ObjectResult>());  // a nested empty root
    // The name is already in use for a property of the same node, so a property and a child share
    // one key here. The same holds for "1234" below.
    top.insert(nasty[0], std::move(drive));
    top.insert("1234", std::make_unique<ObjectResult>());

    expectJson(top.outputJson(), "ObjectResult json");
    expectXml(top.outputXml(), "ObjectResult nvmxml");

    // Children come after the properties in the CSV, each as its root then its own fields.
    std::vector<std::string> expected;
    // With eight strings, written holds the 16 fields of the top node first and the 16 of the
    // drive after them. The drive's own name has to be put between the two halves, because the CSV
    // prints a child's name before its fields.
    for (std::size_t i = 0; i < 2 * nasty.size(); ++i) {
        expected.push_back(written[i]);
    }
    expected.push_back(nasty[0]);
    for (std::size_t i = 2 * nasty.size(); i < written.size(); ++i) {
        expected.push_back(written[i]);
    }
    expected.push_back("1234");
    EXPECT_EQ(csvFields(top.outputCSV()), nonEmpty(expected));
    checkAll();
}

// A listing's errors (disks it could not read) live in the listing's own document, in every
// shape: a listing of drives and errors, of errors alone, and of a drive whose node has none.
TEST_F(Documents, ObjectResultErrorsStayInTheDocument) {
    // The index into nasty also sets the limit for errors, which must not exceed the number of
    // strings there. Nodes and errors are handed over by move, so the listing owns them.
    const auto listingWith = [](bool drive, std::size_t errors) {
        auto top = std::make_unique<ObjectResult>();
        if (drive) {
            auto node = std::make_unique<ObjectResult>();
            node->insert("SerialNumber", "QN1");
            top->insert("QN1", std::move(node));
        }
        for (std::size_t i = 0; i < errors; ++i) {
            top->insertError(std::make_unique<ErrorResult>(1008, nasty[i] + " could not be read.", ""));
        }
        return top;
    };
    for (const auto& [drive, errors] : {std::pair{true, std::size_t{1}}, {true, std::size_t{3}}, {false, std::size_t{2}}}) {
        const std::string what = std::string(drive ? "a drive and " : "") + std::to_string(errors) + " error(s)";
        const auto top = listingWith(drive, errors);
        expectJson(top->outputJson(), what + " json");
        expectXml(top->outputXml(), what + " nvmxml");
        std::vector<std::string> expected;
        // The serial number appears twice, first as the name of the child node and then as the
        // value of its property.
        if (drive) {
            expected = {"QN1", "SerialNumber", "QN1"};
        }
        for (std::size_t i = 0; i < errors; ++i) {
            // An error takes four fields, two labels each followed by its value. The description
            // carries the prefix "Error: ", which is not part of the text given to the
            // constructor. None of these fields is empty, so the list needs no filtering.
            for (const std::string& field : {std::string("Error_Type"), std::string("1008"),
                                             std::string("Error_Description"),
                                             "Error: " + nasty[i] + " could not be read."}) {
                expected.push_back(field);
            }
        }
        EXPECT_EQ(csvFields(top->outputCSV()), expected) << what;
        // Without an ESX form of its own, the node shows its errors there.
        EXPECT_EQ(top->outputEsxXml().find("ERROR: Error: " + nasty[0] + " could not be read."), 0u) << what;
        // A listing that holds only errors must not claim that there was nothing to show.
        EXPECT_EQ(top->outputText().find("No results"), std::string::npos) << what;
    }
    checkAll();
}

TEST_F(Documents, PropertyAndObjectLists) {
    PropertyListResult list;
    list.setName(nasty[1]);
    std::vector<std::string> written;
    for (const std::string& text : nasty) {
        // Doubling the text makes a value differ from its key, so swapped columns would be
        // noticed. The empty string stays empty when doubled and drops out of the CSV comparison.
        list.insert(text, text + text);
        written.push_back(text);
        written.push_back(text + text);
    }
    expectJson(list.outputJson(), "PropertyListResult json");
    expectXml(list.outputXml(), "PropertyListResult nvmxml");
    expectXml(list.outputEsxXml(), "PropertyListResult esx");
    EXPECT_EQ(csvFields(list.outputCSV()), nonEmpty(written));

    ObjectListResult objects;
    objects.insert(nasty[2], list);
    // One entry and two entries are checked separately because an XML document may have only one
    // root element. A form that is valid for a single entry could break as soon as a second stands
    // beside it.
    expectXml(objects.outputEsxXml(), "ObjectListResult esx, one entry");
    objects.insert(nasty[4], list);
    expectJson(objects.outputJson(), "ObjectListResult json");
    expectXml(objects.outputXml(), "ObjectListResult nvmxml");
    expectXml(objects.outputEsxXml(), "ObjectListResult esx, two entries");
    // The same list was inserted under both names, so its fields are expected twice, after each
    // entry's name.
    std::vector<std::string> expected{nasty[2]};
    expected.insert(expected.end(), written.begin(), written.end());
    expected.push_back(nasty[4]);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_EQ(csvFields(objects.outputCSV()), nonEmpty(expected));
    checkAll();
}

TEST_F(Documents, ElementNamesKeepOnlyAsciiNameCharacters) {
    // Each character outside ASCII letters, digits, "_", "-" and "." is one "_", whatever its
    // UTF-8 length; a byte that is no UTF-8 is one character.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Price \xE2\x82\xAC", "Price__"},
        {"Smile\xF0\x9F\x98\x80!", "Smile__"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr__e"},
        {"\xE2\x82\xAC" "uro", "_uro"},
        {"bad\x80\xFF" "end", "bad__end"},
        {"ns:name/part", "ns-name-part"},
        {"Size (GB)", "Size_GB"},
        {"1st.value-x_y", "_1st.value-x_y"},
        {".hidden", "_.hidden"},
    };
    ObjectResult top;
    // In "Price €" the blank and the three-byte euro sign give one "_" each, hence Price__. Some
    // ASCII characters are treated differently: ":" and "/" become "-", and parentheses vanish, so
    // "Size (GB)" gives Size_GB. A name that starts with a digit or a dot gets a "_" in front,
    // since XML does not allow either as a first character.
    for (const auto& [name, tag] : cases) {
        top.insert(name, "v");
    }
    auto drive = std::make_unique<ObjectResult>();
    drive->insert("Model", "m");
    // A node that holds children gets its element name by the same rule: the blank and the
    // four-byte character become two underscores.
    top.insert("Drive \xF0\x9F\x98\x80", std::move(drive));
    const std::string xml = top.outputXml();
    for (const auto& [name, tag] : cases) {
        EXPECT_NE(xml.find("<" + tag + ">v</" + tag + ">"), std::string::npos) << tag << "\n" << xml;
    }
    EXPECT_NE(xml.find("<Drive__>"), std::string::npos) << xml;
    // The unsigned type matters: with a signed char, bytes from 80 upwards would be negative and
    // would pass the comparison.
    for (unsigned char c : xml) {
        EXPECT_LT(c, 0x80) << xml;
    }
    expectXml(xml, "element names");
    checkAll();
}

TEST_F(Documents, SimpleErrorAndHelpResults) {
    for (const std::string& text : nasty) {
        SimpleResult simple(text);
        expectJson(simple.outputJson(), "SimpleResult json");
        expectXml(simple.outputXml(), "SimpleResult nvmxml");
        expectXml(simple.outputEsxXml(), "SimpleResult esx");

        ParseErrorResult error(text);
        // The suggested command makes the error document carry a nested command description next
        // to the nasty message.
        error.setPotentialCommands({showSpec()});
        expectJson(error.outputJson(), "error json");
        expectXml(error.outputXml(), "error nvmxml");
        ErrorResult negative(-2, text, text);
        expectJson(negative.outputJson(), "error with prefix json");
        expectXml(negative.outputXml(), "error with prefix nvmxml");

        EXPECT_EQ(csvFields(simple.outputCSV()), nonEmpty({"Result", text}));
        // The expected description is taken from the text form, so this checks that CSV and text
        // agree, not how the message itself is worded.
        EXPECT_EQ(csvFields(negative.outputCSV()),
                  nonEmpty({"Error_Type", "-2", "Error_Description", negative.outputText()}));
    }

    HelpResult help;
    for (const std::string& text : nasty) {
        // The nasty string goes into every text slot of the command, its option and its property,
        // so each place where help prints text has to escape it.
        CommandSpec spec(0, text, text, text + "\nsecond line");
        spec.addOption(part(text, text, true, text, text));
        spec.addProperty(text, text, text);
        help.push_back(spec);
    }
    help.push_back(loadSpec());
    expectJson(help.outputJson(), "help json");
    expectXml(help.outputXml(), "help nvmxml");
    std::vector<std::string> helpFields;
    // The title is expected even for an empty list: the commands built above have no targets, yet
    // "Targets" still appears. A part then gives its name and four pairs of label and value.
    const auto addParts = [&helpFields](const std::string& title, const std::vector<CommandPart>& parts) {
        helpFields.push_back(title);
        for (const CommandPart& part : parts) {
            helpFields.insert(helpFields.end(), {part.name, "Description", part.help, "Required",
                                                 part.required ? "true" : "false", "Value", part.valueText,
                                                 "ValueRequired", part.valueRequired ? "true" : "false"});
        }
    };
    // The expectation reads the commands back from the result instead of reusing the strings
    // above, because adding an option can change its name, for example by putting a dash in front.
    for (const CommandSpec& spec : help.getCommands()) {
        helpFields.insert(helpFields.end(), {spec.name, "Description", spec.help, "Verb", spec.verb});
        addParts("Options", spec.options);
        addParts("Targets", spec.targets);
        addParts("Properties", spec.properties);
    }
    EXPECT_EQ(csvFields(help.outputCSV()), nonEmpty(helpFields));
    // Help for a single command is checked as a document of its own, apart from the long list.
    HelpResult one;
    one.push_back(loadSpec());
    expectJson(one.outputJson(), "one command's help json");
    expectXml(one.outputXml(), "one command's help nvmxml");
    checkAll();
}

}  // namespace output_validity_test_file
}  // namespace cli::framework::testing
