// The program's library search, closed at start to the system directory: a library asked for
// by name, as a system library asks for what it loads, is no longer taken from beside the
// program; the libraries the program loads by their full path still load, with what they
// import from their own directory. The process keeps the search once closed, so this suite is
// a program of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/device/System.win.h"

namespace library_search_test_file {

// Beside the test program, as a library planted beside vantrel.exe would be.
constexpr const char* kBeside = "search_probe_neighbour.dll";

std::string programDirectory()
{
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    const std::string path(name, length);
    return path.substr(0, path.find_last_of('\\') + 1);
}

TEST(LibrarySearch, ClosedToTheSystemDirectoryAtStart)
{
    // Without the restriction the library beside the program is what a name finds.
    HMODULE open = LoadLibraryA(kBeside);
    ASSERT_NE(open, nullptr) << "the probe is not beside the program: " << programDirectory();
    FreeLibrary(open);

    ASSERT_TRUE(dravo::core::restrictLibrarySearch());
    EXPECT_EQ(LoadLibraryA(kBeside), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The system's own libraries are still found by name.
    HMODULE system = LoadLibraryA("version.dll");
    EXPECT_NE(system, nullptr);
    FreeLibrary(system);

    // Loaded by its full path, as modules and the adapter library are, a library still gets
    // the neighbour it imports.
    dravo::connections::dll::Connection connection(programDirectory() + "modules\\search_probe_importer.dll");
    ASSERT_EQ(connection.open(), dravo::core::statuses::success());
    void* function = connection.loadFunction("searchProbeImporter");
    ASSERT_NE(function, nullptr);
    int (*importer)() = nullptr;
    std::memcpy(&importer, &function, sizeof importer);
    EXPECT_EQ(importer(), 8);
    connection.close();
}

}  // namespace library_search_test_file
