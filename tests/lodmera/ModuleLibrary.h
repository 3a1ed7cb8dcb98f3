// The built firmware module, loaded once per test process the way the program loads it: with
// dlopen on Linux, with LoadLibrary by its full path on Windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lodmera_test {

using ModuleFunction = uint32_t(const uint8_t*, uint32_t, uint8_t*, uint32_t*);

struct ModuleLibrary {
    ModuleFunction* configuration = nullptr;  // GetFirmwareConfigurationAttributes
    ModuleFunction* binary = nullptr;         // GetTargetFirmwareBinary
    ModuleFunction* mapping = nullptr;        // GetTargetFirmwareMappingAttributes
    void* handle = nullptr;                   // the loaded library: dlopen's handle, or the HMODULE

    // Fails the current test (and returns null exports) when the library does not load; an
    // export the library lacks stays null.
    static const ModuleLibrary& get();
};

// Base of the tests that call one export: stops a test before it calls a missing one.
template <ModuleFunction* ModuleLibrary::*Export>
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = &ModuleLibrary::get();
        ASSERT_NE(module->*Export, nullptr);
    }
    const ModuleLibrary* module = nullptr;
};

inline const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The bytes of a file; empty when it does not open.
std::vector<uint8_t> readFileBytes(const std::string& path);

// The catalogue as the module's users know it: name, size and header fields.
struct ExpectedImage {
    const char* name;
    uint32_t size;
    bool bootPackage;
    const char* revision;
    const char* variant;
};
extern const std::vector<ExpectedImage> kExpectedImages;

}  // namespace lodmera_test
