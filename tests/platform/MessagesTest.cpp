// The system's texts for error codes, as FormatMessageA gives them.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace messages_test_file {

std::string systemText(DWORD code, DWORD language = 1033) {
    LPSTR text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, language,
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (n == 0) return "<none>";
    // The count n leaves out the terminator. The copy has to be made before LocalFree releases the
    // buffer.
    std::string s(text, n);
    LocalFree(text);
    return s;
}

TEST(FormatMessage, GivesTheEnglishSystemTextWithItsLineBreak) {
    struct Case {
        DWORD code;
        const char* text;
    } cases[] = {
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
        {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
        {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
        {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application.\r\n"},
        {ERROR_MORE_DATA, "More data is available.\r\n"},
        {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
        {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
        {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    };
    // The language is left at its default, so the texts are looked up in English. The
    // bad-executable row expects %1 to come back as it stands, not replaced.
    for (const auto& c : cases) EXPECT_EQ(systemText(c.code), c.text) << "code " << c.code;
}

TEST(FormatMessage, UnknownCodesAndOtherLanguagesFail) {
    EXPECT_EQ(systemText(0x7FFF1234), "<none>");
    // An unknown code is reported as a missing message, even though English itself is available
    // here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    char buffer[128];
    // This code has an English text, as the table above shows, so the failure comes from the
    // language: 0x0407 is German, and an explicit request does not fall back to English.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0x0407, buffer,
                             sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

// A Windows installed in German has no English texts: a request in English finds no language,
// while neutral and the defaults search the system's own language.
TEST(FormatMessage, ASystemWithoutEnglishTextsAnswersInItsOwnLanguage) {
    nlohmann::json doc = testsupport::oneDiskMachine();
    // 1031 is 0x0407, German.
    doc["messageLanguage"] = 1031;
    testsupport::InstalledMachine machine(doc);
    EXPECT_EQ(systemText(ERROR_ACCESS_DENIED), "<none>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    // Neutral (0x0000), user default (0x0400), system default (0x0800) and German by name must
    // lead to the same texts.
    for (DWORD language : {0x0000u, 0x0400u, 0x0800u, 0x0407u}) {
        EXPECT_EQ(systemText(ERROR_ACCESS_DENIED, language), "Zugriff verweigert\r\n") << language;
        EXPECT_EQ(systemText(ERROR_FILE_NOT_FOUND, language), "Das System kann die angegebene Datei nicht finden.\r\n")
            << language;
    }
    // A code the system has no text for in any language.
    EXPECT_EQ(systemText(ERROR_NOT_READY, 0), "<none>");
    // With language 0 there is no single language to blame, so the code is the missing message and
    // not the missing language.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

    doc["messageLanguage"] = 1036;
    // 1036 is French. The description is refused while the machine is being built, before a
    // message is asked for.
    EXPECT_THROW(sim::Machine::fromJson(doc), sim::MachineError);
}

TEST(FormatMessage, CallerBufferMustHoldTheTextAndTerminator) {
    char small[8];
    // Eight bytes cannot hold the 19 characters and terminator, and the call returns 0 instead of
    // a shortened text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char exact[20];  // "Access is denied.\r\n" is 19 characters
    // Twenty bytes are just enough: 19 characters plus the terminator, which the returned count
    // leaves out.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, exact, sizeof exact, nullptr),
              19u);
    EXPECT_STREQ(exact, "Access is denied.\r\n");
}

}  // namespace messages_test_file
