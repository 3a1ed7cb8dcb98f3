/*
 * Checks the functions that build attribute descriptors, meaning name, label, type and description
 * without a value. The tables that declare the factories are expanded a second time here into
 * rows, so the general tests cover a new table entry without being edited. Other tests pin chosen
 * labels and types by literal, compare forwarding factories with their targets, and follow a
 * descriptor through a collection and into XML.
 */
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/xml/XmlConverter.h"

namespace attribute_descriptor_test_file {

using dravo::core::Attribute;
using Factory = Attribute (*)();

// The namespace a factory lives in, its key as text, and its address, so one loop can call
// factories from different namespaces.
struct Row {
    std::string space;
    std::string factoryName;
    Factory factory;
};

// Every factory of both tables, gathered from the tables themselves.
std::vector<Row> allRows() {
    std::vector<Row> rows;
// The macro must be defined before the .def is included, since each table line expands to one
// push_back. Stringizing the key gives the expected name and the same token gives the factory's
// address; label and type are dropped.
#define DRAVO_CORE_ATTRIBUTE(key, displayName, type) rows.push_back({"core", #key, &dravo::core::attributes::key});
#include "dravo/core/attributes/CoreAttributes.def"
#undef DRAVO_CORE_ATTRIBUTE
// Has the same effect for the feature table, where the first argument picks both the row's space
// and the nested namespace.
#define DRAVO_FEATURE_ATTRIBUTE(feature, key, displayName, type, description) \
    rows.push_back({#feature, #key, &dravo::features::feature::attributes::key});
// An alias gets a row under its own feature and key; the target is ignored. The empty arguments
// stand for the label, type and description, which the row does not use.
#define DRAVO_FEATURE_ATTRIBUTE_ALIAS(feature, key, target) DRAVO_FEATURE_ATTRIBUTE(feature, key, , , )
#include "dravo/core/attributes/FeatureAttributes.def"
#undef DRAVO_FEATURE_ATTRIBUTE_ALIAS
#undef DRAVO_FEATURE_ATTRIBUTE
    return rows;
}

// Folds ASCII letters only, without the locale, in line with the collection's lookup.
std::string upper(std::string text) {
    for (auto& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Compares the four texts of two descriptors and also requires that neither carries a value.
void expectSameDescriptor(const Attribute& a, const Attribute& b) {
    EXPECT_EQ(a.getName(), b.getName());
    EXPECT_EQ(a.getDisplayName(), b.getDisplayName());
    EXPECT_EQ(a.getDescription(), b.getDescription());
    EXPECT_EQ(a.getType(), b.getType());
    EXPECT_EQ(a.getSize(), 0u);
    EXPECT_EQ(b.getSize(), 0u);
}

TEST(AttributeDescriptors, EveryFactoryGivesAnEmptyDescriptorOfItsOwnKeyAndAKnownType) {
    namespace t = dravo::core::attribute_types;
    // A type spelled differently, even by case, is not in this set and fails the count below.
    const std::set<std::string> known = {t::string(),      t::boolean(),         t::uint8(),    t::uint16(),
                                         t::sint16(),      t::uint32(),          t::sint32(),   t::ulong(),
                                         t::uint64(),      t::sint64(),          t::uint128(),  t::bytepointer(),
                                         t::list_uint64(), t::vectorOfStrings(), t::hexValue(), t::vectorOfPayloads()};
    // Keys must be unique within one space only: Temperature exists in both nvme_get_log and
    // health_metrics.
    std::map<std::string, std::set<std::string>> keysBySpace;
    std::vector<std::string> described;
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.space + "::" + row.factoryName);
        const Attribute descriptor = row.factory();
        EXPECT_EQ(descriptor.getName(), row.factoryName);
        EXPECT_FALSE(descriptor.getDisplayName().empty());
        EXPECT_EQ(known.count(descriptor.getType()), 1u);
        EXPECT_EQ(descriptor.getSize(), 0u);
        // Upper-casing first catches keys that differ just by case, which would overwrite each
        // other in a collection because its lookup ignores case.
        EXPECT_TRUE(keysBySpace[row.space].insert(upper(descriptor.getName())).second) << "key repeated";
        if (!descriptor.getDescription().empty()) {
            described.push_back(row.space + "::" + descriptor.getName() + "=" + descriptor.getDescription());
        }
    }
    // Lists each factory that has a description, in table order. Giving another descriptor a
    // description, or swapping these two, means changing this list.
    EXPECT_EQ(described,
              (std::vector<std::string>{"nvme_get_log::Temperature=Celsius", "health_metrics::Temperature=Celsius"}));
}

TEST(AttributeDescriptors, TwoCallsShareNothing) {
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.space + "::" + row.factoryName);
        Attribute first = row.factory();
        // Sets a value on one result, then calls the factory again; a factory returning shared
        // state would show that value as a non-zero size.
        first.setString("value");
        expectSameDescriptor(row.factory(), row.factory());
        EXPECT_EQ(row.factory().getSize(), 0u);
    }
}

TEST(AttributeDescriptors, ForwardingFactoriesEqualTheirTargets) {
    namespace f = dravo::features;
    expectSameDescriptor(f::nvme_get_log::attributes::UUIDIndex(), f::nvme_features::attributes::UUIDIndex());
    expectSameDescriptor(f::identify::attributes::NamespaceId(), dravo::core::attributes::NamespaceId());
    expectSameDescriptor(f::security_information::attributes::EDriveSupported(),
                         dravo::core::attributes::EDriveSupported());
    // The literals pin the text itself; the comparisons above would also pass if both sides
    // changed together.
    EXPECT_EQ(f::nvme_features::attributes::UUIDIndex().getDisplayName(), "UUID Index for NVMe command");
    EXPECT_EQ(dravo::core::attributes::EDriveSupported().getDisplayName(), "eDrive Supported");
}

TEST(AttributeDescriptors, LabelsThatBreakThePatternOfTheirNeighbours) {
    namespace c = dravo::core::attributes;
    namespace f = dravo::features;
    EXPECT_EQ(c::NVMe1Point4OrGreater().getDisplayName(), " NVMe 1.4 or greater");
    EXPECT_EQ(c::NVMe1Point3OrGreater().getDisplayName(), "NVMe 1.3 or greater");
    EXPECT_EQ(c::ProductFamily().getDisplayName(), "Marketing String");
    EXPECT_EQ(c::NamespaceId().getDisplayName(), "NamespaceId");
    // The same key has a different type in another namespace, so the descriptor used for writing
    // decides how the value is later printed.
    EXPECT_EQ(c::Capacity().getType(), "string");
    EXPECT_EQ(f::max_address::attributes::Capacity().getType(), "uint64");
    EXPECT_EQ(c::NativeMaxLBA().getDisplayName(), "Native Maximum LBA");
    EXPECT_EQ(f::nvme_features::attributes::NativeMaxLBA().getDisplayName(), "Native Max LBA");
    EXPECT_EQ(f::nvme_get_log::attributes::file().getName(), "file");
    EXPECT_EQ(f::nvme_features::attributes::DWORD0().getDisplayName(), "DWORD 0");
    EXPECT_EQ(f::nvme_get_log::attributes::MediaErrors().getType(), "hexValue");
    EXPECT_EQ(f::health_metrics::attributes::MediaErrors().getType(), "string");
    EXPECT_EQ(f::health_metrics::attributes::Temperature().getType(), "sint32");
}

TEST(AttributeDescriptors, AStoredAttributeKeepsTheLabelsOfTheDescriptorThatWroteIt) {
    namespace f = dravo::features;
    dravo::core::AttributeCollection collection;
    // Stores 310 = 0x0136 as two bytes with the labels of nvme_get_log.
    collection.setUInt16(f::nvme_get_log::attributes::Temperature(), 310);
    // A lookup goes by the name alone, so the other namespace's descriptor finds it.
    EXPECT_EQ(collection.getUInt16(f::health_metrics::attributes::Temperature()), 310);
    EXPECT_EQ(dravo::core::xml::convert::attributeToXml(collection.get(f::health_metrics::attributes::Temperature()))
                  ->getAttribute(dravo::core::xml::DESCRIPTION),
              "Celsius");
    // The health_metrics descriptor says sint32, but it served just as a key; the type of the
    // writer stays.
    EXPECT_EQ(collection.get(f::health_metrics::attributes::Temperature()).getType(), "uint16");

    collection.setString(dravo::core::attributes::SerialNumber(), "S1");
    // Without a description the XML attribute is left out, not written as an empty string.
    EXPECT_EQ(dravo::core::xml::convert::attributeToXml(collection.get(dravo::core::attributes::SerialNumber()))
                  ->getAttributes()
                  .count(dravo::core::xml::DESCRIPTION),
              0u);
}

}  // namespace attribute_descriptor_test_file
