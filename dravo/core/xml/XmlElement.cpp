/*
 * Implements the element tree: writing it as XML text, searching it, copying it and wiping it on
 * destruction. Writing appends recursively to one shared string, and attribute values pass through
 * the escaping on the way. Searches and copies both rest on clone, which builds a fresh element
 * and fills it with copyFrom, so a search result is independent of the tree it came from. Objects
 * and Messages have no common base holding their children, which is why their shared work sits in
 * templates. Each parent owns its children through unique pointers.
 */
#include "dravo/core/xml/XmlElement.h"

#include "dravo/core/Strings.h"

namespace dravo::core::xml {

namespace {

// Overwrites the characters in place and leaves the length unchanged; an empty string needs no
// work.
void wipe(std::string& text) {
    // Through a volatile pointer, so the stores survive although the string dies next.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = 0;
    }
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there are no
// valid sequence (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF,
// cut-off sequences).
std::size_t utf8SequenceLength(const std::string& text, std::size_t i) {
    // Bytes are compared as unsigned. Where char is signed, a lead such as 0xC3 would be negative
    // and would pass the ASCII test below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // Bounds for the second byte. Four lead bytes narrow them: 0xE0 and 0xF0 raise the lower bound
    // to exclude overlong forms, 0xED lowers the upper one to exclude surrogates, and 0xF4 does so
    // to stop at U+10FFFF. For example ED A0 80 fails because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // Continuation bytes, the leads C0 and C1 (which could only start overlong forms) and F5
        // upwards end here.
        return 0;
    }
    // Needs i below text.size(), or the subtraction would wrap; the caller's loop ensures it. E2
    // 82 at the end of a text leaves 2 bytes where 3 are needed, so it counts as cut off.
    if (text.size() - i < length) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    // From the third byte on, the plain continuation range applies whatever the lead was.
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Escapes a value so that the written document is well formed and reads back to the same text:
// the five markup characters as entities, TAB, LF and CR as character references (a reader
// would otherwise normalise them to blanks), and every other control character or broken UTF-8
// byte, which no XML document may hold, as U+FFFD. Drive strings reach here unfiltered.
void appendEscaped(const std::string& value, std::string& out) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    // Moves one byte at a time except over a valid multi-byte sequence. A broken sequence
    // therefore costs one replacement per bad byte: ED A0 80 becomes three of them, and scanning
    // picks up again at the next good character.
    while (i < value.size()) {
        const char c = value[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (u < 0x20) {
                out += replacement;
            } else if (u < 0x80) {
                out += c;
            } else if (std::size_t length = utf8SequenceLength(value, i); length == 0) {
                out += replacement;
            } else {
                // The sequence is copied whole and the index moved past it here. The continue
                // belongs to the while loop and skips the single step at its end, which would
                // otherwise swallow one more byte.
                out.append(value, i, length);
                i += length;
                continue;
            }
            break;
        }
        ++i;
    }
}

// Objects and Messages share their children, their text and their search.
template <typename Container>
void writeContainer(const Container& element, const char* tag, std::string& out) {
    out += '<';
    out += tag;
    element.writeAttributes(out);
    out += '>';
    for (const auto& child : element.properties) {
        child->write(out);
    }
    for (const auto& child : element.lists) {
        child->write(out);
    }
    for (const auto& child : element.objects) {
        child->write(out);
    }
    out += "</";
    out += tag;
    out += '>';
}

// Moves the clones out of each child's result instead of copying them, which unique pointers would
// not allow anyway. The given depth is passed on as it is; the caller has already lowered it.
template <typename Children>
void findInChildren(const Children& children, const std::string& name, const std::string& key,
                    const std::string& value, uint8_t depth, ElementList& result) {
    for (const auto& child : children) {
        auto found = child->find(name, key, value, depth);
        for (auto& element : found) {
            result.push_back(std::move(element));
        }
    }
}

// Needs a depth of at least 1, because 0 minus 1 would wrap to 255 in the uint8_t; the callers
// return early at 0. Results come in the order Objects, Lists, Properties, which differs from the
// order of writing.
template <typename Container>
void findInContainer(const Container& element, ElementList& result, const std::string& name,
                     const std::string& key, const std::string& value, uint8_t depth) {
    findInChildren(element.objects, name, key, value, static_cast<uint8_t>(depth - 1), result);
    findInChildren(element.lists, name, key, value, static_cast<uint8_t>(depth - 1), result);
    findInChildren(element.properties, name, key, value, static_cast<uint8_t>(depth - 1), result);
}

// The two vectors must be different ones, since the target is cleared before the source is read.
// The downcast holds because clone returns an element of the child's own class.
template <typename Child>
void cloneChildren(const std::vector<std::unique_ptr<Child>>& from, std::vector<std::unique_ptr<Child>>& to) {
    to.clear();
    to.reserve(from.size());
    for (const auto& child : from) {
        to.emplace_back(static_cast<Child*>(child->clone().release()));
    }
}

template <typename Container>
void copyChildren(const Container& from, Container& to) {
    cloneChildren(from.lists, to.lists);
    cloneChildren(from.properties, to.properties);
    cloneChildren(from.objects, to.objects);
}

// Looks at whether keys exist, not at their values: an Object built with three empty strings has
// three keys and is not empty.
template <typename Container>
bool containerIsEmpty(const Container& element) {
    return element.getAttributes().empty() && element.lists.empty() && element.properties.empty() &&
           element.objects.empty();
}

}  // namespace

