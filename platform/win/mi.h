// Management Infrastructure client: the entry point of the client library, its handle
// objects with their function tables, the values that cross them, and the inline wrappers
// through which callers reach the tables. Only the calls the storage-provider queries make
// are typed; the other table slots keep their places as untyped pointers, so that every
// typed slot sits at the offset the library fills. MinGW-w64 ships no header of this client,
// so these are ours on both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/types.h"

// The library's text is UTF-16, in the wide character of the Windows interfaces (wchar_t on
// Windows); MI_T spells a literal of it.
using MI_Char = WCHAR;
// Outside Windows wchar_t is commonly four bytes wide. With such a type every string passed
// through the tables would be misread, so the build stops here instead.
static_assert(sizeof(MI_Char) == 2);
#ifdef _WIN32
// The ## pastes before its argument is expanded, so the argument has to be the literal itself:
// MI_T("x") gives L"x", while MI_T(NAME) would give the identifier LNAME.
#define MI_T(text) L##text
#else
#define MI_T(text) u##text
#endif
using MI_Boolean = std::uint8_t;
using MI_Uint8 = std::uint8_t;
using MI_Sint8 = std::int8_t;
using MI_Uint16 = std::uint16_t;
using MI_Sint16 = std::int16_t;
using MI_Uint32 = std::uint32_t;
using MI_Sint32 = std::int32_t;
using MI_Uint64 = std::uint64_t;
using MI_Sint64 = std::int64_t;
using MI_Real32 = float;
using MI_Real64 = double;
using MI_Char16 = std::uint16_t;

// MI_Boolean is a plain byte rather than bool, so test a value from the library against zero
// instead of comparing it with MI_TRUE.
#define MI_TRUE 1
#define MI_FALSE 0

// MI_Result.
enum MI_Result : std::int32_t {
    // The numbering has gaps (8 to 11, 14 to 26), and the library may return a code that has no
    // name here. The fixed underlying type lets the enum hold such a value, so a switch over
    // results needs a default branch.
    MI_RESULT_OK = 0,
    MI_RESULT_FAILED = 1,
    MI_RESULT_ACCESS_DENIED = 2,
    MI_RESULT_INVALID_NAMESPACE = 3,
    MI_RESULT_INVALID_PARAMETER = 4,
    MI_RESULT_INVALID_CLASS = 5,
    MI_RESULT_NOT_FOUND = 6,
    MI_RESULT_NOT_SUPPORTED = 7,
    MI_RESULT_NO_SUCH_PROPERTY = 12,
    MI_RESULT_TYPE_MISMATCH = 13,
    MI_RESULT_SERVER_LIMITS_EXCEEDED = 27,
    MI_RESULT_SERVER_IS_SHUTTING_DOWN = 28,
};

// MI_Type: the scalar types, and each with MI_ARRAY for its array form.
enum MI_Type : std::int32_t {
    MI_BOOLEAN = 0,
    MI_UINT8 = 1,
    MI_SINT8 = 2,
    MI_UINT16 = 3,
    MI_SINT16 = 4,
    MI_UINT32 = 5,
    MI_SINT32 = 6,
    MI_UINT64 = 7,
    MI_SINT64 = 8,
    MI_REAL32 = 9,
    MI_REAL64 = 10,
    MI_CHAR16 = 11,
    MI_DATETIME = 12,
    MI_STRING = 13,
    MI_REFERENCE = 14,
    MI_INSTANCE = 15,
    // From here on each value is its scalar's plus 16, in the same order.
    MI_BOOLEANA = 16,
    MI_UINT8A = 17,
    MI_SINT8A = 18,
    MI_UINT16A = 19,
    MI_SINT16A = 20,
    MI_UINT32A = 21,
    MI_SINT32A = 22,
    MI_UINT64A = 23,
    MI_SINT64A = 24,
    MI_REAL32A = 25,
    MI_REAL64A = 26,
    MI_CHAR16A = 27,
    MI_DATETIMEA = 28,
    MI_STRINGA = 29,
    MI_REFERENCEA = 30,
    MI_INSTANCEA = 31,
};
// Works as a bit as well as an offset because the scalar values stay below 16: MI_STRING |
// MI_ARRAY is 13 + 16 = 29, which is MI_STRINGA, and 29 & 16 tells an array from a scalar.
#define MI_ARRAY 16

