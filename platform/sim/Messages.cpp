// FormatMessageA over the system message table: the English (United States) texts Windows
// gives for the error codes that storage code meets, and a few German ones for a system
// installed in German, which has no English texts.
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/win/kernel.h"

namespace {

// Turns an error code into readable text for callers of the Windows message function, on a
// simulated machine that has one message language. FormatMessageA checks its arguments, has
// messagesFor pick a table for the language, looks the code up, adds the line ending, and delivers
// the text to the caller's buffer or to a new allocation. The tables are constant once built, so
// the answer depends on the arguments and the current machine's language. Refusals of bad
// arguments, missing languages, missing texts and short buffers go through fail with a zero
// result.
constexpr DWORD kEnglishUnitedStates = 0x0409, kGerman = 0x0407;

using MessageTable = std::unordered_map<DWORD, const char*>;

// The texts are stored without a line ending, because FormatMessageA appends one that depends on
// the flags. Placeholders such as %1 are part of the stored text and reach the caller as they
// stand, since nothing here fills them in.
const MessageTable& englishMessages() {
    // Built on the first call and kept until the program exits, so references and pointers to it
    // stay valid. If a code were listed twice, the map would keep one entry and drop the other
    // without an error.
    static const std::unordered_map<DWORD, const char*> table = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
        {ERROR_INVALID_DATA, "The data is invalid."},
        {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
        {ERROR_NOT_READY, "The device is not ready."},
        {ERROR_BAD_COMMAND, "The device does not recognize the command."},
        {ERROR_CRC, "Data error (cyclic redundancy check)."},
        {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
        {ERROR_SECTOR_NOT_FOUND, "The drive cannot find the sector requested."},
        {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
        {ERROR_READ_FAULT, "The system cannot read from the specified device."},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process."},
        {ERROR_HANDLE_EOF, "Reached the end of the file."},
        {ERROR_NOT_SUPPORTED, "The request is not supported."},
        {ERROR_DEV_NOT_EXIST, "The specified network resource or device is no longer available."},
        {ERROR_FILE_EXISTS, "The file exists."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
        {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
        {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
        {ERROR_NEGATIVE_SEEK,
         "An attempt was made to move the file pointer before the beginning of the file."},
        {ERROR_BUSY, "The requested resource is in use."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
        {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
        {ERROR_MORE_DATA, "More data is available."},
        {WAIT_TIMEOUT, "The wait operation timed out."},
        {ERROR_NO_MORE_ITEMS, "No more data is available."},
        {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
        {ERROR_MR_MID_NOT_FOUND,
         "The system cannot find message text for message number 0x%1 in the message file for %2."},
        {ERROR_DEVICE_HARDWARE_ERROR, "The request failed due to a fatal device hardware error."},
        {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
        {ERROR_ELEVATION_REQUIRED, "The requested operation requires elevation."},
        {ERROR_OPERATION_ABORTED,
         "The I/O operation has been aborted because of either a thread exit or an application request."},
        {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
        {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
        {ERROR_NOACCESS, "Invalid access to memory location."},
        {ERROR_INVALID_FLAGS, "Invalid flags."},
        {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no "
                             "longer valid."},
        {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
        {ERROR_CANTREAD, "The configuration registry key could not be read."},
        {ERROR_CANTWRITE, "The configuration registry key could not be written."},
        {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
        {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
        {ERROR_NOT_FOUND, "Element not found."},
        {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service."},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
        {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation."},
        {ERROR_RESOURCE_LANG_NOT_FOUND,
         "The specified resource language ID cannot be found in the image file."},
    };
    return table;
}

// A few texts, in plain ASCII so that no code page comes into it; a code without one here has
// no text at all on such a system.
const MessageTable& germanMessages() {
    static const MessageTable table = {
        {ERROR_SUCCESS, "Der Vorgang wurde erfolgreich beendet."},
        {ERROR_FILE_NOT_FOUND, "Das System kann die angegebene Datei nicht finden."},
        {ERROR_PATH_NOT_FOUND, "Das System kann den angegebenen Pfad nicht finden."},
        {ERROR_ACCESS_DENIED, "Zugriff verweigert"},
        {ERROR_INVALID_PARAMETER, "Falscher Parameter."},
    };
    return table;
}

// The table that answers a request in that language, or null. A named language is only
// itself; neutral, the user's default and the system's default search the languages the
// system has, which here is the machine's one language.
const MessageTable* messagesFor(DWORD language) {
    // Read on every call and not cached, so a different current machine is answered in its own
    // language.
    const DWORD installed = sim::current()->messageLanguage();
    // The defaults must be replaced before the comparison below, which would otherwise turn them
    // away.
    if (language == 0 || language == 0x0400 || language == 0x0800) language = installed;
    // The whole identifier is compared, not just the primary language: on a 0x0409 machine, 0x0407
    // gives null, and so does 0x0809, although that is also English.
    if (language != installed) return nullptr;
    // Every installed language other than German gets the English table, so adding a third table
    // means a new branch here as well as a new case in hasMessageTexts.
    return language == kGerman ? &germanMessages() : &englishMessages();
}

}  // namespace

// Must agree with the tables messagesFor can choose from.
bool sim::kernel::hasMessageTexts(DWORD language) { return language == kEnglishUnitedStates || language == kGerman; }

// Returns the number of characters without the terminator, or 0 on failure. The source and
// argument list parameters are unnamed and have no effect on the result.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list*) {
    using sim::kernel::fail;
    // Only the system table exists here; message-table modules and format strings are not used
    // by the toolkit.
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & FORMAT_MESSAGE_FROM_STRING) != 0)
        return fail(ERROR_INVALID_PARAMETER, DWORD{0});
    // Needed in both modes, since with FORMAT_MESSAGE_ALLOCATE_BUFFER this parameter is where the
    // new pointer gets stored.
    if (lpBuffer == nullptr) return fail(ERROR_INVALID_PARAMETER, DWORD{0});
    const MessageTable* messages = messagesFor(dwLanguageId);
    // A language the machine lacks and a code its table lacks give different errors. On a German
    // machine, asking for 0x0409 fails here, while ERROR_SHARING_VIOLATION in the default language
    // gets past this and fails at the lookup.
    if (messages == nullptr) return fail(ERROR_RESOURCE_LANG_NOT_FOUND, DWORD{0});
    auto it = messages->find(dwMessageId);
    if (it == messages->end()) return fail(ERROR_MR_MID_NOT_FOUND, DWORD{0});

    // Every system text ends with a line break, unless the caller asks for no line breaks.
    std::string text = it->second;
    // Only the full mask drops the line break; any other width value is treated like zero and no
    // wrapping is done. "Access is denied." has 17 characters, so it becomes 19 with the break, or
    // 18 with the space.
    if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != FORMAT_MESSAGE_MAX_WIDTH_MASK) text += "\r\n";
    else text += " ";

    // In this mode lpBuffer is really the address of the caller's pointer, hence the cast when the
    // result is stored.
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        DWORD size = static_cast<DWORD>(text.size() + 1);
        // Here nSize is a minimum, not a limit: a text of 19 characters needs 20 bytes, so nSize 0
        // allocates 20 and nSize 64 allocates 64.
        if (nSize > size) size = nSize;
        // LPTR gives fixed, zeroed memory, so the result can be used directly as a pointer and any
        // bytes past the text are zero. The caller owns the block and releases it with LocalFree.
        auto* out = static_cast<char*>(LocalAlloc(LPTR, size));
        // The caller's pointer is left untouched when the allocation fails.
        if (out == nullptr) return 0;
        std::memcpy(out, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = out;
    } else {
        // Room for the terminator counts too: a text of 19 characters fits nSize 20 but not 19.
        // Nothing is written when it does not fit, so the caller never gets a truncated text.
        if (nSize < text.size() + 1) return fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
        std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    }
    // At least one character was appended above, so a success is never 0 and cannot be mistaken
    // for a failure.
    return static_cast<DWORD>(text.size());
}
