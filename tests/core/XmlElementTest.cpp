#include "dravo/core/xml/XmlElement.h"

#include <gtest/gtest.h>

#include <string>

namespace dravo::core::xml {
namespace xml_element_test_file {

std::string textOf(const XmlElement& element) {
    std::string out;
    element.write(out);
    return out;
}

std::unique_ptr<XmlProperty> property(const std::string& name, const std::string& value = "") {
    auto p = std::make_unique<XmlProperty>();
    p->attribute(NAME) = name;
    if (!value.empty()) {
        p->attribute(VALUE) = value;
    }
    return p;
}

std::unique_ptr<XmlObject> object(const std::string& name) {
    auto o = createObject();
    o->attribute(NAME) = name;
    return o;
}

TEST(XmlWriting, EmptyElementsAndAttributeOrder) {
    XmlObject status;
    status.attribute(CATEGORY) = STATUS;
    EXPECT_EQ(textOf(status), "<Object category=\"status\"></Object>");
    EXPECT_EQ(textOf(XmlObject()), "<Object></Object>");
    EXPECT_EQ(textOf(XmlList()), "<List></List>");
    EXPECT_EQ(textOf(XmlProperty()), "<Property/>");
    EXPECT_EQ(textOf(XmlMessage()), "<Message></Message>");

    XmlProperty ordered;
    ordered.attribute(VALUE) = "v";
    ordered.attribute(NAME) = "n";
    ordered.attribute(CATEGORY) = "c";
    EXPECT_EQ(textOf(ordered), "<Property category=\"c\" name=\"n\" value=\"v\"/>");

    XmlProperty sized;
    sized.attribute(SIZE);
    EXPECT_EQ(textOf(sized), "<Property size=\"\"/>");
    EXPECT_EQ(sized.getAttribute("missing"), "");
    EXPECT_EQ(sized.getAttributes().size(), 1u);
}

TEST(XmlWriting, ChildrenGoPropertiesThenListsThenObjectsInAppendOrder) {
    XmlMessage message;
    message.objects.push_back(object("o1"));
    message.lists.push_back(std::make_unique<XmlList>());
    message.lists.back()->items.push_back(object("item"));
    message.properties.push_back(property("p1"));
    message.objects.push_back(object("o2"));
    message.properties.push_back(property("p2"));
    EXPECT_EQ(textOf(message),
              "<Message><Property name=\"p1\"/><Property name=\"p2\"/><List><Object name=\"item\"></Object></List>"
              "<Object name=\"o1\"></Object><Object name=\"o2\"></Object></Message>");

    std::string twice;
    message.write(twice);
    message.write(twice);
    EXPECT_EQ(twice, textOf(message) + textOf(message));
}

struct EscapeCase {
    std::string name;
    std::string value;
    std::string written;
};

TEST(XmlWriting, ValuesAreEscapedSoThatTheDocumentIsWellFormed) {
    const std::vector<EscapeCase> cases = {
        {"markup", "a<b & 'c'", " value=\"a&lt;b &amp; &apos;c&apos;\""},
        {"quote and greater", "\">", " value=\"&quot;&gt;\""},
        {"entity text stays literal", "&lt;", " value=\"&amp;lt;\""},
        {"white space controls", "a\tb\nc\rd", " value=\"a&#9;b&#10;c&#13;d\""},
        {"other controls", std::string("a\x01" "b\0c\x1F", 6), " value=\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\""},
        {"valid UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F", " value=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\""},
        {"stray byte", "a\xFF" "b", " value=\"a\xEF\xBF\xBD" "b\""},
        {"cut-off sequence", "\xE2\x82", " value=\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong form", "\xC0\xAF", " value=\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", " value=\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", " value=\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlProperty p;
        p.attribute(VALUE) = c.value;
        std::string out;
        p.writeAttributes(out);
        EXPECT_EQ(out, c.written);
    }
}

TEST(XmlObjectBuilding, ConstructorAndAddPropertySetTheirAttributes) {
    XmlObject described("Name", "", "Value");
    EXPECT_EQ(textOf(described), "<Object description=\"\" name=\"Name\" value=\"Value\"></Object>");

    XmlObject holder;
    holder.addProperty("Model", "Model Number", "  DRIVE\tX1\x01\xC3\xA9  ");
    ASSERT_EQ(holder.properties.size(), 1u);
    EXPECT_EQ(textOf(*holder.properties[0]), "<Property description=\"Model Number\" name=\"Model\" value=\"DRIVEX1\"/>");
}

TEST(XmlFinding, DepthBoundsContainersButNotProperties) {
    XmlObject root;
    root.properties.push_back(property("a"));
    root.properties.push_back(property("b", "x"));
    auto child = object("child");
    child->properties.push_back(property("deep"));
    root.objects.push_back(std::move(child));

    EXPECT_TRUE(root.find("", "", "", 0).empty());
    XmlProperty lone;
    lone.attribute(NAME) = "lone";
    EXPECT_EQ(lone.find(PROPERTY, NAME, "lone", 0).size(), 1u);
    EXPECT_TRUE(lone.find(OBJECT, "", "", 5).empty());

    // Empty name, key "name", empty value: elements without a name, or with an empty one.
    auto unnamed = root.find("", NAME, "", 1);
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0]->getName(), OBJECT);