// Element flags: a value that is present but null carries MI_FLAG_NULL.
#define MI_FLAG_NULL 0x20000000u
// The three flags are separate high bits that can occur together with others, so test them with &
// and not with ==. Borrow and adopt concern who owns the memory of a value given to an instance.
#define MI_FLAG_BORROW 0x40000000u
#define MI_FLAG_ADOPT 0x80000000u

struct MI_Timestamp {
    MI_Uint32 year, month, day, hour, minute, second, microseconds;
    // The offset from UTC in minutes. It is signed, unlike the fields before it, since local time
    // may lie behind UTC.
    MI_Sint32 utc;
};
struct MI_Interval {
    MI_Uint32 days, hours, minutes, seconds, microseconds, padding1, padding2, padding3;
};
struct MI_Datetime {
    // Tells which union member is valid: nonzero for timestamp, zero for interval. Check it before
    // reading u, because both members cover the same 32 bytes.
    MI_Uint32 isTimestamp;
    union {
        MI_Timestamp timestamp;
        MI_Interval interval;
    } u;
};
// The interval's three padding words bring it from 20 to 32 bytes, the size of the timestamp. With
// the four-byte selector in front this gives 36.
static_assert(sizeof(MI_Timestamp) == 32 && sizeof(MI_Interval) == 32 && sizeof(MI_Datetime) == 36);

struct MI_Instance;
// Stays incomplete in this header, so an instance's class declaration can be passed along as a
// pointer but not looked into.
struct MI_ClassDecl;

// Arrays: a pointer to the elements and their count.
template <class T>
struct MI_ArrayOf {
    // A bare pointer with no ownership: copying the struct, or an MI_Value holding it, copies the
    // address and not the elements, so the copy lives no longer than the original storage.
    T* data;
    MI_Uint32 size;
};
using MI_BooleanA = MI_ArrayOf<MI_Boolean>;
using MI_Uint8A = MI_ArrayOf<MI_Uint8>;
using MI_Uint16A = MI_ArrayOf<MI_Uint16>;
using MI_Uint32A = MI_ArrayOf<MI_Uint32>;
using MI_Uint64A = MI_ArrayOf<MI_Uint64>;
using MI_StringA = MI_ArrayOf<MI_Char*>;
// The count takes four bytes and four more pad the struct to the pointer's alignment. This holds
// for any element type, since only the pointer's target changes.
static_assert(sizeof(MI_Uint16A) == 16 && offsetof(MI_Uint16A, size) == 8);

// Carries no record of which member is in use. The MI_Type returned beside it decides that, and
// the null flag must be checked first, because a null element has no value to read.
union MI_Value {
    MI_Boolean boolean;
    MI_Uint8 uint8;
    MI_Sint8 sint8;
    MI_Uint16 uint16;
    MI_Sint16 sint16;
    MI_Uint32 uint32;
    MI_Sint32 sint32;
    MI_Uint64 uint64;
    MI_Sint64 sint64;
    MI_Real32 real32;
    MI_Real64 real64;
    MI_Char16 char16;
    MI_Datetime datetime;
    MI_Char* string;
    MI_Instance* instance;
    MI_Instance* reference;
    // Not every array type in MI_Type has a member here; the signed, real, char16, datetime,
    // reference and instance arrays have none. Adding one would leave the union's size alone, as
    // each array form takes 16 bytes.
    MI_BooleanA booleana;
    MI_Uint8A uint8a;
    MI_Uint16A uint16a;
    MI_Uint32A uint32a;
    MI_Uint64A uint64a;
    MI_StringA stringa;
};
// The largest member is the 36-byte datetime, rounded up to 40 by the eight-byte alignment of the
// pointers. The library writes into this union through GetElement, so a smaller one would be
// overrun.
static_assert(sizeof(MI_Value) == 40 && alignof(MI_Value) == 8);

