// The registry: a tree of keys with typed values under HKEY_LOCAL_MACHINE, built from the
// machine, with every write recorded in the journal and written back to the machine file.
#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/sim/internal/JsonReader.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"

namespace sim {

// Finds one direct subkey; n is a single name, not a path. The tree keeps ownership of the
// returned pointer, and null means there is no such key.
RegKey* RegKey::child(const std::string& n) const {
    auto it = subkeys.find(n);
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing key is returned untouched, with its first spelling, so building the same path twice
// is harmless. The root's path is empty and adds no separator: from it come "SYSTEM" and then
// "SYSTEM\CurrentControlSet".
RegKey* RegKey::createChild(const std::string& n) {
    if (RegKey* existing = child(n)) return existing;
    auto key = std::make_unique<RegKey>();
    key->name = n;
    key->path = path.empty() ? n : path + "\\" + n;
    // Taken before the move below, which leaves key empty.
    RegKey* raw = key.get();
    subkeys.emplace(n, std::move(key));
    return raw;
}

// Compares names one by one, ignoring case. The pointer leads into the key's own list, which
// setValue may change or extend, so RegQueryValueExA holds the machine's lock until it has copied
// the bytes.
const RegValue* RegKey::value(const std::string& n) const {
    for (const auto& [name, v] : values)
        if (kernel::equalsIgnoreCase(name, n)) return &v;
    return nullptr;
}

// A known name keeps its place and first spelling, and only type and bytes are replaced: setting
// "friendlyname" over "FriendlyName" still leaves one value, called "FriendlyName".
void RegKey::setValue(const std::string& n, RegValue v) {
    for (auto& [name, existing] : values) {
        if (kernel::equalsIgnoreCase(name, n)) {
            existing = std::move(v);
            return;
        }
    }
    values.emplace_back(n, std::move(v));
}

namespace {

// Empty parts are dropped, so "\SYSTEM\\Enum\" gives "SYSTEM" and "Enum". A path of nothing but
// backslashes gives no parts, which registryKey takes as the root and buildRegistry refuses.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    std::stringstream s(path);
    while (std::getline(s, part, '\\'))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// REG_SZ and REG_EXPAND_SZ share one byte encoding, so only the type is replaced.
RegValue text(DWORD type, const std::string& s) {
    RegValue v = regText(s);
    v.type = type;
    return v;
}

RegValue multiText(const std::vector<std::string>& items) { return regMultiText(items); }
RegValue dword(DWORD n) { return regDword(n); }

// Null marks a code without a name; regValueToJson then writes the number itself.
const char* typeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        case REG_DWORD: return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        case REG_QWORD: return "REG_QWORD";
        default: return nullptr;
    }
}

// Two lower-case digits a byte, high half first: 0x0A becomes "0a". bytesFromHex reads this back.
std::string hexBytes(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Drops all trailing zero bytes, so texts stored with one terminator, two or none look alike here.
// regValueToJson catches that loss by reading the result back.
std::string textOf(const RegValue& v) {
    std::string s(v.data.begin(), v.data.end());
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

}  // namespace

namespace {

// The length is checked first so that each step of two has a full pair. Both characters are then
// checked by hand because stoi alone would accept "+5" or stop quietly after the 5 of "5g". An
// empty string gives a value without bytes.
std::vector<BYTE> bytesFromHex(const JsonReader& data) {
    std::string hex = data.text();
    if (hex.size() % 2 != 0) data.fail("an even number of hexadecimal digits");
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            data.fail("hexadecimal digits");
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Each code listed here needs a name in typeName, because the reader compares the given text with
// that name and a null there would be undefined behaviour. A type named only in typeName would be
// written by name and then refused on reading.
constexpr DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                            REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD};

}  // namespace

// The kind of JSON picks the registry type, and an object states it outright. Besides reading the
// machine file, this is the check regValueToJson applies to its own short forms, so a change to
// what is accepted here also changes what gets written.
RegValue regValueFromJson(const nlohmann::json& value, const std::string& key) {
    JsonReader r(value, key);
    if (value.is_string()) return text(REG_SZ, value.get<std::string>());
    if (value.is_number_integer() || value.is_number_unsigned()) return dword(static_cast<DWORD>(r.number(0xFFFFFFFFull)));
    if (value.is_array()) return multiText(r.texts());
    // Booleans, null and fractional numbers end here too, as none of the tests above matches them.
    if (!value.is_object()) r.fail("a string (REG_SZ), an integer (REG_DWORD), a list of strings (REG_MULTI_SZ) "
                                   "or {\"type\": ..., \"data\": ...}");
    JsonReader(r).allow({"type", "data", "hex"});
    // "hex" gives the value's bytes exactly, whatever its type: the form write-back uses for
    // values that the natural forms would not give back byte for byte (a text without its
    // terminator, a DWORD of 3 bytes, a type the toolkit made up).
    DWORD typeCode = 0;
    std::string type;
    // The type is either a name or a number; the number is the only way to state a type that has
    // no name.
    JsonReader typeReader = r.member("type");
    if (typeReader.value().is_string()) {
        type = typeReader.text();
        bool known = false;
        for (DWORD t : kTypes) {
            if (type == typeName(t)) {
                typeCode = t;
                known = true;
            }
        }
        if (!known)
            typeReader.fail("one of REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_QWORD, "
                            "REG_BINARY, REG_NONE, or a type number");
    } else {
        typeCode = static_cast<DWORD>(typeReader.number(0xFFFFFFFFull));
        // A number with a known name is treated like that name, so type 4 accepts the same "data"
        // as "REG_DWORD". Any other number leaves the name empty and can only be used with "hex".
        type = typeName(typeCode) != nullptr ? typeName(typeCode) : "";
    }
    // Equal answers mean both members are present or both are missing; exactly one must be given.
    if (r.has("hex") == r.has("data")) r.fail("either \"data\" or \"hex\" beside \"type\"");
    // Comes before the branches by type, so the bytes are taken as given even where they do not
    // fit the type.
    if (r.has("hex")) return RegValue{typeCode, bytesFromHex(r.member("hex"))};
    JsonReader data = r.member("data");
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") return text(typeCode, data.text());
    if (type == "REG_MULTI_SZ") return multiText(data.texts());
    if (type == "REG_DWORD") return dword(static_cast<DWORD>(data.number(0xFFFFFFFFull)));
    if (type == "REG_DWORD_BIG_ENDIAN") {
        DWORD n = static_cast<DWORD>(data.number(0xFFFFFFFFull));
        // Most significant byte first: 0x12345678 is stored as 12 34 56 78.
        return RegValue{REG_DWORD_BIG_ENDIAN, {static_cast<BYTE>(n >> 24), static_cast<BYTE>(n >> 16),
                                               static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)}};
    }
    if (type == "REG_QWORD") {
        ULONGLONG n = data.number(~0ull);
        RegValue v{REG_QWORD, std::vector<BYTE>(8)};
        // Stored in the host's byte order; naturalForm reads it with the same copy, so the two
        // must change together.
        std::memcpy(v.data.data(), &n, 8);
        return v;
    }
    if (type == "REG_BINARY" || type == "REG_NONE") return RegValue{typeCode, bytesFromHex(data)};
    // Only codes without a name get this far, since each named type has returned above. Nothing is
    // returned after this call, so the function relies on fail not coming back.
    r.member("type").fail("a type whose \"data\" form is known; give \"hex\" for type " + std::to_string(typeCode));
}

namespace {

// The readable form of a value, which may not give back the same bytes.
nlohmann::json naturalForm(const RegValue& v) {
    if (v.type == REG_SZ) return textOf(v);
    // The size test keeps the copy inside the data. A REG_DWORD of another length matches no later
    // branch either and ends as null.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD n;
        std::memcpy(&n, v.data.data(), 4);
        return n;
    }
    if (v.type == REG_MULTI_SZ) {
        nlohmann::json list = nlohmann::json::array();
        std::string item;
        // Stops one byte early because the last byte is the terminator of the whole list. For "a",
        // 0, "b", 0, 0 it visits four bytes and collects "a" and "b". Text without a closing zero
        // is never added, and the comparison in regValueToJson notices that.
        for (size_t i = 0; i + 1 < v.data.size(); ++i) {
            if (v.data[i] == 0) {
                list.push_back(item);
                item.clear();
            } else {
                item += static_cast<char>(v.data[i]);
            }
        }
        // Two zero bytes come out of the loop as one empty string, but they stand for a list
        // without items.
        if (list.size() == 1 && list[0] == "") list = nlohmann::json::array();
        return list;
    }
    if (v.type == REG_QWORD && v.data.size() == 8) {
        ULONGLONG n;
        std::memcpy(&n, v.data.data(), 8);
        return {{"type", "REG_QWORD"}, {"data", n}};
    }
    if (v.type == REG_DWORD_BIG_ENDIAN && v.data.size() == 4) {
        // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more
        // would be shifted into the sign bit.
        DWORD n = (DWORD{v.data[0]} << 24) | (DWORD{v.data[1]} << 16) | (DWORD{v.data[2]} << 8) | v.data[3];
        return {{"type", "REG_DWORD_BIG_ENDIAN"}, {"data", n}};
    }
    if (v.type == REG_EXPAND_SZ) return {{"type", "REG_EXPAND_SZ"}, {"data", textOf(v)}};
    if (v.type == REG_BINARY || v.type == REG_NONE) return {{"type", typeName(v.type)}, {"data", hexBytes(v.data)}};
    // Null tells regValueToJson that there is no readable form and the hex form must be used.
    return nullptr;
}

}  // namespace

