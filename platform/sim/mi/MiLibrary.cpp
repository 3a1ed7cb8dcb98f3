// The Management Infrastructure client library of the simulated system directory: a real
// shared library that LoadLibraryA loads for "<system directory>\mi.dll". It answers the
// storage provider's subsystems and physical disks synchronously, from the configuration the
// machine hands to SimLibraryAttach on every load (see platform/sim/StorageSpaces.cpp), and
// writes what it was asked into the machine's journal ("mi.*" entries).
//
// Like the real library it hands out instances that live only until the next call on their
// operation; it frees them then, so a caller that keeps one is caught by the sanitizers.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/SimLibraryHost.h"
#include "platform/win/mi.h"

namespace {

using JournalWriter = void (*)(const char* action, const char* target, const char* detail);

// Starts as an object, not as null, because value() throws on JSON that is not an object; the
// functions below can therefore read their defaults even before SimLibraryAttach has run.
nlohmann::json configuration = nlohmann::json::object();
JournalWriter journal = nullptr;

// Without an attached writer the entry is dropped. The pointers handed over belong to the caller's
// strings and may dangle once the statement ends, so a writer that keeps the text has to copy it.
void note(const std::string& action, const std::string& target, const std::string& detail = {}) {
    if (journal != nullptr) journal(action.c_str(), target.c_str(), detail.c_str());
}

// Initialization, newSession and startOperation put this in reserved1 and Instance carries it in
// magic. Closing zeroes the handle, so a second Close finds no magic and gets
// MI_RESULT_INVALID_PARAMETER instead of freeing twice.
constexpr MI_Uint64 kMagic = 0x4D4953494D554C41ull;  // tells our handles from foreign ones

// Written with backslashes because sameName folds slashes in the given name only; forward slashes
// here would never match.
const char16_t kNamespace[] = u"root\\microsoft\\windows\\storage";

// For journal text only: a null pointer gives an empty string, and each 16-bit unit from 128 up
// becomes one question mark, so a surrogate pair shows as two.
std::string narrow(const MI_Char* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

// Class, role and namespace names compare as the provider compares them: ignoring case, and
// with either slash in a namespace.
bool sameName(const MI_Char* given, const char16_t* expected) {
    // A missing name matches nothing, so callers may pass optional arguments straight through
    // without checking them first.
    if (given == nullptr) return false;
    for (; *given != 0 && *expected != 0; ++given, ++expected) {
        char16_t a = *given == u'/' ? u'\\' : *given, b = *expected;
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    // The loop stops at the shorter name, so both must have ended here; otherwise "MSFT_Physical"
    // would match "MSFT_PhysicalDisk".
    return *given == 0 && *expected == 0;
}

// UTF-8 (as the machine file holds it) to the library's 16-bit characters.
std::u16string widen(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
        // payload bits. For E2 82 AC, extra is 2 and the mask 0x0F, so code starts at 2, becomes
        // 0x82 and ends as 0x20AC.
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) code = c & (0x3F >> extra);
        ++i;
        // The bound on i ends a sequence that the text cuts short, so the loop never reads past
        // the last byte.
        for (size_t k = 0; k < extra && i < text.size(); ++k, ++i) code = (code << 6) | (text[i] & 0x3F);
        // Code points above 0xFFFF need a surrogate pair. For 0x1F600 the remainder is 0xF600,
        // which gives 0xD83D and then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// One property of an instance. A result other than MI_RESULT_OK makes reading it fail, while null
// makes the read succeed with MI_FLAG_NULL and a zeroed value. The member order matters, as
// makeDisk and makeSubsystem fill it by position.
struct Element {
    std::u16string name;
    MI_Type type = MI_STRING;
    bool null = false;
    std::u16string text;
    std::vector<MI_Uint16> numbers;
    MI_Result result = MI_RESULT_OK;
};

// Declared ahead because the tables need its address, while its body needs Instance, which is
// defined after them.
MI_Result getElement(const MI_Instance* self, const MI_Char* name, MI_Value* value, MI_Type* type, MI_Uint32* flags,
                     MI_Uint32* index);

MI_InstanceFT makeInstanceFT() {
    MI_InstanceFT ft{};
    ft.GetElement = &getElement;
    return ft;
}
// The two tables have the same content but must stay separate objects: associatorInstances
// compares an instance's ft with the address of this one to tell a subsystem from a disk.
const MI_InstanceFT subsystemFT = makeInstanceFT();
const MI_InstanceFT diskFT = makeInstanceFT();

// The object behind each MI_Instance pointer given to the caller. It owns the strings and arrays
// that getElement points into, so those pointers end with it.
struct Instance : MI_Instance {
    MI_Uint64 magic = kMagic;
    // Position in the configuration's "subsystems" array, which associatorInstances uses to find
    // the disks; it stays 0 and unused on a disk.
    size_t subsystem = 0;
    std::vector<Element> elements;
};

MI_Result getElement(const MI_Instance* self, const MI_Char* name, MI_Value* value, MI_Type* type, MI_Uint32* flags,
                     MI_Uint32* index) {
    if (self == nullptr || name == nullptr || value == nullptr) return MI_RESULT_INVALID_PARAMETER;
    const auto* instance = static_cast<const Instance*>(self);
    if (instance->magic != kMagic) return MI_RESULT_INVALID_PARAMETER;
    for (size_t i = 0; i < instance->elements.size(); ++i) {
        // Has to be a reference: value receives pointers into this element, and a local copy would
        // leave them dangling on return.
        const Element& e = instance->elements[i];
        if (!sameName(name, e.name.c_str())) continue;
        note("mi.element", narrow(name), std::to_string(e.result));
        // A configured failure returns before any output is written, so the caller's value, type,
        // flags and index keep what they held.
        if (e.result != MI_RESULT_OK) return e.result;
        std::memset(value, 0, sizeof *value);
        if (!e.null && e.type == MI_STRING) value->string = const_cast<MI_Char*>(e.text.c_str());
        // An empty list is not the same as null: it reports size 0 without MI_FLAG_NULL.
        if (!e.null && e.type == MI_UINT16A) {
            value->uint16a.data = const_cast<MI_Uint16*>(e.numbers.data());
            value->uint16a.size = static_cast<MI_Uint32>(e.numbers.size());
        }
        if (type != nullptr) *type = e.type;
        if (flags != nullptr) *flags = e.null ? MI_FLAG_NULL : 0;
        // The index is the position in elements, so on a disk CannotPoolReason is 0, UniqueId 1
        // and DeviceId 2.
        if (index != nullptr) *index = static_cast<MI_Uint32>(i);
        return MI_RESULT_OK;
    }
    note("mi.element", narrow(name), std::to_string(MI_RESULT_NO_SUCH_PROPERTY));
    return MI_RESULT_NO_SUCH_PROPERTY;
}

// Expects d to hold "elementResults" as an object, along with "CannotPoolReason", "UniqueId" and
// "DeviceId", where null stands for a property without a value. The const operator[] does not add
// a missing key, so the machine has to write all four.
std::unique_ptr<Instance> makeDisk(const nlohmann::json& d) {
    auto instance = std::make_unique<Instance>();
    // Setting "instanceTable" to false hands out a disk without a function table, which a caller
    // has to notice before it calls GetElement through it.
    instance->ft = d.value("instanceTable", true) ? &diskFT : nullptr;
    instance->nameSpace = kNamespace;
    const nlohmann::json& results = d["elementResults"];
    auto result = [&results](const char* name) {
        // A property without an entry here reads as 0, which is MI_RESULT_OK.
        return static_cast<MI_Result>(results.value(name, 0));
    };
    Element reasons{u"CannotPoolReason", MI_UINT16A, d["CannotPoolReason"].is_null(), {}, {}, result("CannotPoolReason")};
    if (!reasons.null)
        for (const auto& n : d["CannotPoolReason"]) reasons.numbers.push_back(n.get<MI_Uint16>());
    instance->elements.push_back(reasons);
    for (const char* name : {"UniqueId", "DeviceId"}) {
        const nlohmann::json& v = d[name];
        // The null test comes before get, since get<std::string> throws on a JSON null.
        instance->elements.push_back(
            {widen(name), MI_STRING, v.is_null(), v.is_null() ? std::u16string() : widen(v.get<std::string>()), {}, result(name)});
    }
    return instance;
}

std::unique_ptr<Instance> makeSubsystem(size_t index) {
    auto instance = std::make_unique<Instance>();
    instance->ft = &subsystemFT;
    instance->nameSpace = kNamespace;
    instance->subsystem = index;
    instance->elements.push_back({u"FriendlyName", MI_STRING, false, u"Windows Storage on Simulated Host", {}, MI_RESULT_OK});
    return instance;
}

// One result set: instances (or failures) in order, then the final call without an instance.
struct Item {
    MI_Result result = MI_RESULT_OK;
    bool instance = true;
    // Held as a copy, so a running operation does not depend on the configuration staying as it
    // was.
    nlohmann::json disk;      // a physical disk; null for a subsystem
    size_t subsystem = 0;
};

// All that lies behind one MI_Operation, owned through its reserved2 from startOperation until
// operationClose. The whole result set is fixed when the operation starts; GetInstance then only
// moves next forward and builds one instance at a time.
struct OperationState {
    std::string what;
    MI_Result refused = MI_RESULT_OK;  // the request was wrong or refused: the set ends at once with it
    std::vector<Item> items;
    MI_Result endResult = MI_RESULT_OK;
    size_t next = 0;
    bool finished = false;
    // Owns the instance last handed out. The next GetInstance or the Close frees it.
    std::unique_ptr<Instance> current;
};

struct SessionState {
    size_t openOperations = 0;
};

// Gives null for a foreign or closed operation, and also for one started without a table, whose
// magic is set but whose reserved2 is 0.
OperationState* stateOf(MI_Operation* operation) {
    if (operation == nullptr || operation->reserved1 != kMagic) return nullptr;
    return reinterpret_cast<OperationState*>(operation->reserved2);
}

// Each call reports one item, and the end takes a call of its own. With two good subsystems, the
// first two calls return an instance with moreResults true, and the third returns no instance,
// moreResults false and endResult.
MI_Result operationGetInstance(MI_Operation* operation, const MI_Instance** instance, MI_Boolean* moreResults,
                               MI_Result* result, const MI_Char** errorMessage, const MI_Instance** completionDetails) {
    OperationState* state = stateOf(operation);
    if (state == nullptr || instance == nullptr || moreResults == nullptr || result == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    state->current.reset();  // what the previous call handed out is gone now
    *instance = nullptr;
    *moreResults = MI_FALSE;
    if (errorMessage != nullptr) *errorMessage = nullptr;
    if (completionDetails != nullptr) *completionDetails = nullptr;
    // Asking again after the end is the caller's error; it fails and leaves its own journal entry,
    // so a test can see it.
    if (state->finished) {
        note("mi.getinstance", state->what, "after the end");
        *result = MI_RESULT_FAILED;
        return MI_RESULT_FAILED;
    }
    // Checked before the items, because a refused request may still have its list filled; none of
    // it is then handed out.
    if (state->refused != MI_RESULT_OK) {
        state->finished = true;
        *result = state->refused;
        if (errorMessage != nullptr) *errorMessage = u"The provider refused the request.";
        note("mi.getinstance", state->what, std::to_string(*result));
        return *result;
    }
    // An empty list comes here on the first call, so a machine without subsystems answers with
    // endResult at once.
    if (state->next == state->items.size()) {
        state->finished = true;
        *result = state->endResult;
        note("mi.getinstance", state->what, "end " + std::to_string(*result));
        return *result;
    }
    const Item& item = state->items[state->next++];
    *result = item.result;
    // A failed item ends the set, as an operation ends on its first error.
    if (item.result != MI_RESULT_OK) {
        state->finished = true;
        if (errorMessage != nullptr) *errorMessage = u"The provider failed.";
    } else {
        *moreResults = MI_TRUE;
    }
    // Independent of the result: a failed item can still carry an instance, and a successful one
    // can lack it, leaving the pointer null while moreResults is true.
    if (item.instance) {
        state->current = item.disk.is_null() ? makeSubsystem(item.subsystem) : makeDisk(item.disk);
        *instance = state->current.get();
    }
    note("mi.getinstance", state->what, std::to_string(item.result) + (item.instance ? "" : " no instance"));
    return item.result;
}

// Also frees the instance last handed out, since the state owns it.
MI_Result operationClose(MI_Operation* operation) {
    OperationState* state = stateOf(operation);
    if (state == nullptr) return MI_RESULT_INVALID_PARAMETER;
    note("mi.operation.close", state->what);
    delete state;
    std::memset(operation, 0, sizeof *operation);
    return MI_RESULT_OK;
}

// Entries not set here stay null through the empty braces, so a caller can use just these two.
MI_OperationFT makeOperationFT() {
    MI_OperationFT ft{};
    ft.Close = &operationClose;
    ft.GetInstance = &operationGetInstance;
    return ft;
}
const MI_OperationFT operationFT = makeOperationFT();

// An operation handed out without its function table has nothing behind it either: no call
// can reach it, so nothing would ever free its state.
void startOperation(MI_Operation* operation, std::unique_ptr<OperationState> state, bool table) {
    // Fills all three fields on both paths, so whatever the caller's MI_Operation held before does
    // not matter.
    operation->reserved1 = kMagic;
    operation->reserved2 = 0;
    operation->ft = nullptr;
    if (!table) {
        note("mi.operation.untabled", state->what);
        return;
    }
    // Ownership passes from the unique_ptr to the handle here; from now on only operationClose
    // deletes the state. On the path above, the unique_ptr frees it on return.
    operation->reserved2 = reinterpret_cast<std::ptrdiff_t>(state.release());
    operation->ft = &operationFT;
}

// A missing name counts as 0, MI_RESULT_OK. Besides a subsystem it also takes the configuration
// itself, and either has to be a JSON object because value throws otherwise.
MI_Result subsystemResult(const nlohmann::json& s, const char* name) {
    return static_cast<MI_Result>(s.value(name, 0));
}

// Returns nothing, so a wrong argument still starts an operation, and the caller learns of the
// refusal from its first GetInstance.
void enumerateInstances(MI_Session* session, MI_Uint32 flags, MI_OperationOptions*, const MI_Char* namespaceName,
                        const MI_Char* className, MI_Boolean, MI_OperationCallbacks* callbacks, MI_Operation* operation) {
    if (operation == nullptr) return;
    auto state = std::make_unique<OperationState>();
    state->what = "enumerate " + narrow(className);
    note("mi.enumerate", narrow(namespaceName), narrow(className));
    // The first failing test decides the answer, so the configured "enumerate" result applies only
    // to a request that is correct in full. Callbacks are refused because results are fetched
    // synchronously.
    if (session == nullptr || session->reserved1 != kMagic || flags != 0 || callbacks != nullptr)
        state->refused = MI_RESULT_INVALID_PARAMETER;
    else if (!sameName(namespaceName, kNamespace))
        state->refused = MI_RESULT_INVALID_NAMESPACE;
    else if (!sameName(className, u"MSFT_StorageSubSystem"))
        state->refused = MI_RESULT_INVALID_CLASS;
    else
        state->refused = subsystemResult(configuration, "enumerate");
    const nlohmann::json& subsystems = configuration["subsystems"];
    for (size_t i = 0; i < subsystems.size(); ++i)
        state->items.push_back({subsystemResult(subsystems[i], "result"), subsystems[i].value("instance", true), nullptr, i});
    state->endResult = subsystemResult(configuration, "endResult");
    startOperation(operation, std::move(state), configuration.value("enumerationTable", true));
}

void associatorInstances(MI_Session* session, MI_Uint32 flags, MI_OperationOptions*, const MI_Char* namespaceName,
                         const MI_Instance* instanceKeys, const MI_Char* assocClass, const MI_Char* resultClass,
                         const MI_Char* role, const MI_Char* resultRole, MI_Boolean, MI_OperationCallbacks* callbacks,
                         MI_Operation* operation) {
    if (operation == nullptr) return;
    auto state = std::make_unique<OperationState>();
    const auto* subsystem = static_cast<const Instance*>(instanceKeys);
    // The order matters: ft belongs to the plain MI_Instance, but magic exists only in our
    // Instance, so it is read only after the table has matched. A disk passed as the key fails on
    // its table.
    bool ours = subsystem != nullptr && subsystem->ft == &subsystemFT && subsystem->magic == kMagic;
    state->what = "associators of subsystem " + (ours ? std::to_string(subsystem->subsystem) : std::string("?"));
    note("mi.associators", state->what, narrow(assocClass) + " " + narrow(resultClass) + " " + narrow(role) + " " + narrow(resultRole));
    if (session == nullptr || session->reserved1 != kMagic || flags != 0 || callbacks != nullptr || !ours)
        state->refused = MI_RESULT_INVALID_PARAMETER;
    else if (!sameName(namespaceName, kNamespace))
        state->refused = MI_RESULT_INVALID_NAMESPACE;
    else if (!sameName(assocClass, u"MSFT_StorageSubsystemToPhysicalDisk") || !sameName(resultClass, u"MSFT_PhysicalDisk"))
        state->refused = MI_RESULT_INVALID_CLASS;
    else if (!sameName(role, u"StorageSubsystem") || !sameName(resultRole, u"PhysicalDisk"))
        state->refused = MI_RESULT_INVALID_PARAMETER;
    // Stays true for a foreign instance, so that its refusal can be fetched through GetInstance.
    bool table = true;
    if (ours) {
        const nlohmann::json& s = configuration["subsystems"][subsystem->subsystem];
        // A configured refusal must not hide a fault in the request itself, so it applies only
        // when the checks above passed.
        if (state->refused == MI_RESULT_OK) state->refused = subsystemResult(s, "associators");
        // The whole disk object travels in the item, and GetInstance later builds the instance
        // from it. An entry without "result" or "instance" counts as a success that carries one.
        for (const auto& d : s["disks"])
            state->items.push_back({static_cast<MI_Result>(d.value("result", 0)), d.value("instance", true), d, 0});
        state->endResult = subsystemResult(s, "endResult");
        table = s.value("associatorsTable", true);
    }
    startOperation(operation, std::move(state), table);
}

MI_Result sessionClose(MI_Session* session, void* completionContext, void (*completionCallback)(void*)) {
    if (session == nullptr || session->reserved1 != kMagic) return MI_RESULT_INVALID_PARAMETER;
    note("mi.session.close", "local");
    delete reinterpret_cast<SessionState*>(session->reserved2);
    // Zeroed before the callback runs, so the callback already finds the session closed.
    std::memset(session, 0, sizeof *session);
    if (completionCallback != nullptr) completionCallback(completionContext);
    return MI_RESULT_OK;
}

MI_SessionFT makeSessionFT() {
    MI_SessionFT ft{};
    ft.Close = &sessionClose;
    ft.EnumerateInstances = &enumerateInstances;
    ft.AssociatorInstances = &associatorInstances;
    return ft;
}
const MI_SessionFT sessionFT = makeSessionFT();

// Failures come back directly here, unlike those of the void session calls. A configured
// "newSession" failure wins over the check for a remote destination.
MI_Result newSession(MI_Application* application, const MI_Char* protocol, const MI_Char* destination,
                     MI_DestinationOptions*, MI_SessionCallbacks*, MI_Instance** extendedError, MI_Session* session) {
    if (extendedError != nullptr) *extendedError = nullptr;
    if (application == nullptr || application->reserved1 != kMagic || session == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    // Cleared before the configured result is looked at, so a failure from here on leaves a
    // session without magic, which sessionClose rejects.
    std::memset(session, 0, sizeof *session);
    auto result = static_cast<MI_Result>(configuration.value("newSession", 0));
    // Only the local machine answers here.
    if (result == MI_RESULT_OK && ((protocol != nullptr && *protocol != 0) || (destination != nullptr && *destination != 0)))
        result = MI_RESULT_NOT_SUPPORTED;
    note("mi.session.new", narrow(destination), std::to_string(result));
    if (result != MI_RESULT_OK) return result;
    session->reserved1 = kMagic;
    if (!configuration.value("sessionTable", true)) return MI_RESULT_OK;  // nothing to close it with
    session->reserved2 = reinterpret_cast<std::ptrdiff_t>(new SessionState);
    session->ft = &sessionFT;
    return MI_RESULT_OK;
}

// Frees nothing, as an application owns no state of its own; clearing the magic makes later
// newSession calls on it fail.
MI_Result applicationClose(MI_Application* application) {
    if (application == nullptr || application->reserved1 != kMagic) return MI_RESULT_INVALID_PARAMETER;
    note("mi.application.close", "");
    std::memset(application, 0, sizeof *application);
    return MI_RESULT_OK;
}

MI_ApplicationFT makeApplicationFT() {
    MI_ApplicationFT ft{};
    ft.Close = &applicationClose;
    ft.NewSession = &newSession;
    return ft;
}
const MI_ApplicationFT applicationFT = makeApplicationFT();

}  // namespace

extern "C" {

// The host table goes unused here, but the hook keeps the one signature every library is called
// through.
void SimLibraryAttach(const char* text, JournalWriter writer, const sim::SimHostTable* /*host*/) {
    journal = writer;
    // The last argument turns parse exceptions off, so bad text gives a discarded value instead of
    // an exception leaving this C entry point.
    configuration = nlohmann::json::parse(text != nullptr ? text : "{}", nullptr, false);
    // Valid JSON of another kind, such as "[1]", is replaced as well, because the value calls
    // elsewhere need an object.
    if (configuration.is_discarded() || !configuration.is_object()) configuration = nlohmann::json::object();
    // Guarantees an array to iterate, so an empty configuration enumerates as zero subsystems.
    if (!configuration.contains("subsystems")) configuration["subsystems"] = nlohmann::json::array();
}

// The variant without an entry point hides it with its version script (noentry.map).
MI_Result MI_Application_InitializeV1(MI_Uint32 flags, const MI_Char*, MI_Instance** extendedError,
                                      MI_Application* application) {
    if (extendedError != nullptr) *extendedError = nullptr;
    if (application == nullptr || flags != 0) return MI_RESULT_INVALID_PARAMETER;
    // Clears the caller's structure first, so a configured failure leaves neither magic nor table
    // in it.
    std::memset(application, 0, sizeof *application);
    auto result = static_cast<MI_Result>(configuration.value("initialize", 0));
    note("mi.initialize", "", std::to_string(result));
    if (result != MI_RESULT_OK) return result;
    application->reserved1 = kMagic;
    // With "applicationTable" false the call still succeeds but ft is null, so checking the result
    // alone is not enough for a caller.
    application->ft = configuration.value("applicationTable", true) ? &applicationFT : nullptr;
    return MI_RESULT_OK;
}

}  // extern "C"
