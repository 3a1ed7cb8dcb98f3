/*
 * Parses a machine description from JSON text and gives checked access to its values.
 * parseMachineText drives the library's event parser, whose handler builds the document through a
 * stack of open containers and throws on duplicate keys or deep nesting. JsonReader then wraps one
 * value together with its path; member() and element() step down and extend that path, and the
 * typed getters check the value's kind and range before handing it out. A mismatch ends in a
 * MachineError that names the path, so the user can find the bad spot in the file.
 */
#include "platform/sim/internal/JsonReader.h"

#include <cctype>
#include <vector>

namespace sim {

namespace {

// Builds the document as the library's own parser does, and refuses while it reads what the
// document model would hide: a key given twice (the last value would win silently) and nesting
// past the limit (the checks of the document copy it recursively). Each event costs the same
// whatever came before it, so a file of a million small objects parses in linear time.
class MachineSax {
public:
    using json = nlohmann::json;

    json& document() { return root_; }

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return put(json(json::binary_t(std::move(v)))); }

    bool start_object(std::size_t) { return open(json::object(), false); }
    bool start_array(std::size_t) { return open(json::array(), true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The key is stored in the frame before the duplicate test, so that where() can name the
    // offending key. The value that follows is filed under it by place().
    bool key(json::string_t& name) {
        Frame& f = frames_.back();
        f.key = name;
        if (f.container->contains(name)) throw MachineError(where(), "each key once in its object (this one is given twice)");
        return true;
    }

    // Throwing here stops the parse at once, which is why parseMachineText does not look at
    // sax_parse's return value.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw MachineError(std::string("not valid JSON: ") + e.what());
    }

private:
    // One container that is still open. Objects use key and arrays use index, which starts at -1
    // so that the first element becomes 0.
    struct Frame {
        json* container;
        bool array;
        std::string key;
        long long index = -1;
    };

    // The path of the element being read, as JsonReader names keys.
    std::string where() const {
        std::string path;
        for (const auto& f : frames_) {
            if (f.array) path += "[" + std::to_string(f.index) + "]";
            else if (!f.key.empty()) path += (path.empty() ? "" : ".") + f.key;
        }
        return path.empty() ? std::string("(the document)") : path;
    }

    // Stores the value in the innermost open container and returns its address there. The
    // addresses kept in frames_ stay valid because only the innermost container grows: an array
    // cannot reallocate while one of its elements is still open.
    json* place(json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& f = frames_.back();
        if (f.array) {
            ++f.index;
            f.container->push_back(std::move(value));
            return &f.container->back();
        }
        return &((*f.container)[f.key] = std::move(value));
    }

    bool put(json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(json&& empty, bool array) {
        // The container is placed before the depth test, so the array index is already up to date
        // and where() points at the container that went too deep.
        json* container = place(std::move(empty));
        if (frames_.size() >= kMaxMachineNesting)
            throw MachineError(where(), "at most " + std::to_string(kMaxMachineNesting) + " levels of nesting");
        frames_.push_back(Frame{container, array, {}, -1});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    json root_;
    std::vector<Frame> frames_;
};

}  // namespace

// The origin is put in front of the message, so the error says which text it came from as well as
// the path inside it.
nlohmann::json parseMachineText(const std::string& text, const std::string& origin) {
    MachineSax sax;
    try {
        nlohmann::json::sax_parse(text, &sax);
    } catch (const MachineError& e) {
        throw MachineError(origin + ": " + e.what());
    }
    return std::move(sax.document());
}

// Throws in every case, so callers may treat the value as valid after their check. Long values are
// cut to 57 characters plus "...", 60 in all, to keep the message readable; null is shown as
// "nothing".
void JsonReader::fail(const std::string& expected) const {
    std::string found = value_.is_null() ? std::string("nothing") : value_.dump();
    if (found.size() > 60) found = found.substr(0, 57) + "...";
    throw MachineError(key_, expected + " (found " + found + ")");
}

JsonReader& JsonReader::requireObject() {
    if (!value_.is_object()) fail("an object");
    return *this;
}

JsonReader& JsonReader::allow(std::initializer_list<const char*> names) {
    return allow(std::vector<std::string>(names.begin(), names.end()));
}

// Catches misspelt keys: the first name outside the list is refused, and the message gives the
// accepted ones. It also requires an object.
JsonReader& JsonReader::allow(const std::vector<std::string>& names) {
    requireObject();
    for (const auto& [name, v] : value_.items()) {
        bool known = false;
        for (const auto& n : names) known = known || name == n;
        if (!known) {
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
            throw MachineError(keyOf(name), "no such key; known keys here are " + list);
        }
    }
    return *this;
}

// A key that is present with the value null counts as present, so the "Or" getters then report a
// wrong type instead of using their fallback.
bool JsonReader::has(const char* name) const { return value_.is_object() && value_.contains(name); }

JsonReader JsonReader::member(const char* name) const {
    static const nlohmann::json missing;
    std::string key = keyOf(name);
    // A missing key is reported through a reader over a null value, so that fail() writes "found
    // nothing" under the full path of the absent key.
    if (!has(name)) JsonReader(missing, key).fail("a value (the key is required)");
    return JsonReader(value_.at(name), key);
}

// An index past the end raises the library's own exception, not a MachineError, so take the bound
// from arraySize() first, as texts() does.
JsonReader JsonReader::element(size_t index) const {
    return JsonReader(value_.at(index), key_ + "[" + std::to_string(index) + "]");
}

size_t JsonReader::arraySize() const {
    if (!value_.is_array()) fail("an array");
    return value_.size();
}

std::string JsonReader::text() const {
    if (!value_.is_string()) fail("a string");
    return value_.get<std::string>();
}

std::string JsonReader::textOr(const char* name, const std::string& fallback) const {
    return has(name) ? member(name).text() : fallback;
}

ULONGLONG JsonReader::number(ULONGLONG max) const { return number(0, max); }

// Accepts JSON integers and also strings in decimal or with a 0x prefix, so "0x1F" reads as 31.
// Fractions, signs in strings and empty strings are refused. Both limits are inclusive.
ULONGLONG JsonReader::number(ULONGLONG min, ULONGLONG max) const {
    ULONGLONG n = 0;
    std::string expected = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (value_.is_number_unsigned()) {
        n = value_.get<ULONGLONG>();
    } else if (value_.is_number_integer()) {
        if (value_.get<long long>() < 0) fail(expected);
        n = static_cast<ULONGLONG>(value_.get<long long>());
    } else if (value_.is_string()) {
        std::string s = value_.get<std::string>();
        // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused
        // at the x.
        bool hexadecimal = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        size_t first = hexadecimal ? 2 : 0;
        unsigned base = hexadecimal ? 16 : 10;
        if (s.size() <= first) fail(expected);
        for (size_t i = first; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (hexadecimal ? !std::isxdigit(c) : !std::isdigit(c)) fail(expected);
            unsigned digit = std::isdigit(c) ? c - '0' : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
            // Tests before multiplying, since the product could wrap. With n at
            // 1844674407370955161, a next digit of 5 just fits into 64 bits, while for 6 the limit
            // is 1844674407370955160 and the text is refused.
            if (n > (~0ull - digit) / base) fail(expected);  // past 64 bits
            n = n * base + digit;
        }
    } else {
        fail(expected);
    }
    if (n < min || n > max) fail(expected);
    return n;
}

long long JsonReader::signedNumber(long long min, long long max) const {
    std::string expected = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value_.is_number_integer()) fail(expected);
    // Large unsigned values must be caught before the conversion: 18446744073709551615 read as a
    // long long would be -1 and could pass the range test below.
    if (value_.is_number_unsigned() && value_.get<ULONGLONG>() > static_cast<ULONGLONG>(max)) fail(expected);
    const long long n = value_.get<long long>();
    if (n < min || n > max) fail(expected);
    return n;
}

ULONGLONG JsonReader::numberOr(const char* name, ULONGLONG fallback, ULONGLONG max) const {
    return has(name) ? member(name).number(max) : fallback;
}

bool JsonReader::flag() const {
    if (!value_.is_boolean()) fail("true or false");
    return value_.get<bool>();
}

bool JsonReader::flagOr(const char* name, bool fallback) const {
    return has(name) ? member(name).flag() : fallback;
}

// The text must have exactly the given number of digits, without a 0x prefix, and comes back in
// upper case: "0a1f" with 4 digits gives "0A1F". The fallback is returned as it stands, unchecked.
std::string JsonReader::hexOr(const char* name, size_t digits, const std::string& fallback) const {
    if (!has(name)) return fallback;
    JsonReader r = member(name);
    std::string expected = std::to_string(digits) + " hexadecimal digits as a string";
    if (!r.value().is_string()) r.fail(expected);
    std::string s = r.value().get<std::string>();
    if (s.size() != digits) r.fail(expected);
    for (char& c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) r.fail(expected);
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::vector<std::string> JsonReader::texts() const {
    std::vector<std::string> out;
    size_t n = arraySize();
    for (size_t i = 0; i < n; ++i) out.push_back(element(i).text());
    return out;
}

}  // namespace sim