nlohmann::json regValueToJson(const RegValue& v) {
    // The short forms where they give back the same type and bytes, so written-back files stay
    // readable; the exact bytes otherwise, so the next run reads what this one wrote.
    nlohmann::json natural = naturalForm(v);
    if (!natural.is_null()) {
        // The short form counts only if the reader turns it back into the same type and the same
        // bytes.
        RegValue back = regValueFromJson(natural, "");
        if (back.type == v.type && back.data == v.data) return natural;
    }
    // A nameless type is written as its number, which the reader takes in its numeric branch.
    nlohmann::json type = typeName(v.type) != nullptr ? nlohmann::json(typeName(v.type)) : nlohmann::json(v.type);
    return {{"type", type}, {"hex", hexBytes(v.data)}};
}

// Walks down from the root one part at a time. Without create, the first missing part gives null;
// with it, missing keys are made on the way. An empty path gives the root. No lock is taken here.
RegKey* registryKey(Machine& machine, const std::string& path, bool create) {
    RegKey* key = &machine.impl().registryRoot;
    for (const auto& part : splitPath(path)) {
        RegKey* next = create ? key->createChild(part) : key->child(part);
        if (next == nullptr) return nullptr;
        key = next;
    }
    return key;
}

namespace {

// The value names under which the registry's Enum key keeps a node's properties.
const std::pair<DWORD, const char*> kEnumValues[] = {
    {SPDRP_HARDWAREID, "HardwareID"}, {SPDRP_COMPATIBLEIDS, "CompatibleIDs"},
    {SPDRP_SERVICE, "Service"},       {SPDRP_MFG, "Mfg"},
    {SPDRP_DEVICEDESC, "DeviceDesc"}, {SPDRP_FRIENDLYNAME, "FriendlyName"},
    {SPDRP_LOCATION_INFORMATION, "LocationInformation"},
    {SPDRP_DRIVER, "Driver"},         {SPDRP_CLASSGUID, "ClassGUID"},
    {SPDRP_CLASS, "Class"},
};

}  // namespace

