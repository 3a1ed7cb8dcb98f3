// GetTargetFirmwareMappingAttributes: which images a drive needs, decided from the drive
// attributes the program sends as XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "tests/lodmera/ModuleLibrary.h"

namespace lodmera_test {
namespace mapping_export_test_file {

// Checks the export that decides which images a drive needs. A test describes a drive as name and
// value pairs, driveText turns them into request XML, and map or mapText sends it, verifies the
// form of the answer and returns it as a Mapping. The table and gate tests compare that result,
// while the remaining ones mostly use call or the module directly to control buffer, size and raw
// text. Across these tests 65 comes with a package, 64 and 68 without one; 68 marks the drives
// with error signs.
constexpr uint8_t kFill = 0xEE;
// Unlike the firmware names, this one has no capacity suffix, so the 512 and 1024 routes share it.
const std::string kBoot = "2_QV_54K_2263_BootISPTotal_Package_signed";

using DriveAttributes = std::vector<std::pair<std::string, std::string>>;

// The drive text as the program writes it: string attributes in an attribute list.
std::string driveText(const DriveAttributes& drive) {
    // The inner Attribute supplies name, display name and type; the outer one joins them with the
    // value. Each value goes out typed as a string.
    dravo::core::AttributeCollection attributes;
    for (const auto& [name, value] : drive)
        attributes.add(dravo::core::Attribute(dravo::core::Attribute(name, name, "string"), value));
    return dravo::core::xml::convert::toXmlString(*dravo::core::xml::convert::attributesToXml(attributes));
}

// Opening and closing tags balance, so a refusal of this text cannot come from an unclosed
// element.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<Object>";
    for (int i = 0; i < depth; ++i) text += "</Object>";
    return text;
}

// Baseline drive that passes the Product and OEM gate; the tests vary firmware and config, the two
// values that select a route.
DriveAttributes saldrick(const std::string& firmware, const std::string& config) {
    return {{"Product", "Saldrick"}, {"OEM", "ZK"},          {"Firmware", firmware},
            {"ConfigID", config},    {"ModelNumber", "QV 512"}, {"SerialNumber", "QV0001"}};
}

// Works on its own copy and returns it. A name already present gets the new value, so Product is
// replaced in place; a name not found, such as ErrorString on the baseline drive, is appended. The
// comparison is case-sensitive, so a name in another case would be added beside the existing one.
DriveAttributes with(DriveAttributes drive, const std::string& name, const std::string& value) {
    for (auto& entry : drive) {
        if (entry.first == name) {
            entry.second = value;
            return drive;
        }
    }
    drive.emplace_back(name, value);
    return drive;
}

// The default status 0 matches none of the statuses the tests expect, so a result returned early
// by mapText also fails in the caller.
struct Mapping {
    std::string destination;
    std::vector<std::string> package;
    uint64_t status = 0;
};

class MappingExport : public ModuleTest<&ModuleLibrary::mapping> {
protected:
    // Passes any text unchanged, with its exact length and no terminator counted, and leaves
    // buffer and size to the test.
    uint32_t call(const std::string& input, uint8_t* buffer, uint32_t* size) {
        return module->mapping(bytesOf(input), static_cast<uint32_t>(input.size()), buffer, size);
    }

    // Maps the drive and checks the shape of every answer: the four properties with their
    // types and value sizes, in an attribute list.
    Mapping map(const DriveAttributes& drive) { return mapText(driveText(drive)); }