// ---- XmlElement

XmlElement::XmlElement(std::string name) : name(std::move(name)) {}

// The body runs while the map is still alive, after a derived class has destroyed its children,
// whose own destructors have wiped their values.
XmlElement::~XmlElement() {
    for (auto& entry : attributes) {
        wipe(entry.second);
    }
}

// Yields at most one element, this one, cloned together with all its children. The depth is
// ignored here; the container classes apply it.
ElementList XmlElement::find(const std::string& name, const std::string& key, const std::string& value,
                             uint8_t) const {
    ElementList result;
    if (matches(name, key, value)) {
        result.push_back(clone());
    }
    return result;
}

std::string XmlElement::getAttribute(const std::string& key) const {
    auto entry = attributes.find(key);
    return entry == attributes.end() ? std::string() : entry->second;
}

// Pairs come out in ascending key order, so equal attributes give equal text however they were
// set. Keys are not escaped and must be valid XML names.
void XmlElement::writeAttributes(std::string& out) const {
    for (const auto& [key, value] : attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        appendEscaped(value, out);
        out += '"';
    }
}

// The name is compared with the tag, such as "Object", and not with the "name" attribute. An empty
// key disables the value test. A missing key reads as an empty string, so searching for a key with
// an empty value also matches elements that lack it.
bool XmlElement::matches(const std::string& name, const std::string& key, const std::string& value) const {
    return (name.empty() || name == this->name) && (key.empty() || getAttribute(key) == value);
}

// The tag is not copied: each derived constructor has already set it.
void XmlElement::copyFrom(const XmlElement& other) { attributes = other.attributes; }

// ---- XmlObject

XmlObject::XmlObject() : XmlElement(OBJECT) {}

// Delegating to the default constructor sets the tag before the attributes are added.
XmlObject::XmlObject(const std::string& name, const std::string& description, const std::string& value)
    : XmlObject() {
    attribute(NAME) = name;
    attribute(DESCRIPTION) = description;
    attribute(VALUE) = value;
}

// Defined here because the header only forward-declares the Property and List classes at the point
// where Object holds unique pointers to them, and destroying those needs the complete types.
XmlObject::~XmlObject() = default;

void XmlObject::write(std::string& out) const { writeContainer(*this, OBJECT, out); }

// With depth 1 the result covers this Object and its direct Properties, because Properties
// disregard depth; nested Objects and Lists receive 0 and yield nothing.
ElementList XmlObject::find(const std::string& name, const std::string& key, const std::string& value,
                            uint8_t depth) const {
    if (depth == 0) {
        return {};
    }
    ElementList result = XmlElement::find(name, key, value, depth);
    findInContainer(*this, result, name, key, value, depth);
    return result;
}

// A deep copy: copyFrom clones the children, which clone their own in turn.
std::unique_ptr<XmlElement> XmlObject::clone() const {
    auto copy = std::make_unique<XmlObject>();
    copy->copyFrom(*this);
    return copy;
}