void buildRegistry(Machine& m, const nlohmann::json& registry) {
    // What Windows keeps about the machine's devices, generated from the device tree.
    std::map<std::string, std::vector<std::string>, CaseLess> serviceDevices;
    for (const auto& node : m.impl().nodes) {
        if (node.devInst == 1) continue;
        RegKey* key = registryKey(m, "SYSTEM\\CurrentControlSet\\Enum\\" + node.instanceId, true);
        // A property the node lacks gets no value at all, so a query reports it as not found
        // instead of returning empty data.
        for (const auto& [property, name] : kEnumValues) {
            auto it = node.properties.find(property);
            if (it != node.properties.end()) key->setValue(name, it->second);
        }
        auto service = node.properties.find(SPDRP_SERVICE);
        // textOf removes the terminator, as the service name becomes part of a key path further
        // down. The lists must be complete before that loop, which writes their sizes.
        if (service != node.properties.end()) serviceDevices[textOf(service->second)].push_back(node.instanceId);
    }
    for (const auto& c : m.controllers()) {
        RegKey* port = registryKey(m, "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(c.portNumber), true);
        port->setValue("Driver", text(REG_SZ, c.service));
        registryKey(m, "SYSTEM\\CurrentControlSet\\Services\\" + c.service + "\\Parameters", true);
    }
    for (const auto& d : m.disks()) {
        if (d.hidden) continue;
        // A disk that is not hidden must name a controller of this machine, whose port number
        // starts the path. Port 2, path 0, target 1 and unit 0 give "Scsi Port 2\Scsi Bus 0\Target
        // Id 1\Logical Unit Id 0".
        const Controller& c = *m.controller(d.controller);
        std::string lunPath = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(c.portNumber) + "\\Scsi Bus " +
                              std::to_string(d.pathId) + "\\Target Id " + std::to_string(d.targetId) +
                              "\\Logical Unit Id " + std::to_string(d.lun);
        RegKey* lun = registryKey(m, lunPath, true);
        lun->setValue("Identifier", text(REG_SZ, d.friendlyName));
        lun->setValue("Type", text(REG_SZ, "DiskPeripheral"));
    }
    for (const auto& [service, ids] : serviceDevices) {
        RegKey* e = registryKey(m, "SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Enum", true);
        // Values are named by position from zero: two devices give "0" and "1", with Count and
        // NextInstance both 2.
        for (size_t i = 0; i < ids.size(); ++i) e->setValue(std::to_string(i), text(REG_SZ, ids[i]));
        e->setValue("Count", dword(static_cast<DWORD>(ids.size())));
        e->setValue("NextInstance", dword(static_cast<DWORD>(ids.size())));
    }

    // Then the machine file's own keys, which may add to or override the generated ones.
    for (const auto& [path, values] : registry.items()) {
        std::string key = "registry." + path;
        // Such a path would resolve to the root, which holds no values, so it is refused before
        // any key is touched.
        if (splitPath(path).empty()) throw MachineError(key, "a key path below HKEY_LOCAL_MACHINE");
        JsonReader r(values, key);
        r.requireObject();
        RegKey* k = registryKey(m, path, true);
        for (const auto& [name, value] : values.items()) k->setValue(name, regValueFromJson(value, key + "." + name));
    }
}

}  // namespace sim