    // Separate from map so that a test can send request text it has edited by hand and still get
    // the full check of the answer.
    Mapping mapText(const std::string& request) {
        std::vector<uint8_t> buffer(4096, kFill);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        Mapping result;
        EXPECT_EQ(call(request, buffer.data(), &size), 0u);
        // This must come before size - 1 is used: with size 0 the unsigned subtraction would wrap,
        // and a size above 4096 would index past the buffer. ASSERT is not available in a function
        // that returns a value, hence ADD_FAILURE and a return.
        if (size == 0 || size > buffer.size()) {
            ADD_FAILURE() << "answer size " << size;
            return result;
        }
        EXPECT_EQ(buffer[size - 1], 0);
        // size counts the terminator, so the text handed to the XML reader is one byte shorter.
        auto element = dravo::core::xml::convert::toXml(std::string(reinterpret_cast<const char*>(buffer.data()), size - 1));
        auto* object = dynamic_cast<dravo::core::xml::XmlObject*>(element.get());
        if (object == nullptr) {
            ADD_FAILURE() << "answer is no Object";
            return result;
        }
        EXPECT_EQ(object->getAttribute("category"), "attributeList");
        // The attributes are copied into maps keyed by property name, which makes the checks
        // independent of the order in the answer.
        std::map<std::string, std::map<std::string, std::string>> properties;
        for (const auto& property : object->properties) properties[property->getAttribute("name")] = property->getAttributes();
        // Count first: the lookups below use operator[], which inserts an entry for a name that is
        // absent. An absent property then shows up as a mismatch with an empty text instead of a
        // crash.
        EXPECT_EQ(properties.size(), 4u);
        EXPECT_EQ(properties["Source"]["type"], "string");
        // A string's size includes its terminator, so 1 means that Source carries no characters.
        EXPECT_EQ(properties["Source"]["size"], "1");
        EXPECT_EQ(properties["Destination"]["type"], "string");
        EXPECT_EQ(properties["Package"]["type"], "vectorOfStrings");
        EXPECT_EQ(properties["Status"]["type"], "uint64");
        // Here the size is the full width of the type, unlike Date in the configuration answer,
        // which is typed uint64 with size 1.
        EXPECT_EQ(properties["Status"]["size"], "8");

        auto attributes = dravo::core::xml::convert::toAttributeCollection(*object);
        const dravo::core::Attribute destination("Destination", "Destination", "string");
        const dravo::core::Attribute package("Package", "Package", "vectorOfStrings");
        const dravo::core::Attribute status("Status", "Status", "uint64");
        result.destination = attributes->getString(destination);
        result.package = attributes->getVectorOfStrings(package);
        result.status = attributes->getUInt64(status);
        // The size covers the joined text and one terminator: ZKS3_QVL050b2PB_512 alone has 19
        // characters, so its size is 20.
        EXPECT_EQ(attributes->getSize(package), attributes->getString(package).size() + 1);
        return result;
    }
};

struct Row {
    const char* firmware;
    const char* config;
    std::vector<std::string> package;
};

TEST_F(MappingExport, EveryRowOfTheUpdateTable) {
    // ZKS2, ZKS1 and ZKSX go to the target in one step. BRZKS1 needs the boot package first, and
    // ZKS0 needs the BRZKS1 image before that, after which its list equals the BRZKS1 route.
    // ConfigID picks the variant: B2UB_1024 leads to names ending in _1024.
    const std::vector<Row> rows = {
        {"ZKS2", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
        {"ZKS2", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
        {"ZKS1", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
        {"ZKS1", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
        {"BRZKS1", "B2UB_512", {kBoot, "ZKS3_QVL050b2PB_512"}},
        {"BRZKS1", "B2UB_1024", {kBoot, "ZKS3_QVL050b2PB_1024"}},
        {"ZKS0", "B2UB_512", {"BRZKS1_QVL049b2PB_512", kBoot, "ZKS3_QVL050b2PB_512"}},
        {"ZKS0", "B2UB_1024", {"BRZKS1_QVL049b2PB_1024", kBoot, "ZKS3_QVL050b2PB_1024"}},
        {"ZKSX", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
        {"ZKSX", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.firmware) + " " + row.config);
        Mapping mapping = map(saldrick(row.firmware, row.config));
        EXPECT_EQ(mapping.status, 65u);
        EXPECT_EQ(mapping.destination, "ZKS3");
        // Vector comparison includes the order, so the same names in another sequence fail.
        EXPECT_EQ(mapping.package, row.package);
    }
}

// map splits the package into a vector and so hides the separator; this test looks at the raw
// answer instead. The three names have 22, 41 and 20 characters, and with two tildes the value is
// 85 long.
TEST_F(MappingExport, PackageOfThreeNamesIsOneTildeJoinedText) {
    std::vector<uint8_t> buffer(4096, kFill);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    // ASSERT stops the test here, because size is only a usable text length after a successful
    // call.
    ASSERT_EQ(call(driveText(saldrick("ZKS0", "B2UB_1024")), buffer.data(), &size), 0u);
    const std::string text(reinterpret_cast<const char*>(buffer.data()), size - 1);
    EXPECT_NE(text.find(" value=\"BRZKS1_QVL049b2PB_1024~" + kBoot + "~ZKS3_QVL050b2PB_1024\""), std::string::npos)
        << text;
}

struct Case {
    const char* what;
    DriveAttributes drive;
    const char* destination;
    std::vector<std::string> package;
    uint64_t status;
};

TEST_F(MappingExport, GateCurrentFirmwareAndSupportCases) {
    const std::vector<std::string> none;
    const std::vector<std::string> row1 = {"ZKS3_QVL050b2PB_512"};
    // Property names and the values of Firmware and ConfigID match in any letter case, while
    // Product and OEM must match exactly, with no trimming. Error signs are judged apart from the
    // route: with a match the destination stays ZKS3 but the package is dropped, and the
    // placeholder serial gives 68 even for another product. A star counts at the start of the
    // serial, as in *0001, and not inside it, as in QV*01.
    const std::vector<Case> cases = {
        {"empty collection", {}, "", none, 64},
        {"lower-case firmware and config", saldrick("zks2", "b2ub_512"), "ZKS3", row1, 65},
        {"property names in another case",
         {{"product", "Saldrick"}, {"oem", "ZK"}, {"FIRMWARE", "ZKS2"}, {"configid", "B2UB_512"}}, "ZKS3", row1, 65},
        {"product in lower case", with(saldrick("ZKS2", "B2UB_512"), "Product", "saldrick"), "", none, 64},
        {"OEM in lower case", with(saldrick("ZKS2", "B2UB_512"), "OEM", "zk"), "", none, 64},
        {"product with a trailing blank", with(saldrick("ZKS2", "B2UB_512"), "Product", "Saldrick "), "", none, 64},
        {"no OEM", {{"Product", "Saldrick"}, {"Firmware", "ZKS2"}, {"ConfigID", "B2UB_512"}}, "", none, 64},
        {"already on the target revision", saldrick("ZKS3", "B2UB_512"), "", none, 64},
        {"foreign variant", saldrick("ZKS2", "B2UB_2048"), "", none, 64},
        {"unknown revision", saldrick("ZKS9", "B2UB_512"), "", none, 64},
        {"error text after a match", with(saldrick("ZKS2", "B2UB_512"), "ErrorString", "Read failure"), "ZKS3", none,
         68},
        {"serial placeholder on another product",
         {{"Product", "Other"}, {"OEM", "XY"}, {"SerialNumber", "*0001"}}, "", none, 68},
        {"serial with ASSERT", with(saldrick("ZKS2", "B2UB_512"), "SerialNumber", "QVASSERT01"), "ZKS3", none, 68},
        {"serial with Context", with(saldrick("ZKS2", "B2UB_512"), "SerialNumber", "ctxContext"), "ZKS3", none, 68},
        {"model with BOOT", with(saldrick("ZKS2", "B2UB_512"), "ModelNumber", "QV BOOT"), "ZKS3", none, 68},
        {"star inside the serial is harmless", with(saldrick("ZKS2", "B2UB_512"), "SerialNumber", "QV*01"), "ZKS3",
         row1, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mapping mapping = map(c.drive);
        EXPECT_EQ(mapping.status, c.status);
        EXPECT_EQ(mapping.destination, c.destination);
        EXPECT_EQ(mapping.package, c.package);
    }
}

TEST_F(MappingExport, ExactBufferSucceedsAndOneByteLessAsksForMore) {
    const std::string input = driveText(saldrick("ZKS0", "B2UB_512"));
    // The probe needs a real buffer, if only of one byte: a null one gives 36 here and leaves the
    // size unreported, unlike the image export.
    std::vector<uint8_t> probe(1, kFill);
    uint32_t need = 1;
    // The later buffers are sized from need, so going on without the reported size would make them
    // meaningless.
    ASSERT_EQ(call(input, probe.data(), &need), 37u);
    EXPECT_EQ(probe[0], kFill);

    std::vector<uint8_t> shortBuffer(need - 1, kFill);
    uint32_t size = need - 1;
    EXPECT_EQ(call(input, shortBuffer.data(), &size), 37u);
    EXPECT_EQ(size, need);
    // The answer must not be written in part: each of the need - 1 bytes still holds the fill.
    EXPECT_EQ(std::count(shortBuffer.begin(), shortBuffer.end(), kFill), static_cast<std::ptrdiff_t>(need - 1));

    std::vector<uint8_t> exact(need, kFill);
    size = need;
    EXPECT_EQ(call(input, exact.data(), &size), 0u);
    EXPECT_EQ(size, need);
    EXPECT_EQ(exact.back(), 0);
}

// Replaces the first occurrence only. A search text that is absent is recorded as a failure;
// otherwise the test case would send the good request unchanged and test something else than its
// label says.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(MappingExport, UnreadableRequestsFailWithoutWritingTheSize) {
    const std::string good = driveText(saldrick("ZKS2", "B2UB_512"));
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The root must be an Object, so well-formed text with another root is refused too. The bytes
    // C0 AF are an overlong form of a slash, which UTF-8 forbids. In the last entry the entity is
    // declared but not used, so the refusal is for the declaration itself.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        // A good request made not well formed, each in one place.
        {"mismatched closing tag", replacedOnce(good, "</Object>", "</Objekt>")},
        {"two root elements", good + "<Object category=\"attributeList\"/>"},
        {"duplicate attribute", replacedOnce(good, "<Object category=\"attributeList\"", "<Object category=\"attributeList\" category=\"x\"")},
        {"two XML declarations", declaration + good},
        {"undefined entity", replacedOnce(good, "value=\"ZKS2\"", "value=\"ZKS2&nbsp;\"")},
        {"not XML", "Product=Saldrick"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"a Property at the root", "<Property category=\"attribute\" name=\"Firmware\" type=\"string\" value=\"ZKS2\"/>"},
        {"a List at the root", "<List><Object category=\"attributeList\"></Object></List>"},
        {"a Message at the root", "<Message category=\"attributeList\"></Message>"},
        {"nested past the reader's limit", nested(300)},
        {"'<' in an attribute value", replacedOnce(good, "value=\"ZKS2\"", "value=\"ZK<S2\"")},
        {"']]>' in character data", replacedOnce(good, "</Object>", "]]></Object>")},
        {"an element name starting with a digit", replacedOnce(good, "<Property ", "<1a/><Property ")},
        {"a control byte in an attribute value", replacedOnce(good, "value=\"ZKS2\"", "value=\"ZK\x01S2\"")},
        {"bytes that are not UTF-8", replacedOnce(good, "value=\"ZKS2\"", "value=\"ZK\xC0\xAFS2\"")},
        {"an internal DTD subset declaring an unused entity",
         replacedOnce(good, "?>", "?><!DOCTYPE Object [<!ENTITY unused \"ZKS3\">]>")},
    };
    for (const auto& [what, input] : inputs) {
        SCOPED_TRACE(what);
        std::vector<uint8_t> buffer(1024, kFill);
        uint32_t size = 1024;
        EXPECT_EQ(call(input, buffer.data(), &size), 36u);
        // An unreadable request has no answer whose length could be reported, so size keeps the
        // capacity, unlike a short buffer, which gives 37 and the needed size.
        EXPECT_EQ(size, 1024u);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), 1024);
    }

    // One buffer and one size serve all the calls below; as none of them may write, the checks
    // after them cover the calls before as well.
    std::vector<uint8_t> buffer(1024, kFill);
    uint32_t size = 1024;
    // The pointer leads to a good request, but with length 0 none of it may be read.
    EXPECT_EQ(module->mapping(bytesOf(good), 0, buffer.data(), &size), 36u) << "input length 0";
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(module->mapping(nullptr, 0, buffer.data(), &size), 36u);
    EXPECT_EQ(module->mapping(bytesOf(good), static_cast<uint32_t>(good.size()), nullptr, &size), 36u);
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(module->mapping(bytesOf(good), static_cast<uint32_t>(good.size()), buffer.data(), nullptr), 36u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), 1024);
}

TEST_F(MappingExport, CommentsAndProcessingInstructionsAroundTheRootAreRead) {
    const std::string good = driveText(saldrick("ZKS2", "B2UB_512"));
    // The first ?> in the request closes its XML declaration, so the replacement puts the new text
    // between declaration and root. The third entry appends after the root, where comments and
    // processing instructions are still allowed but a second element is not.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"comment before the root", replacedOnce(good, "?>", "?><!-- drive 0 -->")},
        {"processing instruction before the root", replacedOnce(good, "?>", "?>\n<?orvik drive=\"0\"?>\n")},
        {"comment and processing instruction after the root", good + "\n<!-- end --><?orvik done?>\n"},
    };
    for (const auto& [what, input] : inputs) {
        SCOPED_TRACE(what);
        Mapping mapping = mapText(input);
        EXPECT_EQ(mapping.status, 65u);
        EXPECT_EQ(mapping.destination, "ZKS3");
        EXPECT_EQ(mapping.package, std::vector<std::string>{"ZKS3_QVL050b2PB_512"});
    }
}

TEST_F(MappingExport, TextEndsAtInputLengthOrTheFirstNul) {
    const std::string good = driveText(saldrick("ZKS2", "B2UB_512"));
    std::vector<uint8_t> buffer(4096, kFill);

    // Bytes after a NUL are not the caller's request.
    std::string withTail = good + '\0' + "<garbage";
    // The length passed by call takes in the NUL and the tail, so only stopping at the NUL keeps
    // the broken tail away from the XML reader.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(call(withTail, buffer.data(), &size), 0u);

    // A length that cuts the text short leaves unreadable XML, whatever follows in memory.
    size = static_cast<uint32_t>(buffer.size());
    // The complete text is still in memory behind the shortened length, so a reader that went on
    // to the terminator would succeed here. size was set anew because the call before replaced it
    // with the answer's length.
    EXPECT_EQ(module->mapping(bytesOf(good), static_cast<uint32_t>(good.size() - 10), buffer.data(), &size), 36u);
}

}  // namespace mapping_export_test_file
}  // namespace lodmera_test
