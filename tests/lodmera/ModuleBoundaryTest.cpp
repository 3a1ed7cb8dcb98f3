// What the module shows the program that loads it: three exports and no log records.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravo/core/xml/XmlConverter.h"
#include "tests/lodmera/ModuleLibrary.h"
#include "tests/support/LogCapture.h"

namespace lodmera_test {
namespace module_boundary_test_file {

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string output;
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) output.append(chunk.data(), n);
    return output;
}

TEST(ModuleBoundary, DynamicSymbolTableDefinesExactlyTheThreeExports) {
    // The module's private core must not be visible: a program that exports the same core
    // symbols would otherwise have its copy bound in place of the module's.
    std::istringstream lines(commandOutput(std::string("nm -D --defined-only '") + LODMERA_LIBRARY + "'"));
    std::set<std::string> defined;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) defined.insert(name);
    }
    const std::set<std::string> expected = {"GetFirmwareConfigurationAttributes", "GetTargetFirmwareBinary",
                                            "GetTargetFirmwareMappingAttributes"};
    EXPECT_EQ(defined, expected);
}

TEST(ModuleBoundary, NoModuleRecordReachesTheProgramsLog) {
    const ModuleLibrary& module = ModuleLibrary::get();
    ASSERT_TRUE(module.configuration && module.binary && module.mapping);
    const std::vector<std::string> inputs = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Object category=\"attributeList\"></Object>", "<Object",
        "not xml", "ZKS3_QVL050b2PB_512", ""};

    // The program's logging switched on with a sink attached, as with "-log".
    dravo::testsupport::LogCapture capture;
    std::vector<uint8_t> buffer(1024);
    for (const std::string& input : inputs) {
        for (ModuleFunction* function : {module.configuration, module.binary, module.mapping}) {
            uint32_t size = static_cast<uint32_t>(buffer.size());
            function(bytesOf(input), static_cast<uint32_t>(input.size()), buffer.data(), &size);
            size = 1024;
            function(bytesOf(input), static_cast<uint32_t>(input.size()), nullptr, &size);
        }
    }
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(capture.standardError(), "");

    // The same failure in the program's own copy of the core is logged: the capture works.
    EXPECT_EQ(dravo::core::xml::convert::toXml("<Object"), nullptr);
    EXPECT_NE(capture.text(), "");
}

}  // namespace module_boundary_test_file
}  // namespace lodmera_test
