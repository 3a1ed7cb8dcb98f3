#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravo::core::xml {

// Tags, XML attribute names and category values shared by every writer and reader.
inline constexpr char OBJECT[] = "Object";
inline constexpr char PROPERTY[] = "Property";
inline constexpr char LIST[] = "List";
inline constexpr char MESSAGE[] = "Message";
inline constexpr char CATEGORY[] = "category";
inline constexpr char DESCRIPTION[] = "description";
inline constexpr char DISPLAY_NAME[] = "displayName";
inline constexpr char IDENTIFIER[] = "identifier";
inline constexpr char KEY[] = "key";
inline constexpr char NAME[] = "name";
inline constexpr char SIZE[] = "size";
inline constexpr char TYPE[] = "type";
inline constexpr char VALUE[] = "value";
inline constexpr char ATTRIBUTE[] = "attribute";
inline constexpr char ATTRIBUTE_LIST[] = "attributeList";
inline constexpr char COMMAND[] = "command";
inline constexpr char COMMAND_PATH[] = "commandPath";
inline constexpr char COMMAND_PATH_LIST[] = "commandPathList";
inline constexpr char COMMAND_SET[] = "commandSet";
inline constexpr char COMMAND_SET_LIST[] = "commandSetList";
inline constexpr char DEVICE[] = "device";
inline constexpr char PARTITION[] = "partition";
inline constexpr char PARTITION_LIST[] = "partitionList";
inline constexpr char PAYLOAD[] = "payload";
inline constexpr char PROTOCOL_RESULT[] = "protocolResult";
inline constexpr char STATUS[] = "status";

class XmlElement;
using ElementList = std::vector<std::unique_ptr<XmlElement>>;

// One element of the in-memory XML tree: a tag, XML attributes in ascending key order and, in
// the derived kinds, owned children. Elements never carry character data. Trees are copied
// only through clone.
class XmlElement {
public:
    explicit XmlElement(std::string name);
    // Attribute values can hold drive data (serial numbers, PPIDs), so they are wiped before
    // the memory goes back to the allocator.
    virtual ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // Appends the element's compact XML text (one line, no whitespace).
    virtual void write(std::string& out) const = 0;
    // Clones of the matching elements: name and key/value each match when empty or equal;
    // depth bounds how far containers look (a container at depth 0 yields nothing).
    virtual ElementList find(const std::string& name, const std::string& key, const std::string& value,
                             uint8_t depth) const;
    virtual std::unique_ptr<XmlElement> clone() const = 0;
    virtual bool isEmpty() const = 0;

    std::string getName() const { return name; }
    // The value under key, inserted empty when missing; this is how attributes are set.
    std::string& attribute(const std::string& key) { return attributes[key]; }
    // The value under key, or "" without inserting.
    std::string getAttribute(const std::string& key) const;
    const std::map<std::string, std::string>& getAttributes() const { return attributes; }
    // " key=\"value\"" for every attribute, values escaped so that any text reads back as it was.
    void writeAttributes(std::string& out) const;

protected:
    bool matches(const std::string& name, const std::string& key, const std::string& value) const;
    void copyFrom(const XmlElement& other);

    std::string name;
    std::map<std::string, std::string> attributes;
};

class XmlProperty;
class XmlList;

// Children of an Object or Message, written Properties first, then Lists, then Objects.
class XmlObject : public XmlElement {
public:
    XmlObject();
    // Sets "name", "description" and "value", empty or not.
    XmlObject(const std::string& name, const std::string& description, const std::string& value);
    ~XmlObject() override;

    void write(std::string& out) const override;
    ElementList find(const std::string& name, const std::string& key, const std::string& value,
                     uint8_t depth) const override;
    std::unique_ptr<XmlElement> clone() const override;
    bool isEmpty() const override;

    // A Property with "name" and "description", and the value made printable.
    void addProperty(const std::string& name, const std::string& description, const std::string& value);

    std::vector<std::unique_ptr<XmlList>> lists;
    std::vector<std::unique_ptr<XmlProperty>> properties;
    std::vector<std::unique_ptr<XmlObject>> objects;

protected:
    void copyFrom(const XmlObject& other);
};

class XmlProperty : public XmlElement {
public:
    XmlProperty();
    ~XmlProperty() override;

    void write(std::string& out) const override;
    ElementList find(const std::string& name, const std::string& key, const std::string& value,
                     uint8_t depth) const override;
    std::unique_ptr<XmlElement> clone() const override;
    bool isEmpty() const override;
};

class XmlList : public XmlElement {
public:
    XmlList();
    ~XmlList() override;

    void write(std::string& out) const override;
    ElementList find(const std::string& name, const std::string& key, const std::string& value,
                     uint8_t depth) const override;
    std::unique_ptr<XmlElement> clone() const override;
    bool isEmpty() const override;

    std::vector<std::unique_ptr<XmlObject>> items;

protected:
    void copyFrom(const XmlList& other);
};

// A Message holds what an Object holds, finds and tests for emptiness as an Object does and
// writes its own tag, but it is no Object: readers that collect Objects leave it out.
class XmlMessage : public XmlElement {
public:
    XmlMessage();
    ~XmlMessage() override;

    void write(std::string& out) const override;
    ElementList find(const std::string& name, const std::string& key, const std::string& value,
                     uint8_t depth) const override;
    std::unique_ptr<XmlElement> clone() const override;
    bool isEmpty() const override;

    std::vector<std::unique_ptr<XmlList>> lists;
    std::vector<std::unique_ptr<XmlProperty>> properties;
    std::vector<std::unique_ptr<XmlObject>> objects;

protected:
    void copyFrom(const XmlMessage& other);
};

// A new empty Object, owned by the caller.
std::unique_ptr<XmlObject> createObject();

}  // namespace dravo::core::xml