struct MI_ApplicationFT;
struct MI_SessionFT;
struct MI_OperationFT;
struct MI_InstanceFT;

// The handle objects: two words the library keeps for itself, then the function table.
struct MI_Application {
    // Zero a handle before its first use: the wrappers recognise an unopened one by its null ft,
    // and leftover bytes there would be called as a table.
    MI_Uint64 reserved1;
    std::ptrdiff_t reserved2;
    const MI_ApplicationFT* ft;
};
struct MI_Session {
    MI_Uint64 reserved1;
    std::ptrdiff_t reserved2;
    const MI_SessionFT* ft;
};
struct MI_Operation {
    MI_Uint64 reserved1;
    std::ptrdiff_t reserved2;
    const MI_OperationFT* ft;
};
static_assert(sizeof(MI_Application) == 24 && offsetof(MI_Application, ft) == 16);
static_assert(sizeof(MI_Session) == 24 && offsetof(MI_Session, ft) == 16);
static_assert(sizeof(MI_Operation) == 24 && offsetof(MI_Operation, ft) == 16);

// An instance starts with its function table.
struct MI_Instance {
    // The library reaches the table through this first word, so no field may be put before it.
    const MI_InstanceFT* ft;
    const MI_ClassDecl* classDecl;
    const MI_Char* serverName;
    const MI_Char* nameSpace;
    std::ptrdiff_t reserved[4];
};
static_assert(sizeof(MI_Instance) == 64 && offsetof(MI_Instance, ft) == 0);

// These four types are incomplete here, so callers can pass null or a pointer obtained elsewhere,
// but cannot build such an object themselves.
struct MI_DestinationOptions;
struct MI_OperationOptions;
struct MI_SessionCallbacks;
struct MI_OperationCallbacks;

using MI_UnusedSlot = void (*)();

struct MI_ApplicationFT {
    MI_Result (*Close)(MI_Application* application);
    MI_Result (*NewSession)(MI_Application* application, const MI_Char* protocol, const MI_Char* destination,
                            MI_DestinationOptions* options, MI_SessionCallbacks* callbacks,
                            MI_Instance** extendedError, MI_Session* session);
    // NewHostedProvider, NewInstance, NewDestinationOptions, NewOperationOptions,
    // NewSubscriptionDeliveryOptions, NewSerializer, NewDeserializer, NewInstanceFromClass, NewClass.
    MI_UnusedSlot unused[9];
};
// Two typed slots and nine untyped ones make 11. Typing a further slot means taking it out of the
// array without moving its neighbours.
static_assert(sizeof(MI_ApplicationFT) == 11 * 8 && offsetof(MI_ApplicationFT, NewSession) == 8);

struct MI_SessionFT {
    MI_Result (*Close)(MI_Session* session, void* completionContext, void (*completionCallback)(void*));
    MI_UnusedSlot GetApplication;
    // GetInstance, ModifyInstance, CreateInstance, DeleteInstance, Invoke.
    MI_UnusedSlot instanceCalls[5];
    // Returns nothing: a failure to start shows up later, when the operation is read with
    // GetInstance.
    void (*EnumerateInstances)(MI_Session* session, MI_Uint32 flags, MI_OperationOptions* options,
                               const MI_Char* namespaceName, const MI_Char* className, MI_Boolean keysOnly,
                               MI_OperationCallbacks* callbacks, MI_Operation* operation);
    MI_UnusedSlot QueryInstances;
    void (*AssociatorInstances)(MI_Session* session, MI_Uint32 flags, MI_OperationOptions* options,
                                const MI_Char* namespaceName, const MI_Instance* instanceKeys,
                                const MI_Char* assocClass, const MI_Char* resultClass, const MI_Char* role,
                                const MI_Char* resultRole, MI_Boolean keysOnly, MI_OperationCallbacks* callbacks,
                                MI_Operation* operation);
    // ReferenceInstances, Subscribe, GetClass, EnumerateClasses, TestConnection.
    MI_UnusedSlot later[5];
};
// Counting from zero: Close 0, GetApplication 1, the five instance calls 2 to 6,
// EnumerateInstances 7, QueryInstances 8, AssociatorInstances 9, then five more up to 14. A slot
// lost or added would make a call land in a neighbouring function with the wrong arguments.
static_assert(offsetof(MI_SessionFT, EnumerateInstances) == 7 * 8 &&
              offsetof(MI_SessionFT, AssociatorInstances) == 9 * 8 && sizeof(MI_SessionFT) == 15 * 8);

