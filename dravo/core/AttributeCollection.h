#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravo/core/Attribute.h"

namespace dravo::core {

namespace detail {
// ASCII-only case folding for the collection's keys, whatever the locale.
struct CaseInsensitiveHash {
    std::size_t operator()(const std::string& key) const;
};
struct CaseInsensitiveEqual {
    bool operator()(const std::string& a, const std::string& b) const;
};
}  // namespace detail

// Attributes by name. Names are matched ignoring ASCII case, and a collection holds one entry
// per name in that sense: drivers and modules spell keys inconsistently, and two spellings of
// one key side by side would make every lookup depend on hash order. The key of an entry is
// always the exact name of its attribute, the spelling of the latest add.
//
// Getters and setters take a descriptor (an Attribute, usually from a factory of
// dravo::core::attributes) and use only its name to find the entry; a setter stores the bytes
// of its own width under the descriptor's name, display name, description and type.
class AttributeCollection {
public:
    using Map = std::unordered_map<std::string, Attribute, detail::CaseInsensitiveHash, detail::CaseInsensitiveEqual>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    // Stores a copy, replacing the entry of that name in any case.
    void add(const Attribute& attribute);
    // add of every entry of other.
    void add(const AttributeCollection& other);

    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;
    iterator find(const Attribute& descriptor) { return find(descriptor.getName()); }
    const_iterator find(const Attribute& descriptor) const { return find(descriptor.getName()); }

    bool contains(const std::string& name) const { return find(name) != end(); }
    bool contains(const Attribute& descriptor) const { return contains(descriptor.getName()); }
    void remove(const std::string& name);
    void remove(const Attribute& descriptor) { remove(descriptor.getName()); }

    // A copy of the entry, or of the descriptor itself when there is none.
    Attribute get(const Attribute& descriptor) const;
    // The entry's value size in bytes; 0 when absent.
    uint32_t getSize(const Attribute& descriptor) const;

    // Typed getters: absent entries and empty values give the defaults ("" / false / 0; -1 for
    // getInt32; null; empty lists).
    std::string getString(const Attribute& descriptor) const;
    bool getBoolean(const Attribute& descriptor) const;
    uint8_t getUInt8(const Attribute& descriptor) const;
    uint16_t getUInt16(const Attribute& descriptor) const;
    uint32_t getUInt32(const Attribute& descriptor) const;
    uint64_t getUInt64(const Attribute& descriptor) const;
    int32_t getInt32(const Attribute& descriptor) const;
    // The stored bytes themselves; valid while the entry is neither replaced nor removed.
    const uint8_t* getBytePointer(const Attribute& descriptor) const;
    std::vector<std::string> getVectorOfStrings(const Attribute& descriptor) const;
    std::vector<Payload> getVectorOfPayloads(const Attribute& descriptor) const;

    void setString(const Attribute& descriptor, const std::string& text);
    void setBoolean(const Attribute& descriptor, bool flag);
    void setUInt8(const Attribute& descriptor, uint8_t n);
    void setUInt16(const Attribute& descriptor, uint16_t n);
    void setUInt32(const Attribute& descriptor, uint32_t n);
    void setUInt64(const Attribute& descriptor, uint64_t n);
    void setUInt128(const Attribute& descriptor, uint128 n);

    // Entries in the hash map's order, which has no meaning.
    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

private:
    Map entries;
};

}  // namespace dravo::core
