#include "tests/lodmera/ModuleLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lodmera_test {

const std::vector<ExpectedImage> kExpectedImages = {
    {"ZKS3_QVL050b2PB_512", 1315840, false, "ZKS3", "B2UB_512"},
    {"ZKS3_QVL050b2PB_1024", 1315840, false, "ZKS3", "B2UB_1024"},
    {"BRZKS1_QVL049b2PB_512", 1315840, false, "BRZKS1", "B2UB_512"},
    {"BRZKS1_QVL049b2PB_1024", 1315840, false, "BRZKS1", "B2UB_1024"},
    {"2_QV_54K_2263_BootISPTotal_Package_signed", 23552, true, "54K2263", ""},
};

const ModuleLibrary& ModuleLibrary::get() {
    static const ModuleLibrary library = [] {
        ModuleLibrary loaded;
#ifdef _WIN32
        // By its full path, as the program loads it, so that no other copy along the search
        // path can stand in for it.
        const std::string path = std::filesystem::path(LODMERA_LIBRARY).make_preferred().string();
        HMODULE handle = LoadLibraryA(path.c_str());
        if (handle == nullptr) {
            ADD_FAILURE() << "LoadLibrary " << path << ": error " << GetLastError();
            return loaded;
        }
        loaded.handle = handle;
        // By ordinal: the tests call the functions that the export table numbers 1 to 3, and
        // the export test checks that their names lead to the same ones.
        const auto byOrdinal = [&](WORD ordinal) {
            return reinterpret_cast<ModuleFunction*>(
                reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(ordinal))));
        };
        loaded.configuration = byOrdinal(1);
        loaded.binary = byOrdinal(2);
        loaded.mapping = byOrdinal(3);
#else
        // RTLD_LOCAL, as the program's loader: the module must stand on its own symbols.
        void* handle = dlopen(LODMERA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << "dlopen " << LODMERA_LIBRARY << ": " << dlerror();
            return loaded;
        }
        loaded.handle = handle;
        loaded.configuration =
            reinterpret_cast<ModuleFunction*>(dlsym(handle, "GetFirmwareConfigurationAttributes"));
        loaded.binary = reinterpret_cast<ModuleFunction*>(dlsym(handle, "GetTargetFirmwareBinary"));
        loaded.mapping = reinterpret_cast<ModuleFunction*>(dlsym(handle, "GetTargetFirmwareMappingAttributes"));
#endif
        return loaded;
    }();
    return library;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace lodmera_test
