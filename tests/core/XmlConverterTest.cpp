/*
 * Checks the conversion between attributes, statuses and payloads on one side and XML text on the
 * other, in both directions. The writing tests fix the exact text, the round-trip tests send a
 * collection through toXmlString and toXml and compare the raw value bytes, and the reading tests
 * feed literal XML to toXml. Reading goes in two steps: toXml builds a tree of the known elements
 * or returns null, and propertyToAttribute or toAttributeCollection then turns that tree into
 * values. Reading attributes also changes the tree, because missing keys are added to it.
 * Malformed or too deeply nested text is refused as a whole and logged, and LogCapture is cleared
 * between texts so that each refusal has to log for itself.
 */
#include "dravo/core/xml/XmlConverter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace dravo::core::xml::convert {
namespace xml_converter_test_file {

using Bytes = std::vector<uint8_t>;

// toXmlString puts this in front of its output; write() on an element does not, which is why some
// expectations include it and others do not.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// XML attributes are written in alphabetical order of their names, and this text depends on it.
// The size is the byte count of the value, 4 for a uint32.
const std::string sampleCountXml =
    "<Property category=\"attribute\" displayName=\"Sample Count\" name=\"SampleCount\" size=\"4\" type=\"uint32\" "
    "value=\"7\"/>";
// The size is 4 for three characters because the stored string includes its closing NUL. The
// description appears here and not in the text above since only label() sets one.
const std::string labelXml =
    "<Property category=\"attribute\" description=\"text\" displayName=\"Label\" name=\"Label\" size=\"4\" "
    "type=\"string\" value=\"A&lt;B\"/>";

// Copies the payload into a vector, so that comparisons go by content and a failure prints the
// bytes.
Bytes bytesOf(const Payload& payload) {
    return payload.size() == 0 ? Bytes() : Bytes(payload.data(), payload.data() + payload.size());
}

std::string textOf(const XmlElement& element) {
    std::string out;
    element.write(out);
    return out;
}

// The inner Attribute carries name, display name and type; the outer constructor combines that
// description with a value.
Attribute sampleCount() { return Attribute(Attribute("SampleCount", "Sample Count", "uint32"), uint32_t{7}); }

Attribute label() {
    Attribute attribute(Attribute("Label", "Label", "string"), "A<B");
    attribute.setDescription("text");
    return attribute;
}

// Takes the value as raw memory, so tests can give a type fewer bytes than it normally has.
// Multi-byte integers are listed low byte first.
Attribute withBytes(const std::string& name, const std::string& type, const Bytes& bytes) {
    return Attribute(Attribute(name, name, type), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Returns null both for refused text and for a root other than Object. The name check is what
// makes the downcast valid, and release() hands ownership from the base pointer to the new one.
std::unique_ptr<XmlObject> readObject(const std::string& text) {
    auto element = toXml(text);
    if (!element || element->getName() != OBJECT) {
        return nullptr;
    }
    return std::unique_ptr<XmlObject>(static_cast<XmlObject*>(element.release()));
}

// Writes a collection of the given attributes and reads it back.
std::unique_ptr<AttributeCollection> roundTrip(const std::vector<Attribute>& attributes) {
    AttributeCollection collection;
    for (const auto& attribute : attributes) {
        collection.add(attribute);
    }
    auto object = readObject(toXmlString(*attributesToXml(collection)));
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and null is returned for the callers to test.
    EXPECT_NE(object, nullptr);
    return object ? toAttributeCollection(*object) : nullptr;
}

TEST(XmlConverterWriting, AttributePropertiesAndTheAttributeList) {
    EXPECT_EQ(textOf(*attributeToXml(sampleCount())), sampleCountXml);
    EXPECT_EQ(textOf(*attributeToXml(label())), labelXml);

    // Built by hand, to fix the order of the two Properties.
    auto list = createObject();
    list->attribute(CATEGORY) = ATTRIBUTE_LIST;
    list->properties.push_back(attributeToXml(sampleCount()));
    list->properties.push_back(attributeToXml(label()));
    // Compares the whole document, including the declaration, and shows that an Object is closed
    // by its own end tag instead of "/>".
    EXPECT_EQ(toXmlString(*list),
              declaration + "<Object category=\"attributeList\">" + sampleCountXml + labelXml + "</Object>");

    AttributeCollection collection;
    collection.add(sampleCount());
    collection.add(label());
    // For a list built from a collection only the counts are checked, since the order of its
    // Properties is not something to rely on. The single attribute of the root is its category.
    auto written = attributesToXml(collection);
    EXPECT_EQ(written->getAttributes().size(), 1u);
    EXPECT_EQ(written->properties.size(), 2u);
    EXPECT_TRUE(written->lists.empty());
    EXPECT_TRUE(written->objects.empty());
}

TEST(XmlConverterWriting, StatusAndPayload) {
    EXPECT_EQ(toXmlString(*statusToXml(statuses::success())),
              declaration +
                  "<Object category=\"status\"><Property name=\"Category\" value=\"0\"/><Property name=\"Code\" "
                  "value=\"0\"/><Property name=\"Message\" value=\"Completed successfully.\"/></Object>");
    // A negative code keeps its sign, and the ampersand of the message is escaped.
    EXPECT_EQ(textOf(*statusToXml(Status(22, -3, "a & b"))),
              "<Object category=\"status\"><Property name=\"Category\" value=\"22\"/><Property name=\"Code\" "
              "value=\"-3\"/><Property name=\"Message\" value=\"a &amp; b\"/></Object>");

    // The size counts bytes, not digits: two bytes give size 2 and the four digits 0AFF.
    const uint8_t bytes[] = {0x0A, 0xFF};
    const std::string payloadXml =
        "<Property category=\"payload\" displayName=\"payload\" name=\"payload\" size=\"2\" type=\"bytepointer\" "
        "value=\"0AFF\"/>";
    EXPECT_EQ(textOf(*payloadToXml(bytes, 2)), payloadXml);
    EXPECT_EQ(textOf(*payloadToXml(Payload(bytes, 2))), payloadXml);
    // An empty payload still writes the complete Property, with size 0 and an empty value, instead
    // of leaving it out.
    EXPECT_EQ(textOf(*payloadToXml(Payload())),
              "<Property category=\"payload\" displayName=\"payload\" name=\"payload\" size=\"0\" type=\"bytepointer\" "
              "value=\"\"/>");
}

TEST(XmlConverterRoundTrip, TheWorkedAttributesReadBackWhole) {
    auto collection = roundTrip({sampleCount(), label()});
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->size(), 2u);
    // The attributes are looked up one by one rather than by position, so the test holds whatever
    // order the collection keeps.
    for (const Attribute& expected : {sampleCount(), label()}) {
        SCOPED_TRACE(expected.getName());
        const Attribute read = collection->get(expected);
        EXPECT_EQ(read.getName(), expected.getName());
        EXPECT_EQ(read.getDisplayName(), expected.getDisplayName());
        EXPECT_EQ(read.getType(), expected.getType());
        EXPECT_EQ(read.getDescription(), expected.getDescription());
        // Compares raw bytes, which includes the closing NUL of the string value.
        EXPECT_EQ(bytesOf(read.getValue()), bytesOf(expected.getValue()));
    }
}

// One attribute, the text its value is written as, and the bytes expected after reading that text.
// The bytes may differ from the ones put in, so they are listed separately.
struct ValueCase {
    std::string name;
    Attribute attribute;
    std::string writtenValue;
    std::optional<Bytes> readBack;  // nullopt: the type is written but not read
};

TEST(XmlConverterRoundTrip, ValuesByType) {
    const Bytes sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The bytes read back follow the type, not the original length: a uint16 given as the single
    // byte 05 returns as 05 00. Integers are low byte first, so FE FF as sint16 is -2. A hexValue
    // is written first byte first and loses leading zeros, so 00 1F becomes "0x1F" and returns as
    // one byte. Strings gain a closing NUL. A list_uint64 travels as plain hex digits, like a
    // bytepointer.
    const std::vector<ValueCase> cases = {
        {"boolean", withBytes("B", "boolean", {1}), "True", Bytes{1}},
        {"uint8", withBytes("U8", "uint8", {0xFE}), "254", Bytes{0xFE}},
        {"sint16", withBytes("S16", "sint16", {0xFE, 0xFF}), "-2", Bytes{0xFE, 0xFF}},
        {"uint16 from a short value", withBytes("U16", "uint16", {5}), "5", Bytes{5, 0}},
        {"sint32", withBytes("S32", "sint32", {0xFB, 0xFF, 0xFF, 0xFF}), "-5", Bytes{0xFB, 0xFF, 0xFF, 0xFF}},
        {"uint64", withBytes("U64", "uint64", Bytes(8, 0xFF)), "18446744073709551615", Bytes(8, 0xFF)},
        {"sint64", withBytes("S64", "sint64", Bytes(8, 0xFF)), "-1", Bytes(8, 0xFF)},
        {"string", Attribute(Attribute("S", "S", "string"), "x\"y'z"), "x\"y'z", Bytes{'x', '"', 'y', '\'', 'z', 0}},
        {"vectorOfStrings", Attribute(Attribute("V", "V", "vectorOfStrings"), "a~b"), "a~b", Bytes{'a', '~', 'b', 0}},
        {"bytepointer", withBytes("P", "bytepointer", {0x00, 0xAB}), "00AB", Bytes{0x00, 0xAB}},
        {"list_uint64", withBytes("L", "list_uint64", {0x01}), "01", Bytes{0x01}},
        {"hexValue", withBytes("H", "hexValue", {0x00, 0x1F}), "0x1F", Bytes{0x1F}},
        {"hexValue zero", withBytes("H0", "hexValue", {0, 0, 0}), "0x0", Bytes{0}},
        {"hexValue of 16 bytes", withBytes("H16", "hexValue", sixteen), "0x0102030405060708090A0B0C0D0E0F10", sixteen},
        {"sint8", withBytes("S8", "sint8", {0xFF}), "-1", std::nullopt},
        {"uint128", withBytes("U128", "uint128", {1}), "1", std::nullopt},
        {"ulong", withBytes("UL", "ulong", {1, 0, 0, 0}), "1", std::nullopt},
        {"double", withBytes("D", "double", Bytes(8, 0)), "", std::nullopt},
        {"vectorOfPayloads", withBytes("VP", "vectorOfPayloads", {0, 0, 0, 0}), "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attributeToXml(c.attribute)->getAttribute(VALUE), c.writtenValue);
        auto collection = roundTrip({c.attribute});
        ASSERT_NE(collection, nullptr);
        // A type that cannot be read drops its own attribute only; the collection itself is still
        // returned, as the assertion above requires.
        EXPECT_EQ(collection->contains(c.attribute), c.readBack.has_value());
        if (c.readBack) {
            EXPECT_EQ(bytesOf(collection->get(c.attribute).getValue()), *c.readBack);
        }
    }
}

struct PropertyCase {
    std::string xml;
    std::optional<Bytes> value;  // nullopt: no attribute
};

// Feeds single Properties to propertyToAttribute, which separates two outcomes: no attribute at
// all, for a wrong category or unknown type, and an attribute with an empty value, for digits that
// cannot be paired.
TEST(XmlConverterReading, PropertyValuesByTypeAndCategory) {
    // The value "true" is accepted in any case, while "1" reads as false. Category and type names
    // must match exactly, so "Attribute" and "String" give nothing. Numbers are cut to their
    // width: 70000 is 0x11170 and is stored as 70 11 01 00, while 257 in a uint8 leaves 1.
    // Entities are decoded once, so "&amp;lt;" yields the four characters "&lt;" and not a single
    // '<'.
    const std::vector<PropertyCase> cases = {
        {"<Property category=\"attribute\" name=\"B\" type=\"boolean\" value=\"TRUE\"/>", Bytes{1}},
        {"<Property category=\"attribute\" name=\"B\" type=\"boolean\" value=\"True\"/>", Bytes{1}},
        {"<Property category=\"attribute\" name=\"B\" type=\"boolean\" value=\"1\"/>", Bytes{0}},
        {"<Property category=\"Attribute\" name=\"B\" type=\"boolean\" value=\"true\"/>", std::nullopt},
        {"<Property name=\"B\" type=\"boolean\" value=\"true\"/>", std::nullopt},
        {"<Property category=\"attribute\" name=\"U\" type=\"uint16\" value=\"0x1234\"/>", Bytes{0x34, 0x12}},
        {"<Property category=\"attribute\" name=\"U\" type=\"uint32\" value=\"70000\"/>", Bytes{0x70, 0x11, 0x01, 0}},
        {"<Property category=\"attribute\" name=\"U\" type=\"uint8\" value=\"257\"/>", Bytes{1}},
        {"<Property category=\"attribute\" name=\"H\" type=\"hexValue\" value=\"0x123\"/>", Bytes{}},
        {"<Property category=\"attribute\" name=\"P\" type=\"bytepointer\" value=\"ABC\"/>", Bytes{}},
        {"<Property category=\"attribute\" name=\"S\" type=\"string\" value=\"&amp;lt;\"/>", Bytes{'&', 'l', 't', ';', 0}},
        {"<Property category=\"attribute\" name=\"S\" type=\"String\" value=\"x\"/>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto element = toXml(c.xml);
        ASSERT_NE(element, nullptr);
        // The cast below relies on this name check.
        ASSERT_EQ(element->getName(), PROPERTY);
        auto attribute = propertyToAttribute(static_cast<XmlProperty&>(*element));
        // Stops the test on a mismatch, so the value is only fetched when an attribute exists.
        ASSERT_EQ(attribute != nullptr, c.value.has_value());
        if (c.value) {
            EXPECT_EQ(bytesOf(attribute->getValue()), *c.value);
        }
    }
}

TEST(XmlConverterReading, ReadingAttributesAddsTheMissingKeys) {
    // Of the three Properties only the first is collected: the second has another category and the
    // third sits in a nested Object, which is not searched.
    auto object = readObject(
        "<Object category=\"attributeList\"><Property category=\"attribute\" name=\"N\" type=\"uint8\" value=\"3\"/>"
        "<Property category=\"other\" name=\"X\"/><Object><Property category=\"attribute\" name=\"Nested\" "
        "type=\"uint8\" value=\"1\"/></Object></Object>");
    ASSERT_NE(object, nullptr);
    auto collection = toAttributeCollection(*object);
    EXPECT_EQ(collection->size(), 1u);
    // The lookup passes only a name, with display name and type empty, and still finds the
    // attribute.
    EXPECT_EQ(collection->getUInt8(Attribute("N", "", "")), 3);
    EXPECT_EQ(collection->get(Attribute("N", "", "")).getDescription(), "");
    // Reading filled in the absent keys with empty values. Code that writes the same tree again
    // afterwards therefore gets longer text than it parsed.
    EXPECT_EQ(textOf(*object->properties[0]),
              "<Property category=\"attribute\" description=\"\" displayName=\"\" name=\"N\" size=\"\" type=\"uint8\" "
              "value=\"3\"/>");
    // The keys are added even to a Property that yields no attribute.
    EXPECT_EQ(textOf(*object->properties[1]),
              "<Property category=\"other\" description=\"\" displayName=\"\" name=\"X\" size=\"\" type=\"\" value=\"\"/>");
    // A null object gives an empty collection, not null, so the result can be used without a
    // check.
    EXPECT_TRUE(toAttributeCollection(std::unique_ptr<XmlObject>())->empty());
}

TEST(XmlConverterReading, TheFirstElementOfTheKnownKinds) {
    struct Case {
        std::string xml;
        std::string written;  // "" : no element
    };
    // Each known element keeps only certain children. An Object keeps Properties, Objects and
    // Lists but drops a Message with all it contains; a List keeps only Objects; a Property keeps
    // none. Text, comments, CDATA and processing instructions leave no trace in the tree, so an
    // "<Object/>" inside CDATA stays text. Element names are case-sensitive, and an unknown root
    // gives no element. On writing, a tab stays a character reference while the reference for 'A'
    // becomes the plain letter.
    const std::vector<Case> cases = {
        {"<!-- first --><Object/>", "<Object></Object>"},
        {declaration + "\n<!-- c --><?pi x?>\n<Property name=\"p\"/>\n<!-- after --><?pi y?>\n",
         "<Property name=\"p\"/>"},
        {declaration + "\n<Object>\n  <!-- note -->\n  <Property name=\"p\"/>\n</Object>\n",
         "<Object><Property name=\"p\"/></Object>"},
        {"\xEF\xBB\xBF<List category=\"c\"><Property/><Object/><List/>text</List>",
         "<List category=\"c\"><Object></Object></List>"},
        {"<Object><Message><Object/></Message><Unknown/><List/></Object>", "<Object><List></List></Object>"},
        {"<Message name=\"m\"><Object><Property name=\"a\" name2=\"b\"/></Object></Message>",
         "<Message name=\"m\"><Object><Property name=\"a\" name2=\"b\"/></Object></Message>"},
        {"<Property value=\"x\"><Object/></Property>", "<Property value=\"x\"/>"},
        {"<Other/>", ""},
        {"<object/>", ""},
        {declaration, ""},
        {"<!DOCTYPE Object><?pi data?><Object><![CDATA[<Object/>]]></Object>", "<Object></Object>"},
        {"<Property value='&#9;&#x41;&quot;'/>", "<Property value=\"&#9;A&quot;\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto element = toXml(c.xml);
        // Null is mapped to empty text so that one comparison covers both outcomes.
        EXPECT_EQ(element ? textOf(*element) : std::string(), c.written);
    }
}

// Each text breaks one or more rules of form and must be refused as a whole, even when a complete
// Object comes before the fault. The accepted list further down holds near neighbours of these
// texts, so a stricter or looser parser fails on one side or the other.
TEST(XmlConverterReading, TextsThatAreNotWellFormedAreRefused) {
    dravo::testsupport::LogCapture capture;
    // The byte sequences cover distinct cases: C0 AF and E0 80 AF are overlong forms of '/', ED A0
    // 80 is the surrogate D800, F4 90 80 80 lies above 10FFFF, EF BF BE is FFFE, and E2 82 is cut
    // short. The twenty-digit reference exceeds 64 bits and must not wrap round to a valid
    // character. Texts with a NUL are joined from std::string, since a plain literal would end
    // there. "\x01" and "b" are separate literals because "\x01b" would be read as one escape.
    const std::vector<std::string> refused = {
        "<Object><Property name=\"p\"/></Objekt>",
        "<Object><List></Object></List>",
        "<Object a=\"1\"/><Object a=\"2\"/>",
        "<Object/><!-- between --><Property/>",
        "<Object/>text",
        "<Object/><![CDATA[x]]>",
        "<Object b=\"1\" a=\"2\" b=\"3\"/>",
        "<Object><Property name=\"p\" value=\"1\" name=\"q\"/></Object>",
        declaration + declaration + "<Object/>",
        declaration + "<Object/>" + declaration,
        "<Object>" + declaration + "</Object>",
        " " + declaration + "<Object/>",
        "<Object/><!DOCTYPE x>",
        "<!DOCTYPE x><!DOCTYPE y><Object/>",
        "<Property value=\"&nbsp;\"/>",
        "<Object>&bogus;</Object>",
        "<!DOCTYPE x [ <!ENTITY e \"v\"> ]><Property value=\"&e;\"/>",
        "<Object>a & b</Object>",
        "<Property value=\"&amp\"/>",
        "<Property value=\"&#0;\"/>",
        "<Property value=\"&#xD800;\"/>",
        "<Property value=\"&#x110000;\"/>",
        "<Property value=\"&#99999999999999999999;\"/>",
        "<Property value=\"&#X41;\"/>",
        "<Property value=\"&#;\"/>",
        // A '<' may stand in no attribute value, "]]>" in no character data.
        "<Property value=\"a<b\"/>",
        "<Property value='<'/>",
        "<Object>a]]>b</Object>",
        "<Object>]]></Object>",
        // Names start with a letter, '_' or ':' and hold no other punctuation than "-.".
        "<1a/>",
        "<Object><1a/></Object>",
        "<-a/>",
        "<Object 1a=\"x\"/>",
        "<Object a\"b=\"x\"/>",
        "<Object></1a>",
        "<Object><?1pi x?></Object>",
        "<Object><?>x?></Object>",
        "<Property value=\"&1a;\"/>",
        // Attributes are set apart by blanks.
        "<Object a=\"1\"b=\"2\"/>",
        // Characters XML does not allow, anywhere in the text, and bytes that are not UTF-8.
        "<Property value=\"a\x01" "b\"/>",
        "<Object>\x1F</Object>",
        "<Object><!-- \x7F\x08 --></Object>",
        "<Object\x0C/>",
        std::string("<Object/>") + '\0' + "<garbage",
        std::string("<Property value=\"a") + '\0' + "b\"/>",
        "<Property value=\"\xFF\"/>",
        "<Property value=\"\xC0\xAF\"/>",
        "<Property value=\"\xE0\x80\xAF\"/>",
        "<Property value=\"\xED\xA0\x80\"/>",
        "<Property value=\"\xF4\x90\x80\x80\"/>",
        "<Property value=\"\xEF\xBF\xBE\"/>",
        "<Property value=\"\xE2\x82\"/>",
        "<Object/>\xE2",
        // Comments hold no "--"; markup declarations stand only in a document type.
        "<Object><!-- a -- b --></Object>",
        "<!-- a ---><Object/>",
        "<!ELEMENT Object ANY><Object/>",
        "<Object><!foo></Object>",
        // Every internal document type subset, used or not, for the reader declares nothing.
        "<!DOCTYPE Object [ <!ENTITY e \"v\"> ]><Object/>",
        "<!DOCTYPE Object [ <!ELEMENT Object ANY> ]><Object/>",
        "<!DOCTYPE Object []><Object/>",
        "<!DOCTYPE Object SYSTEM \"o.dtd\" [<!ENTITY e \"v\">]><Object/>",
        "<!DOCTYPE 1x><Object/>",
        "<!DOCTYPE Object SYSTEM><Object/>",
        "<!DOCTYPE Object SYSTEM \"a>b\"><Object/>",
        "<!DOCTYPE Object PUBLIC \"<x>\" \"o.dtd\"><Object/>",
        "<!DOCTYPE Object garbage><Object/>",
        // The declaration: version 1.x first, then encoding UTF-8 and standalone, each once.
        "<?xml version=\"2.0\"?><Object/>",
        "<?xml encoding=\"utf-8\"?><Object/>",
        "<?xml version=\"1.0\" encoding=\"latin1\"?><Object/>",
        "<?xml version=\"1.0\" standalone=\"maybe\"?><Object/>",
        "<?xml version=\"1.0\" version=\"1.0\"?><Object/>",
        "<?xml version=\"1.0\"encoding=\"utf-8\"?><Object/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"><Object/>",
        "<?XML version=\"1.0\"?><Object/>",
        "<?xml?><Object/>",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        // Without this, the message left by the previous text would satisfy the check below.
        capture.clear();
        EXPECT_EQ(toXml(text), nullptr);
        // The message separates a refusal from a null that means no usable root, as for a text
        // holding only a comment.
        EXPECT_TRUE(capture.hasMessageContaining("Unable to convert the given xml string to an XmlElement"));
    }
    // What stays readable: the declaration after a byte order mark, comments and processing
    // instructions around the root, a document type without a subset, the predefined entities
    // and references to any document character, names and text beyond ASCII.
    const std::vector<std::string> accepted = {
        "\xEF\xBB\xBF" + declaration + "<Object/>",
        declaration + "<?pi x?>\n<Object/>\n<!-- after --><?pi y?>\n",
        declaration + "<!-- before --><Object/>",
        declaration + "\n<?pi?><!----><Object/><!-- - -->",
        "<?xml version='1.1' encoding='UTF-8' standalone='yes' ?><Object/>",
        "<?xml version=\"1.0\" standalone=\"no\"?><Object/>",
        "<?xml-stylesheet href=\"a\"?><Object/>",
        "<!DOCTYPE Object>\n<!-- c --><Object/>",
        "<!DOCTYPE Object SYSTEM \"o.dtd\"><Object/>",
        "<!DOCTYPE Object PUBLIC \"-//ORVIK//Object//EN\" 'o.dtd' ><Object/>",
        "<Object \xC3\xA4=\"1\" _a.b-c:d\xC2\xB7=\"2\" z = '3'><\xE5\x90\x8D/></Object >",
        "<Property value=\"]]> > \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"/>",
        "<Object>a > b ]] > \xEF\xBF\xBD</Object>",
        "<Property value=\"&lt;&gt;&amp;&quot;&apos;&#9;&#x41;&#xe9;&#x10FFFF;&#65533;\"/>",
        "<Object>&lt;text&gt; &amp; &#x1F600;<?xmlish?></Object>",
    };
    // Only acceptance is tested here. Names such as "xml-stylesheet" and "xmlish" count as
    // ordinary processing instructions, because only the exact target "xml" makes a declaration.
    // The byte 7F is allowed too, so in the refused comment above it is the 08 that fails.
    for (const auto& text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_NE(toXml(text), nullptr);
    }
}

TEST(XmlConverterReading, UnparsableTextLogsTwoErrorRecordsAndEmptyTextNone) {
    dravo::testsupport::LogCapture capture;
    // Neither empty text nor a lone comment is an error: both give null, and the loop below must
    // find no error record.
    EXPECT_EQ(toXml(""), nullptr);
    EXPECT_EQ(toXml("<!-- only a comment -->"), nullptr);
    std::vector<std::string> errors;
    for (const auto& record : capture.records()) {
        // Other severities are passed over, so added debug or info output would not break the
        // counts.
        if (record.severity == "error") {
            errors.push_back(record.message);
        }
    }
    EXPECT_TRUE(errors.empty());

    // The four texts fail in different ways: a missing end tag, an unquoted value, no markup at
    // all, and a wrong end tag with text behind it. All must log the same pair of records.
    for (const std::string text : {"<Object>", "<Object a=1/>", "not xml", "<Object></List>x"}) {
        SCOPED_TRACE(text);
        capture.clear();
        EXPECT_EQ(toXml(text), nullptr);
        errors.clear();
        for (const auto& record : capture.records()) {
            if (record.severity == "error") {
                errors.push_back(record.message);
            }
        }
        // An ASSERT, because both records are indexed right after it.
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[0].find("toXml: Unable to convert the given xml string to an XmlElement"), std::string::npos);
        // The second record repeats the refused text itself, so the input can be found in the log.
        EXPECT_NE(errors[1].find("toXml: " + text), std::string::npos);
    }
}

TEST(XmlConverterReading, ControlAndBrokenBytesWriteTextThatReadsBack) {
    AttributeCollection collection;
    const Attribute model("ModelNumber", "Model Number", "string");
    // The length is given explicitly and counts nine bytes. The literals are split because C and D
    // are hex digits and would otherwise be taken into the escapes before them.
    collection.setString(model, std::string("A\tB\x01" "C\xFF" "D\nE", 9));
    const std::string text = toXmlString(*attributesToXml(collection));
    auto object = readObject(text);
    ASSERT_NE(object, nullptr);
    // The bytes 01 and FF cannot stand in the document, so each is replaced by EF BF BD, the
    // replacement character U+FFFD. Tab and newline come back unchanged, which takes character
    // references in the written value: a parser turns raw ones in an attribute into blanks.
    EXPECT_EQ(toAttributeCollection(*object)->getString(model), "A\tB\xEF\xBF\xBD" "C\xEF\xBF\xBD" "D\nE");
    // Writing is stable after the first replacement. The text is parsed afresh because reading the
    // attributes above has already added an empty description to the tree in object.
    EXPECT_EQ(toXmlString(*readObject(text)), text);
}

TEST(XmlConverterReading, NestingIsLimitedBeforeTheTextIsParsed) {
    // Repeats the opening text depth times and then the closing text as often. With an empty
    // closing text the elements simply stay open.
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    // Follows the first nested Object at each level and counts the steps. A null pointer counts as
    // 0, and an element that is not an Object ends the walk after being counted.
    auto depthOf = [](const XmlElement* element) {
        int depth = 0;
        while (element != nullptr) {
            ++depth;
            auto* object = dynamic_cast<const XmlObject*>(element);
            element = (object && !object->objects.empty()) ? object->objects[0].get() : nullptr;
        }
        return depth;
    };
    // The limit is inclusive: exactly MAX_NESTING_DEPTH levels are accepted, and the measured
    // depth shows that none were cut off. One level more opens the list of refused texts below.
    auto atLimit = toXml(nested(MAX_NESTING_DEPTH, "<Object>", "</Object>"));
    ASSERT_NE(atLimit, nullptr);
    EXPECT_EQ(depthOf(atLimit.get()), MAX_NESTING_DEPTH);

    dravo::testsupport::LogCapture capture;
    // Markup that looks like closing tags inside quotes, comments, CDATA, processing
    // instructions and document types must not hide the real depth.
    const std::vector<std::string> tooDeep = {
        nested(MAX_NESTING_DEPTH + 1, "<Object>", "</Object>"),
        nested(100000, "<Object>", ""),
        nested(5000, "<Object a=\"/>\" b='</Object>'>", "</Object>"),
        nested(5000, "<Object><!-- </Object> --><?pi </Object>?><![CDATA[</Object>]]>", "</Object>"),
        "<!DOCTYPE d [ <!ELEMENT x ANY> ]>" + nested(5000, "<Object>", "</Object>"),
        nested(5000, "<List><Object>", "</Object></List>"),
        nested(5000, "<Object><?></Object>?>", "</Object>"),
    };
    // The fixed depth of 5000 expects a limit below it, and the List and Object pair doubles it to
    // 10000 levels. The text with 100000 unclosed elements must come back as a normal refusal,
    // without a recursion that exhausts the stack.
    for (const auto& text : tooDeep) {
        capture.clear();
        EXPECT_EQ(toXml(text), nullptr);
        EXPECT_TRUE(capture.hasMessageContaining("Unable to convert the given xml string to an XmlElement"));
    }
    // Many siblings are no depth.
    std::string wide = "<Object>";
    // Adds 10000 elements that all sit on the second level. A counter that failed to step back at
    // "/>" would take them for depth and refuse the text.
    for (int i = 0; i < 5000; ++i) {
        wide += "<Property name=\"p\"/><Object/>";
    }
    wide += "</Object>";
    auto element = toXml(wide);
    ASSERT_NE(element, nullptr);
    // Every Property has to survive, which rules out a limit on the number of children at this
    // size.
    EXPECT_EQ(static_cast<XmlObject&>(*element).properties.size(), 5000u);
}

}  // namespace xml_converter_test_file
}  // namespace dravo::core::xml::convert