// ---- The calls -------------------------------------------------------------------------------

namespace {

// An open key. Sharing the machine keeps the tree alive, and with it the plain key pointer, even
// if another machine becomes current while the handle is open.
class KeyHandle : public sim::kernel::Object {
public:
    std::shared_ptr<sim::Machine> machine;
    sim::RegKey* key = nullptr;
    REGSAM access = 0;
};

bool isPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

// The key a handle names, with its access; null when the handle is not a key.
struct Resolved {
    std::shared_ptr<sim::Machine> machine;
    sim::RegKey* key = nullptr;
    REGSAM access = 0;
    LSTATUS error = ERROR_SUCCESS;
};

// On failure the key stays null, so callers test error before anything else. The returned copy of
// the machine pointer keeps the key valid for the length of the call.
Resolved resolve(HKEY handle) {
    Resolved r;
    // Must precede the isPredefined test, which also matches this root and would report it as not
    // found.
    if (handle == HKEY_LOCAL_MACHINE) {
        r.machine = sim::current();
        r.key = &r.machine->impl().registryRoot;
        r.access = KEY_READ;  // the root itself holds no values to write
        return r;
    }
    if (isPredefined(handle)) {
        r.error = ERROR_FILE_NOT_FOUND;  // only the machine's hive exists here
        return r;
    }
    auto h = sim::kernel::lookupAs<KeyHandle>(reinterpret_cast<HANDLE>(handle));
    if (!h) {
        r.error = ERROR_INVALID_HANDLE;
        return r;
    }
    r.machine = h->machine;
    r.key = h->key;
    r.access = h->access;
    return r;
}

// A handle grants what it was opened for; the toolkit runs elevated, so MAXIMUM_ALLOWED
// grants everything.
bool granted(REGSAM access, REGSAM right) { return (access & right) == right || (access & MAXIMUM_ALLOWED) != 0; }

// The new handle's access is what the caller asks for; the parent handle's access is not
// consulted. A null or empty subkey opens the parent key again under a handle of its own.
LSTATUS openKey(HKEY parent, LPCSTR subKey, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved r = resolve(parent);
    if (r.error != ERROR_SUCCESS) return r.error;
    sim::RegKey* key = r.key;
    // The full name is put together from text before the walk, so a fault can be set for a key
    // that does not exist. The subkey's parts keep the caller's spelling.
    std::string named = key->path;
    for (const auto& part : sim::splitPathForRegistry(subKey != nullptr ? subKey : ""))
        named += (named.empty() ? "" : "\\") + part;
    if (DWORD fault = r.machine->takeFault("RegOpenKey", named)) return static_cast<LSTATUS>(fault);
    std::lock_guard<std::mutex> guard(r.machine->impl().lock);
    if (subKey != nullptr) {
        for (const auto& part : sim::splitPathForRegistry(subKey)) {
            key = key->child(part);
            if (key == nullptr) return ERROR_FILE_NOT_FOUND;
        }
    }
    auto h = std::make_shared<KeyHandle>();
    h->machine = r.machine;
    h->key = key;
    h->access = access;
    *result = reinterpret_cast<HKEY>(sim::kernel::insert(h));
    return ERROR_SUCCESS;
}

}  // namespace

namespace sim {
std::vector<std::string> splitPathForRegistry(const std::string& path) { return splitPath(path); }
}  // namespace sim

LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return openKey(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return openKey(hKey, lpSubKey, samDesired, phkResult);
}