bool XmlObject::isEmpty() const { return containerIsEmpty(*this); }

// Only the value goes through makePrintable; name and description are stored as given. No category
// is set, so the converter does not take such a Property for an attribute.
void XmlObject::addProperty(const std::string& name, const std::string& description, const std::string& value) {
    auto property = std::make_unique<XmlProperty>();
    property->attribute(NAME) = name;
    property->attribute(DESCRIPTION) = description;
    property->attribute(VALUE) = strings::makePrintable(value);
    properties.push_back(std::move(property));
}

// Replaces both attributes and children, so anything the target held before is gone.
void XmlObject::copyFrom(const XmlObject& other) {
    XmlElement::copyFrom(other);
    copyChildren(other, *this);
}

// ---- XmlProperty

XmlProperty::XmlProperty() : XmlElement(PROPERTY) {}

XmlProperty::~XmlProperty() = default;

// A Property has no children and is written as a self-closing tag.
void XmlProperty::write(std::string& out) const {
    out += '<';
    out += PROPERTY;
    writeAttributes(out);
    out += "/>";
}

// Overrides the base without a depth test, so a Property is found even at depth 0.
ElementList XmlProperty::find(const std::string& name, const std::string& key, const std::string& value,
                              uint8_t depth) const {
    return XmlElement::find(name, key, value, depth);
}

std::unique_ptr<XmlElement> XmlProperty::clone() const {
    auto copy = std::make_unique<XmlProperty>();
    copy->copyFrom(*this);
    return copy;
}

bool XmlProperty::isEmpty() const { return attributes.empty(); }

// ---- XmlList

XmlList::XmlList() : XmlElement(LIST) {}

XmlList::~XmlList() = default;

void XmlList::write(std::string& out) const {
    out += '<';
    out += LIST;
    writeAttributes(out);
    out += '>';
    for (const auto& item : items) {
        item->write(out);
    }
    out += "</";
    out += LIST;
    out += '>';
}

// A List uses up a level of its own. For an Object holding a List of Objects, depth 3 reaches the
// items (3, 2, 1), while with depth 2 they get 0 and stay out.
ElementList XmlList::find(const std::string& name, const std::string& key, const std::string& value,
                          uint8_t depth) const {
    if (depth == 0) {
        return {};
    }
    ElementList result = XmlElement::find(name, key, value, depth);
    findInChildren(items, name, key, value, static_cast<uint8_t>(depth - 1), result);
    return result;
}

std::unique_ptr<XmlElement> XmlList::clone() const {
    auto copy = std::make_unique<XmlList>();
    copy->copyFrom(*this);
    return copy;
}

bool XmlList::isEmpty() const { return attributes.empty() && items.empty(); }

// Items are cloned in order, so the copy writes the same text as the source.
void XmlList::copyFrom(const XmlList& other) {
    XmlElement::copyFrom(other);
    cloneChildren(other.items, items);
}

// ---- XmlMessage

XmlMessage::XmlMessage() : XmlElement(MESSAGE) {}

XmlMessage::~XmlMessage() = default;

void XmlMessage::write(std::string& out) const { writeContainer(*this, MESSAGE, out); }

// The depth test has to come before findInContainer, which subtracts 1 from it.
ElementList XmlMessage::find(const std::string& name, const std::string& key, const std::string& value,
                             uint8_t depth) const {
    if (depth == 0) {
        return {};
    }
    ElementList result = XmlElement::find(name, key, value, depth);
    findInContainer(*this, result, name, key, value, depth);
    return result;
}

// Builds a Message rather than an Object, so the copy keeps its tag and its class, on which the
// downcasts of callers rely.
std::unique_ptr<XmlElement> XmlMessage::clone() const {
    auto copy = std::make_unique<XmlMessage>();
    copy->copyFrom(*this);
    return copy;
}

bool XmlMessage::isEmpty() const { return containerIsEmpty(*this); }

void XmlMessage::copyFrom(const XmlMessage& other) {
    XmlElement::copyFrom(other);
    copyChildren(other, *this);
}

std::unique_ptr<XmlObject> createObject() { return std::make_unique<XmlObject>(); }

}  // namespace dravo::core::xml