struct MI_OperationFT {
    MI_Result (*Close)(MI_Operation* operation);
    MI_UnusedSlot Cancel;
    MI_UnusedSlot GetSession;
    // The return value is about this call, while *result is the outcome of the whole operation and
    // counts once *moreResults is false. The instance belongs to the operation and is valid until
    // the next GetInstance or the Close, so copy what must outlast that.
    MI_Result (*GetInstance)(MI_Operation* operation, const MI_Instance** instance, MI_Boolean* moreResults,
                             MI_Result* result, const MI_Char** errorMessage, const MI_Instance** completionDetails);
    // GetIndication, GetClass.
    MI_UnusedSlot later[2];
};
static_assert(offsetof(MI_OperationFT, GetInstance) == 3 * 8 && sizeof(MI_OperationFT) == 6 * 8);

struct MI_InstanceFT {
    // Clone, Destruct, Delete, IsA, GetClassName, SetNameSpace, GetNameSpace, GetElementCount,
    // AddElement, SetElement, SetElementAt.
    MI_UnusedSlot earlier[11];
    // Strings and arrays in *value point into the instance's own memory: do not free them, and do
    // not use them after the instance is gone.
    MI_Result (*GetElement)(const MI_Instance* self, const MI_Char* name, MI_Value* value, MI_Type* type,
                            MI_Uint32* flags, MI_Uint32* index);
    // GetElementAt, ClearElement, ClearElementAt, GetServerName, SetServerName, GetClass.
    MI_UnusedSlot later[6];
};
static_assert(offsetof(MI_InstanceFT, GetElement) == 11 * 8 && sizeof(MI_InstanceFT) == 18 * 8);

// The library's one exported entry point.
#define MI_APPLICATION_INITIALIZE_V1_NAME "MI_Application_InitializeV1"
using MI_Application_InitializeV1Function = MI_Result (*)(MI_Uint32 flags, const MI_Char* applicationID,
                                                          MI_Instance** extendedError, MI_Application* application);