// Without a data buffer this reports type and size only. A null value name means the unnamed
// value, stored under the empty name.
LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    Resolved r = resolve(hKey);
    if (r.error != ERROR_SUCCESS) return r.error;
    if (!granted(r.access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::string valueName = lpValueName == nullptr ? "" : lpValueName;
    if (DWORD fault = r.machine->takeFault("RegQueryValueEx", r.key->path + "\\" + valueName))
        return static_cast<LSTATUS>(fault);
    std::lock_guard<std::mutex> guard(r.machine->impl().lock);
    const sim::RegValue* v = r.key->value(valueName);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    if (lpType != nullptr) *lpType = v->type;
    DWORD size = static_cast<DWORD>(v->data.size());
    if (lpData == nullptr) {
        if (lpcbData != nullptr) *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // With 8 bytes stored and room for 4, the caller gets the size 8 and the type, while the
    // buffer stays untouched, so it can retry with enough room.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    // Bytes go out exactly as stored; a text kept without a terminator arrives without one.
    std::memcpy(lpData, v->data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                             LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
    Resolved r = resolve(hKey);
    if (r.error != ERROR_SUCCESS) return r.error;
    if (!granted(r.access, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
    if (DWORD fault = r.machine->takeFault("RegEnumKeyEx", r.key->path)) return static_cast<LSTATUS>(fault);
    std::lock_guard<std::mutex> guard(r.machine->impl().lock);
    // Tested before the iterator moves, which must not pass the end. The index counts in the
    // container's order, so a key added between two calls can shift the positions.
    if (dwIndex >= r.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = r.key->subkeys.begin();
    std::advance(it, dwIndex);
    const std::string& name = it->second->name;
    // The terminator needs room as well: "Enum" takes a buffer of at least 5, though the length
    // reported back is 4.
    if (*lpcchName <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// The file is changed first, then the tree, then the journal. If writing the file fails, the
// running machine keeps its old value and no write is recorded.
LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    Resolved r = resolve(hKey);
    if (r.error != ERROR_SUCCESS) return r.error;
    if (!granted(r.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    std::string name = lpValueName == nullptr ? "" : lpValueName;
    sim::RegValue value{dwType, std::vector<BYTE>(lpData, lpData + cbData)};
    std::string path;
    {
        // Held just long enough to copy the path, and released before the fault check and the file
        // write.
        std::lock_guard<std::mutex> guard(r.machine->impl().lock);
        path = r.key->path;
    }
    // Opening HKEY_LOCAL_MACHINE without a subkey gives a handle to the root with whatever access
    // was asked for, so the access test above does not stop this case.
    if (path.empty()) return ERROR_ACCESS_DENIED;  // the hive's root holds no values
    if (DWORD fault = r.machine->takeFault("RegSetValueEx", path + "\\" + name)) return static_cast<LSTATUS>(fault);
    nlohmann::json encoded = sim::regValueToJson(value);
    try {
        r.machine->persist([&](nlohmann::json& doc) {
            // A missing section is created as null by this lookup and made an object on the next
            // line; the key's own entry below is handled the same way.
            nlohmann::json& section = doc["registry"];
            if (!section.is_object()) section = nlohmann::json::object();
            // Keep the key as the file spells it when it is already there.
            std::string spelled = path;
            for (const auto& [k, v] : section.items())
                if (sim::kernel::equalsIgnoreCase(k, path)) spelled = k;
            nlohmann::json& values = section[spelled];
            if (!values.is_object()) values = nlohmann::json::object();
            // Value names ignore case too: replace the file's spelling, or the next run would
            // read two values and keep whichever sorts last.
            std::string valueSpelled = name;
            for (const auto& [k, v] : values.items())
                if (sim::kernel::equalsIgnoreCase(k, name)) valueSpelled = k;
            // Assigned after the loop because adding a member would disturb the iteration. A file
            // that says "queuedepth" keeps that spelling when "QueueDepth" is set.
            values[valueSpelled] = encoded;
        });
    } catch (const std::exception&) {
        return ERROR_CANTWRITE;
    }
    {
        std::lock_guard<std::mutex> guard(r.machine->impl().lock);
        r.key->setValue(name, std::move(value));
    }
    r.machine->record("registry.set", "HKEY_LOCAL_MACHINE\\" + path + "\\" + name, encoded.dump());
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    // This older call has no access argument, so the handle is opened with full access.
    if (isPredefined(hKey)) return ERROR_SUCCESS;
    // The type is checked before removal, so a handle to some other kind of object is refused and
    // stays open. Closing drops only the handle; the key remains in the tree.
    if (!sim::kernel::lookupAs<KeyHandle>(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
    sim::kernel::remove(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}
