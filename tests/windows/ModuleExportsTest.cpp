// lodmera.dll as Windows sees it: an export table of exactly the three functions, each found
// by its name and by its ordinal, loaded from the full path it was asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "tests/lodmera/ModuleLibrary.h"

namespace lodmera_test {
namespace module_exports_test_file {

// Compares three views of one loaded DLL: the function pointers ModuleLibrary holds, what
// GetProcAddress returns, and the export table parsed from the mapped image. The expected name and
// ordinal pairs are stated once, in kExports, and serve both the lookup test and the table test.
// The fixture borrows the handle from ModuleLibrary::get() before each test and does not free it.
// The last test checks which file that handle was loaded from.
struct Export {
    WORD ordinal;
    const char* name;
    // A pointer to member lets the table exist without a loaded library; the test applies it to
    // the instance with module->*entry.function.
    ModuleFunction* ModuleLibrary::*function;
};
const Export kExports[] = {
    {1, "GetFirmwareConfigurationAttributes", &ModuleLibrary::configuration},
    {2, "GetTargetFirmwareBinary", &ModuleLibrary::binary},
    {3, "GetTargetFirmwareMappingAttributes", &ModuleLibrary::mapping},
};

class ModuleExports : public ::testing::Test {
protected:
    void SetUp() override {
        module = &ModuleLibrary::get();
        handle = static_cast<HMODULE>(module->handle);
        // A fatal failure here keeps the test body from running, so no header is read through a
        // null base.
        ASSERT_NE(handle, nullptr);
    }
    void* byName(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(handle, name)); }
    void* byOrdinal(WORD ordinal) const {
        return reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(ordinal)));
    }
    const ModuleLibrary* module = nullptr;
    HMODULE handle = nullptr;
};

TEST_F(ModuleExports, EachNameAndItsOrdinalGiveTheSameFunction) {
    for (const Export& entry : kExports) {
        SCOPED_TRACE(entry.name);
        void* named = byName(entry.name);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(byOrdinal(entry.ordinal), named);
        EXPECT_EQ(reinterpret_cast<void*>(module->*entry.function), named);
    }
    // Export names are matched exactly, and no ordinal lies outside 1 to 3.
    EXPECT_EQ(byName("getfirmwareconfigurationattributes"), nullptr);
    EXPECT_EQ(byOrdinal(4), nullptr);
}

TEST_F(ModuleExports, TheExportTableHoldsExactlyTheThreeFunctions) {
    // The table read from the loaded image, as the Windows loader reads it.
    const auto* base = reinterpret_cast<const BYTE*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    ASSERT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    // Export addresses are offsets from the image base, so adding them to base works on the mapped
    // module, not on the raw file bytes.
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);

    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "lodmera.dll");
    EXPECT_EQ(exports->Base, 1u);
    // Counts address slots, so an extra export without a name, which the name table cannot show,
    // fails here.
    EXPECT_EQ(exports->NumberOfFunctions, 3u);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    std::map<std::string, DWORD> table;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table[reinterpret_cast<const char*>(base + names[i])] = exports->Base + nameOrdinals[i];
    std::map<std::string, DWORD> expected;
    for (const Export& entry : kExports) expected[entry.name] = entry.ordinal;
    EXPECT_EQ(table, expected);
}

TEST_F(ModuleExports, TheModuleIsTheFileUnderItsFullPath) {
    wchar_t file[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(handle, file, MAX_PATH);
    ASSERT_GT(length, 0u);
    // A truncated path returns the full buffer size, so a length equal to MAX_PATH means the name
    // was cut.
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    const std::wstring wanted = std::filesystem::path(LODMERA_LIBRARY).make_preferred().wstring();
    EXPECT_EQ(CompareStringOrdinal(file, -1, wanted.c_str(), -1, TRUE), CSTR_EQUAL)
        << std::filesystem::path(file).string() << " is not " << LODMERA_LIBRARY;
}

}  // namespace module_exports_test_file
}  // namespace lodmera_test
