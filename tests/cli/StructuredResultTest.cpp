/*
 * Pins down the exact characters that three result containers produce as text, XML, JSON, CSV and
 * ESX XML, so a changed tab, comma or newline fails a test. ObjectResult is a tree of values and
 * nested nodes, PropertyListResult a flat list of pairs, and ObjectListResult a sequence of
 * property lists stored under keys. Two builders supply fresh sample data, and the tests compare
 * whole output strings with literals. Further tests cover names made valid for XML, JSON typing,
 * indent state left between renderings, lifetime of copies, and table layout.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dravo/interfaces/cli/cliframework/ObjectListResult.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "dravo/interfaces/cli/cliframework/PropertyListResult.h"

namespace cli::framework::testing {
namespace structured_result_test_file {

// Insertion order matters here, because the expected strings list the count before the nested
// drive.
std::unique_ptr<ObjectResult> drives() {
    auto top = std::make_unique<ObjectResult>();
    top->setRoot("Drives");
    top->insert("Count", "2");
    auto drive = std::make_unique<ObjectResult>();
    // The key passed to the parent's insert overwrites this root, so the text appears in none of
    // the expected outputs.
    drive->setRoot("replaced by the insert");
    drive->insert("Serial Number", "S1");
    // An empty value shows how the formats differ: text prints "Value not found", XML an empty
    // element, JSON an empty string and CSV nothing between two commas.
    drive->insert("Firmware", "");
    top->insert("Drive 1", std::move(drive));
    return top;
}

TEST(ObjectResult, Renderings) {
    const auto top = drives();
    EXPECT_EQ(top->outputText(), "\n- Drives -\n\nCount : 2\n\n- Drive 1 -\n\nSerial Number : S1\nFirmware : Value not found\n");
    EXPECT_EQ(top->outputXml(),
              "<Drives>\n\t<Count>2</Count>\n\n\t<Drive_1>\n\t\t<Serial_Number>S1</Serial_Number>\n"
              "\t\t<Firmware></Firmware>\n\t</Drive_1>\n</Drives>\n");
    EXPECT_EQ(top->outputJson(),
              "{\n\t\"Count\":2,\n\t\"Drive 1\":\n\t{\n\t\t\"Serial Number\":\"S1\",\n\t\t\"Firmware\":\"\"\n\t}\n}");
    // A comma follows each key and each value. "Firmware" with its empty value gives two in a row,
    // and the third closes the nested node before the newline.
    EXPECT_EQ(top->outputCSV(), "Count,2,Drive 1,\nSerial Number,S1,Firmware,,,\n");
    // This tree has no ESX XML form and yields an empty string, while the text table falls back to
    // the plain text.
    EXPECT_EQ(top->outputEsxXml(), "");
    EXPECT_EQ(top->outputTextTable(), top->outputText());
}

TEST(ObjectResult, EmptyNodes) {
    ObjectResult empty;
    EXPECT_EQ(empty.outputText(), "\nNo results\n");
    EXPECT_EQ(empty.outputXml(), "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<ovam>\n</ovam>\n");
    EXPECT_EQ(empty.outputJson(), "");

    // Nested, an empty node is an empty object and never repeats the declaration.
    ObjectResult top;
    // The empty key leaves the nested node without a root, so XML uses the same default element
    // name as the top level. JSON keeps the empty key as it is.
    top.insert("", std::make_unique<ObjectResult>());
    EXPECT_EQ(top.outputXml(), "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<ovam>\n\t<ovam>\n\t</ovam>\n</ovam>\n");
    EXPECT_EQ(top.outputJson(), "{\n\t\"\":\n\t{\n\t}\n}");
}

TEST(ObjectResult, ElementNamesAreMadeValid) {
    ObjectResult node;
    node.setRoot("Drive 1: a/b (c)");
    // Parentheses in a key are dropped, giving "Size_GB-_a-b", whereas in the root name above each
    // one becomes an underscore. Colons and slashes turn into hyphens in both.
    node.insert("Size (GB): a/b", "1");
    // An XML name can't begin with a digit, hence the underscore put in front.
    node.insert("1234", "serial as key");
    const std::string xml = node.outputXml();
    EXPECT_EQ(xml,
              "<Drive_1-_a-b__c_>\n\t<Size_GB-_a-b>1</Size_GB-_a-b>\n\t<_1234>serial as key</_1234>\n"
              "</Drive_1-_a-b__c_>\n");
}

TEST(ObjectResult, JsonTyping) {
    // Numbers go out bare with their text untouched, so "1.10" keeps its last zero. A leading zero
    // followed by more characters forces quotes, which covers "0.5" as well as "007"; booleans
    // match in either case and come out in lower case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"42", "42"},       {"-7", "-7"},         {"3.5", "3.5"},     {"1.10", "1.10"},   {"0", "0"},
        {"007", "\"007\""}, {"0.5", "\"0.5\""},   {"TRUE", "true"},   {"False", "false"}, {"", "\"\""},
        {"-", "\"-\""},     {".", "\".\""},       {".5", "\".5\""},   {"5.", "\"5.\""},   {"-01", "\"-01\""},
        {"1e3", "\"1e3\""}, {"truely", "\"truely\""},
    };
    for (const auto& [value, json] : cases) {
        ObjectResult node;
        node.insert("v", value);
        EXPECT_EQ(node.outputJson(), "{\n\t\"v\":" + json + "\n}") << value;
        PropertyListResult list;
        list.insert("v", value);
        EXPECT_EQ(list.outputJson(), "\t{\n\t\t\"v\":" + json + "\n\t}") << value;
    }
}

TEST(ObjectResult, IndentIsRestoredAfterEveryRendering) {
    const auto top = drives();
    const std::string first = top->outputXml() + top->outputJson();
    EXPECT_EQ(top->outputXml() + top->outputJson(), first);
    // A separate object is rendered after the tree, so an indent left behind in state common to
    // the nodes would make this one print braces instead of nothing.
    ObjectResult empty;
    EXPECT_EQ(empty.outputJson(), "") << "a top-level empty node still sees an empty indent";
}

PropertyListResult versionList() {
    PropertyListResult list;
    list.insert("Name", "vantrel");
    list.insert("Version", "1.1 Build 1");
    return list;
}

TEST(PropertyListResult, Renderings) {
    PropertyListResult list = versionList();
    EXPECT_EQ(list.outputText(), "Name: vantrel\nVersion: 1.1 Build 1\n");
    EXPECT_EQ(list.outputXml(), "<Root>\n\t<Name>vantrel</Name>\n\t<Version>1.1 Build 1</Version>\n</Root>\n");
    // The leading tab is there even for a list on its own, since the same text is placed one level
    // deep under a key by ObjectListResult.
    EXPECT_EQ(list.outputJson(), "\t{\n\t\t\"Name\":\"vantrel\",\n\t\t\"Version\":\"1.1 Build 1\"\n\t}");
    EXPECT_EQ(list.outputCSV(), "Name,vantrel,Version,1.1 Build 1,");
    EXPECT_EQ(list.outputEsxXml(),
              esx::header() +
                  "<list type=\"structure\"><structure typeName=\"KeyValue\"><field name=\"Attribute Name\">"
                  "<string>Name</string></field><field name=\"Value\"><string>vantrel</string></field></structure>"
                  "<structure typeName=\"KeyValue\"><field name=\"Attribute Name\"><string>Version</string></field>"
                  "<field name=\"Value\"><string>1.1 Build 1</string></field></structure></list></output>");
    // Lookup ignores case, and a missing key gives an empty string instead of an error.
    EXPECT_EQ(list["version"], "1.1 Build 1");
    EXPECT_EQ(list["missing"], "");

    PropertyListResult empty;
    EXPECT_EQ(empty.outputText(), "No results\n");
    EXPECT_EQ(empty.outputXml(), "<Root></Root>\n");
    EXPECT_EQ(empty.outputCSV(), "");

    PropertyListResult spaced;
    spaced.setName("Version Information");
    // Here each space or parenthesis becomes its own underscore, unlike the keys of ObjectResult,
    // which lose their parentheses.
    spaced.insert("Size (GB)", "1");
    EXPECT_EQ(spaced.outputXml(), "<Version_Information>\n\t<Size__GB_>1</Size__GB_>\n</Version_Information>\n");
}

TEST(PropertyListResult, CopiesShareValuesAndDieInAnyOrder) {
    auto original = std::make_unique<PropertyListResult>(versionList());
    PropertyListResult copy(*original);
    PropertyListResult assigned;
    assigned = copy;
    // The source goes first, so both copies must keep the values alive without it.
    original.reset();
    EXPECT_EQ(copy["Name"], "vantrel");
    EXPECT_EQ(assigned.outputCSV(), "Name,vantrel,Version,1.1 Build 1,");

    auto list = std::make_unique<ObjectListResult>();
    {
        PropertyListResult caller = versionList();
        list->insert("First", caller);
        list->insert("Second", caller);
        // Inserting renames the caller's own object to the key. The first entry still answers
        // "First" below, so the name belongs to each copy even where values are shared.
        EXPECT_EQ(caller.getName(), "Second");
    }
    auto survivor = std::make_unique<PropertyListResult>(list->getEntries()[0].second);
    list.reset();
    EXPECT_EQ(survivor->getName(), "First");
    EXPECT_EQ((*survivor)["Version"], "1.1 Build 1");
}

TEST(ObjectListResult, Renderings) {
    ObjectListResult result;
    PropertyListResult list = versionList();
    result.insert("Version Information", list);
    EXPECT_EQ(result.getCount(), 1);
    EXPECT_EQ(result.outputText(), "- Version Information -\nName: vantrel\nVersion: 1.1 Build 1\n\n");
    EXPECT_EQ(result.outputXml(),
              "<RootList>\n<Version_Information>\n\t<Name>vantrel</Name>\n\t<Version>1.1 Build 1</Version>\n"
              "</Version_Information>\n</RootList>\n");
    EXPECT_EQ(result.outputJson(),
              "{\n\t\"Version Information\":\n\t{\n\t\t\"Name\":\"vantrel\",\n\t\t\"Version\":\"1.1 Build 1\"\n\t}\n}\n");
    EXPECT_EQ(result.outputCSV(), "Version Information,\nName,vantrel,Version,1.1 Build 1,,\n");
    // With a single entry the output is a table of attribute and value pairs; from two entries on,
    // as checked below, each entry becomes one structure with a field per property.
    EXPECT_EQ(result.outputEsxXml(), list.outputEsxXml()) << "one entry is written as its key-value list";

    PropertyListResult second;
    second.insert("Name", "other");
    result.insert("Other", second);
    EXPECT_EQ(result.outputEsxXml(),
              esx::header() +
                  "<list type=\"structure\"><structure typeName=\"Root\"><field name=\"Name\"><string>vantrel</string>"
                  "</field><field name=\"Version\"><string>1.1 Build 1</string></field></structure>"
                  "<structure typeName=\"Root\"><field name=\"Name\"><string>other</string></field></structure>"
                  "</list></output>");

    ObjectListResult empty;
    EXPECT_EQ(empty.outputText(), "No results");
    EXPECT_EQ(empty.outputTextTable(), "No results");
    EXPECT_EQ(empty.outputXml(), "<RootList></RootList>\n");
    EXPECT_EQ(empty.outputJson(), "{\n}\n");
    EXPECT_EQ(empty.outputEsxXml(), esx::header() + "<list type=\"structure\"></list></output>");
}

TEST(ObjectListResult, TableTakesColumnsFromTheFirstEntryByPosition) {
    ObjectListResult result;
    PropertyListResult first;
    first.insert("Name", "x");
    first.insert("Version", "1.1 Build 1");
    PropertyListResult second;
    second.insert("Version", "2");
    // The names are in a different order from the first entry, so placing values by name and
    // placing them by position give different tables.
    second.insert("Name", "longer name");
    second.insert("Extra", "e");
    result.insert("A", first);
    result.insert("B", second);
    // Width is gathered by name across the entries, ignoring case: "longer name" has 11
    // characters. A name found nowhere gets the length of its own heading, 7 for "Missing".
    EXPECT_EQ(result.getColumnWidth("name"), 11u);
    EXPECT_EQ(result.getColumnWidth("Missing"), 7u);
    result.setOutputType(ResultBase::outputTypeTextTable);
    // Each cell is padded to its column width plus one space. Entry B's "2" lands under Name
    // because it comes first there, and its third value has no heading, so it follows unpadded.
    EXPECT_EQ(result.output(),
              "Name        Version     \n"
              "x           1.1 Build 1 \n"
              "2           longer name e \n");
}

}  // namespace structured_result_test_file
}  // namespace cli::framework::testing