// The wrappers: a handle without a function table answers MI_RESULT_INVALID_PARAMETER; an
// operation that could not be started comes back without one, so draining it ends at once.
inline MI_Result MI_Application_NewSession(MI_Application* application, const MI_Char* protocol,
                                           const MI_Char* destination, MI_DestinationOptions* options,
                                           MI_SessionCallbacks* callbacks, MI_Instance** extendedError,
                                           MI_Session* session) {
    // The tests run from the outside in, so that no null pointer is followed on the way to the
    // slot. The other arguments go to the library unchecked.
    if (application == nullptr || application->ft == nullptr || application->ft->NewSession == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    return application->ft->NewSession(application, protocol, destination, options, callbacks, extendedError,
                                       session);
}

inline MI_Result MI_Application_Close(MI_Application* application) {
    // Close the sessions opened from this application before it. The wrapper leaves the handle's
    // fields as the library returns them.
    if (application == nullptr || application->ft == nullptr || application->ft->Close == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    return application->ft->Close(application);
}

inline void MI_Session_EnumerateInstances(MI_Session* session, MI_Uint32 flags, MI_OperationOptions* options,
                                          const MI_Char* namespaceName, const MI_Char* className,
                                          MI_Boolean keysOnly, MI_OperationCallbacks* callbacks,
                                          MI_Operation* operation) {
    if (session != nullptr && session->ft != nullptr && session->ft->EnumerateInstances != nullptr) {
        session->ft->EnumerateInstances(session, flags, options, namespaceName, className, keysOnly, callbacks,
                                        operation);
    } else if (operation != nullptr) {
        // With no return value to report through, the failure is left in the handle: zeroing makes
        // ft null, so MI_Operation_GetInstance answers with no more results and MI_Operation_Close
        // returns an error without calling anything.
        std::memset(operation, 0, sizeof *operation);
    }
}

inline void MI_Session_AssociatorInstances(MI_Session* session, MI_Uint32 flags, MI_OperationOptions* options,
                                           const MI_Char* namespaceName, const MI_Instance* instanceKeys,
                                           const MI_Char* assocClass, const MI_Char* resultClass,
                                           const MI_Char* role, const MI_Char* resultRole, MI_Boolean keysOnly,
                                           MI_OperationCallbacks* callbacks, MI_Operation* operation) {
    // Follows the same pattern as the enumeration, here starting from the instance whose
    // associated instances are wanted.
    if (session != nullptr && session->ft != nullptr && session->ft->AssociatorInstances != nullptr) {
        session->ft->AssociatorInstances(session, flags, options, namespaceName, instanceKeys, assocClass,
                                         resultClass, role, resultRole, keysOnly, callbacks, operation);
    } else if (operation != nullptr) {
        std::memset(operation, 0, sizeof *operation);
    }
}

inline MI_Result MI_Session_Close(MI_Session* session, void* completionContext,
                                  void (*completionCallback)(void*)) {
    // On this early return completionCallback is not called, so a caller must not wait for it
    // after MI_RESULT_INVALID_PARAMETER.
    if (session == nullptr || session->ft == nullptr || session->ft->Close == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    return session->ft->Close(session, completionContext, completionCallback);
}

// Without a table nothing more is announced, so a drain loop ends.
inline MI_Result MI_Operation_GetInstance(MI_Operation* operation, const MI_Instance** instance,
                                          MI_Boolean* moreResults, MI_Result* result, const MI_Char** errorMessage,
                                          const MI_Instance** completionDetails) {
    // Also catches the handle that a failed start has zeroed. Unlike the other wrappers it fills
    // outputs as well, because loops test *moreResults and would otherwise read a stale value.
    if (operation == nullptr || operation->ft == nullptr || operation->ft->GetInstance == nullptr) {
        // Each output may be null here. errorMessage and completionDetails are left untouched on
        // this path, so initialise them before the call.
        if (instance != nullptr) *instance = nullptr;
        if (moreResults != nullptr) *moreResults = MI_FALSE;
        if (result != nullptr) *result = MI_RESULT_INVALID_PARAMETER;
        return MI_RESULT_INVALID_PARAMETER;
    }
    return operation->ft->GetInstance(operation, instance, moreResults, result, errorMessage, completionDetails);
}

inline MI_Result MI_Operation_Close(MI_Operation* operation) {
    // An operation that never started ends here, so callers can close after every start attempt
    // without checking it first.
    if (operation == nullptr || operation->ft == nullptr || operation->ft->Close == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    return operation->ft->Close(operation);
}

inline MI_Result MI_Instance_GetElement(const MI_Instance* self, const MI_Char* name, MI_Value* value,
                                        MI_Type* type, MI_Uint32* flags, MI_Uint32* index) {
    // No output is written on this path, so look at the result before using value, type or flags.
    if (self == nullptr || self->ft == nullptr || self->ft->GetElement == nullptr)
        return MI_RESULT_INVALID_PARAMETER;
    return self->ft->GetElement(self, name, value, type, flags, index);
}
