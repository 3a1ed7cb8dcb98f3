// Modules over the dynamic loader, with Windows' error codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace modules_test_file {

// Loads are counted per module: two LoadLibraryA calls take the count to 2, the first FreeLibrary
// to 1, where exports still resolve, and the second to 0, where the handle becomes invalid.
TEST(Modules, LoadsARealLibraryAndResolvesItsExport) {
    HMODULE library = LoadLibraryA(PLATFORM_TEST_LIBRARY);
    ASSERT_NE(library, nullptr) << GetLastError();
    // GetProcAddress returns a generic function pointer, so the cast must match the export's real
    // signature: no arguments, int result.
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(library, "platformTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Loading it again gives the same module, which stays until the last FreeLibrary.
    HMODULE again = LoadLibraryA(PLATFORM_TEST_LIBRARY);
    EXPECT_EQ(again, library);
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(library, name, sizeof name);
    // The comparison covers just the part after the last slash, so "/a/b.so" counts as "b.so" and
    // the directories may be spelled differently.
    EXPECT_EQ(std::string(name, n).substr(std::string(name, n).rfind('/') + 1),
              std::string(PLATFORM_TEST_LIBRARY).substr(std::string(PLATFORM_TEST_LIBRARY).rfind('/') + 1));
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_NE(GetProcAddress(library, "platformTestAnswer"), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetProcAddress(library, "platformTestAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A handle whose last reference is gone is refused, not released a second time.
    EXPECT_FALSE(FreeLibrary(library));
}

TEST(Modules, FailuresCarryWindowsCodes) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("notes.dll"), "this is not a library");
    struct Case {
        std::string path;
        DWORD error;
    } cases[] = {
        {dir.file("missing.dll"), ERROR_MOD_NOT_FOUND},
        {dir.file("notes.dll"), ERROR_BAD_EXE_FORMAT},
        {"relative/lib.so", ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Clearing the code first shows that the error comes from this load and not from the case
        // before it.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // The dynamic loader's own reason for the non-library is kept for the log.
    auto notes = sim::loaderDiagnostics();
    bool kept = false;
    // A line counts if it names notes.dll without saying "no such file": the file exists, so the
    // reason kept must be about its content.
    for (const auto& line : notes) kept = kept || (line.find("notes.dll") != std::string::npos && line.find("no such file") == std::string::npos);
    EXPECT_TRUE(kept);

    HMODULE library = LoadLibraryA(PLATFORM_TEST_LIBRARY);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "noSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // A pointer value this small is an ordinal by Windows convention, not the address of a name,
    // so it must not be read as a string.
    EXPECT_EQ(GetProcAddress(library, reinterpret_cast<LPCSTR>(1)), nullptr);  // by ordinal
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    FreeLibrary(library);
}

TEST(Modules, BareNamesAreFoundInTheLibraryDirectoryOnly) {
    std::string full = PLATFORM_TEST_LIBRARY;
    // The slash stays with the directory: "/x/lib/a.so" splits into "/x/lib/" and "a.so".
    std::string dir = full.substr(0, full.rfind('/') + 1);
    std::string base = full.substr(full.rfind('/') + 1);
    // This must run before SetDllDirectoryA, to show that the bare name is not found by itself.
    EXPECT_EQ(LoadLibraryA(base.c_str()), nullptr);
    ASSERT_TRUE(SetDllDirectoryA(dir.c_str()));
    HMODULE library = LoadLibraryA(base.c_str());
    EXPECT_NE(library, nullptr);
    FreeLibrary(library);
    // The directory is a process-wide setting; null restores the default search for the tests that
    // follow.
    SetDllDirectoryA(nullptr);
}

TEST(Modules, ProgramFileAndTheModuleOfAnAddress) {
    char program[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(program[0], '/');
    EXPECT_EQ(std::filesystem::path(program), std::filesystem::canonical("/proc/self/exe"));
    HMODULE self = nullptr;
    // A failure code is planted so that the ERROR_SUCCESS checked below must have been set by the
    // successful calls.
    SetLastError(ERROR_GEN_FAILURE);
    // With this flag the name argument is an address inside the wanted module. The function's own
    // address must lead to the same file as the null handle does.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCSTR>(&GetModuleFileNameA), &self));
    char viaHandle[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(self, viaHandle, sizeof viaHandle), n);
    EXPECT_STREQ(viaHandle, program);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A short buffer is filled, terminated, and reported as too small.
    char small[4];
    // Three characters and the terminator fit. The return value equals the buffer size, while a
    // complete path gives a smaller number.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[3], 0);
}

TEST(SystemInfo, DirectoriesKernelVersionAndExecutionState) {
    nlohmann::json doc = testsupport::oneDiskMachine();
    doc["kernelVersion"] = "10.0.22621.2861";
    testsupport::InstalledMachine machine(doc);
    char dir[MAX_PATH];
    UINT n = GetSystemDirectoryA(dir, sizeof dir);
    ASSERT_GT(n, 0u);
    // On success the length leaves out the terminator; the size needed includes it, hence n + 1.
    // The path is read from dir again below, so this call must leave it intact.
    EXPECT_EQ(GetSystemDirectoryA(dir, 3), n + 1);  // too small: the size needed
    std::string kernel = std::string(dir, n) + "\\kernel32.dll";
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(kernel.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(kernel.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The "\\" query selects the root block. info points into block, so block must stay alive and
    // unresized while info is read.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // The four parts of 10.0.22621.2861 are packed as 16-bit halves: 10 and 0 in the MS word,
    // 22621 and 2861 in the LS word.
    EXPECT_EQ(HIWORD(info->dwProductVersionMS), 10);
    EXPECT_EQ(LOWORD(info->dwProductVersionMS), 0);
    EXPECT_EQ(HIWORD(info->dwProductVersionLS), 22621);
    EXPECT_EQ(LOWORD(info->dwProductVersionLS), 2861);
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\Windows\\system32\\other.dll", &handle), 0u);

    EXPECT_NE(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED), 0u);
    // The return value is the state that was set before this call, so it shows what the first call
    // stored.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS),
              static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED));
    EXPECT_EQ(SetThreadExecutionState(ES_AWAYMODE_REQUIRED), 0u);  // away mode needs ES_CONTINUOUS
    auto journal = machine->journal();
    // Two of the three calls are journaled; the refused one leaves no entry.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].action, "execution-state");
    // 0x80000000 (continuous), 0x40 (away mode) and 0x1 (system required) combine to 0x80000041.
    EXPECT_EQ(journal[0].detail, "0x80000041");
    EXPECT_EQ(journal[1].detail, "0x80000000");
}

}  // namespace modules_test_file