    auto properties = root.find(PROPERTY, "", "", 1);
    EXPECT_EQ(properties.size(), 2u);
    auto deeper = root.find(PROPERTY, "", "", 2);
    ASSERT_EQ(deeper.size(), 3u);
    // The child Object's Properties come first: Objects are searched before Properties.
    EXPECT_EQ(deeper[0]->getAttribute(NAME), "deep");
    EXPECT_EQ(root.find("", VALUE, "x", 1).size(), 1u);
    EXPECT_TRUE(root.find("property", "", "", 3).empty());
}

TEST(XmlFinding, AMessageAndAListAreSearchedAsContainers) {
    XmlMessage message;
    message.objects.push_back(object("inside"));
    auto found = message.find(OBJECT, "", "", 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getAttribute(NAME), "inside");
    EXPECT_EQ(message.find(MESSAGE, "", "", 1).size(), 1u);

    XmlList list;
    list.items.push_back(object("item"));
    EXPECT_TRUE(list.find(OBJECT, "", "", 0).empty());
    EXPECT_TRUE(list.find(OBJECT, "", "", 1).empty());
    EXPECT_EQ(list.find(OBJECT, "", "", 2).size(), 1u);
    EXPECT_EQ(list.find(LIST, "", "", 1).size(), 1u);
}

TEST(XmlCloning, ClonesAreDeepAndIndependent) {
    XmlMessage message;
    message.attribute(NAME) = "m";
    auto list = std::make_unique<XmlList>();
    list->items.push_back(object("item"));
    message.lists.push_back(std::move(list));
    message.properties.push_back(property("p", "1"));
    message.objects.push_back(object("o"));
    const std::string before = textOf(message);

    auto copy = message.clone();
    EXPECT_EQ(textOf(*copy), before);
    auto& copied = dynamic_cast<XmlMessage&>(*copy);
    copied.attribute(NAME) = "changed";
    copied.lists[0]->items[0]->attribute(NAME) = "changed";
    copied.properties[0]->attribute(VALUE) = "2";
    copied.objects.clear();
    EXPECT_EQ(textOf(message), before);

    auto found = message.find("", NAME, "p", 1);
    ASSERT_EQ(found.size(), 1u);
    found[0]->attribute(VALUE) = "changed";
    EXPECT_EQ(textOf(message), before);
}

TEST(XmlEmptiness, AnyAttributeOrChildMakesAnElementNonEmpty) {
    EXPECT_TRUE(XmlProperty().isEmpty());
    EXPECT_TRUE(XmlObject().isEmpty());
    EXPECT_TRUE(XmlList().isEmpty());
    EXPECT_TRUE(XmlMessage().isEmpty());
    XmlProperty p;
    p.attribute(NAME);
    EXPECT_FALSE(p.isEmpty());
    XmlObject o;
    o.lists.push_back(std::make_unique<XmlList>());
    EXPECT_FALSE(o.isEmpty());
    XmlList l;
    l.items.push_back(createObject());
    EXPECT_FALSE(l.isEmpty());
    XmlMessage m;
    m.properties.push_back(std::make_unique<XmlProperty>());
    EXPECT_FALSE(m.isEmpty());
}

}  // namespace xml_element_test_file
}  // namespace dravo::core::xml
