/*
 * Keeps attributes in a hash map keyed by name without regard to ASCII case, and reads and writes
 * them through descriptors. Every write ends in the single-attribute add, which replaces whatever
 * entry has that name. The typed setters first build a fresh attribute from the descriptor, so the
 * descriptor itself stays unchanged. The getters look the name up and let the stored attribute
 * decode its own bytes, whatever width the setter used.
 */
#include "dravo/core/AttributeCollection.h"

#include "dravo/core/Strings.h"

namespace dravo::core {

namespace detail {

namespace {
// Goes through unsigned char so that bytes from 0x80 up stay positive and do not spread sign bits
// over the hash; 'a' (97) becomes 'A' (65).
unsigned char foldAscii(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}
}  // namespace

std::size_t CaseInsensitiveHash::operator()(const std::string& key) const {
    // FNV-1a over the folded bytes: names that differ only in case must share a bucket.
    std::size_t hash = 14695981039346656037ULL;
    for (char c : key) {
        hash ^= foldAscii(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Any two names equal here must also get the same value from CaseInsensitiveHash, or the map could
// hold both spellings.
bool CaseInsensitiveEqual::operator()(const std::string& a, const std::string& b) const {
    return strings::equals(a, b, true);
}

}  // namespace detail

void AttributeCollection::add(const Attribute& attribute) {
    // Erase first, so that the key takes the new spelling along with the new value.
    entries.erase(attribute.getName());
    // emplace leaves an existing equal key alone, so without the erase the old value would
    // survive.
    entries.emplace(attribute.getName(), attribute);
}

void AttributeCollection::add(const AttributeCollection& other) {
    // Adding a collection to itself would erase entries while the loop walks them, and destroy the
    // very attribute being copied.
    if (&other == this) {
        return;
    }
    for (const auto& entry : other.entries) {
        add(entry.second);
    }
}

AttributeCollection::iterator AttributeCollection::find(const std::string& name) { return entries.find(name); }

AttributeCollection::const_iterator AttributeCollection::find(const std::string& name) const {
    return entries.find(name);
}

void AttributeCollection::remove(const std::string& name) { entries.erase(name); }

Attribute AttributeCollection::get(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? descriptor : entry->second;
}

uint32_t AttributeCollection::getSize(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? 0 : entry->second.getSize();
}

std::string AttributeCollection::getString(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? std::string() : entry->second.getString();
}

// Just a low byte of exactly 1 counts as true; a stored 2 gives false.
bool AttributeCollection::getBoolean(const Attribute& descriptor) const { return getUInt8(descriptor) == 1; }

uint8_t AttributeCollection::getUInt8(const Attribute& descriptor) const {
    // The cast keeps the low byte, so a stored 0x1234 reads as 0x34.
    return static_cast<uint8_t>(getUInt64(descriptor));
}

uint16_t AttributeCollection::getUInt16(const Attribute& descriptor) const {
    return static_cast<uint16_t>(getUInt64(descriptor));
}

uint32_t AttributeCollection::getUInt32(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? 0 : entry->second.getUInt32();
}

uint64_t AttributeCollection::getUInt64(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? 0 : entry->second.getUInt64();
}

int32_t AttributeCollection::getInt32(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    // Absent and empty both give -1, as does a stored 0xFFFFFFFF; a single stored byte 0xFF is
    // zero-extended and gives 255.
    if (entry == end() || entry->second.getSize() == 0) {
        return -1;
    }
    return static_cast<int32_t>(entry->second.getUInt32());
}

const uint8_t* AttributeCollection::getBytePointer(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? nullptr : entry->second.getValue().data();
}

std::vector<std::string> AttributeCollection::getVectorOfStrings(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? std::vector<std::string>() : entry->second.getVectorOfStrings();
}

std::vector<Payload> AttributeCollection::getVectorOfPayloads(const Attribute& descriptor) const {
    auto entry = find(descriptor);
    return entry == end() ? std::vector<Payload>() : entry->second.getVectorOfPayloads();
}

void AttributeCollection::setString(const Attribute& descriptor, const std::string& text) {
    add(Attribute(descriptor, text));
}

void AttributeCollection::setBoolean(const Attribute& descriptor, bool flag) { add(Attribute(descriptor, flag)); }

void AttributeCollection::setUInt8(const Attribute& descriptor, uint8_t n) {
    // Attribute has no uint8_t constructor, and passing n directly would be ambiguous between the
    // bool, uint16_t and uint32_t ones.
    Attribute attribute(descriptor);
    attribute.setUInt8(n);
    add(attribute);
}

void AttributeCollection::setUInt16(const Attribute& descriptor, uint16_t n) { add(Attribute(descriptor, n)); }

void AttributeCollection::setUInt32(const Attribute& descriptor, uint32_t n) { add(Attribute(descriptor, n)); }

void AttributeCollection::setUInt64(const Attribute& descriptor, uint64_t n) {
    // As with uint8_t, a uint64_t matches no constructor exactly, so the value goes in through the
    // setter, which keeps all 8 bytes.
    Attribute attribute(descriptor);
    attribute.setUInt64(n);
    add(attribute);
}

void AttributeCollection::setUInt128(const Attribute& descriptor, uint128 n) {
    Attribute attribute(descriptor);
    attribute.setUInt128(n);
    add(attribute);
}

}  // namespace dravo::core
