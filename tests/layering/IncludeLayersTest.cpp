// No source of the toolkit includes from a layer above its own, and the check that says so
// catches what it must.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/layering/IncludeLayers.h"
#include "tests/support/TempDir.h"

namespace include_layers_test_file {

using include_layers::checkSource;
using include_layers::checkTree;
using include_layers::layerName;
using include_layers::layerOf;

std::vector<std::string> texts(const std::vector<include_layers::Violation>& violations)
{
    std::vector<std::string> out;
    for (const auto& v : violations) out.push_back(v.text);
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

TEST(IncludeLayers, TheToolkitIncludesNothingFromALayerAbove)
{
    const auto found = texts(checkTree(VANTREL_SOURCE_DIR));
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(IncludeLayers, LayerOfAPath)
{
    struct Case {
        const char* path;
        std::optional<std::string> layer;
    };
    const Case cases[] = {
        {"dravo/core/Status.h", "core"},
        {"dravo/core/xml/XmlElement.h", "core"},
        {"dravo/core/device/Device.h", "core/device"},
        // a directory whose name only starts like a layer's is not that layer
        {"dravo/core/devices/Device.h", "core"},
        {"dravo/commands_extra/Command.h", std::nullopt},
        {"dravo/command_paths/CommandPathNames.h", "command_paths"},
        {"dravo/device_finder_extensions/win/x/Extension.h", "device_finder_extensions"},
        {"dravo/interfaces/dravoi/jobs/Job.h", "interfaces/dravoi"},
        {"dravo/interfaces/cli/cliframework/Framework.h", "interfaces/cli"},
        {"dravo/interfaces/Other.h", std::nullopt},
        {"dravo/Loose.h", std::nullopt},
        {"platform/win/types.h", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto layer = layerOf(c.path);
        EXPECT_EQ(layer ? std::optional<std::string>(layerName(*layer)) : std::nullopt, c.layer) << c.path;
    }
}

TEST(IncludeLayers, SourcesJudgedLineByLine)
{
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a lower layer and its own", "dravo/command_paths/win/x/Path.cpp",
         "#include \"dravo/command_paths/win/x/Path.h\"\n#include \"dravo/connections/win/c/Connection.h\"\n"
         "#include \"dravo/commands/ata/Command.h\"\n#include \"dravo/core/Status.h\"\n",
         {}},
        {"another directory of the same layer", "dravo/features/reset/Reset.cpp",
         "#include \"dravo/features/identify/Identify.h\"\n", {}},
        {"headers outside dravo/", "dravo/core/Files.cpp",
         "#include <vector>\n#include \"platform/win/types.h\"\n", {}},
        {"the device lookup reaching the finders", "dravo/core/device/DeviceManager.cpp",
         "#include \"dravo/core/device/DeviceManager.h\"\n\n#include \"dravo/device_finders/common/Constants.h\"\n",
         {"dravo/core/device/DeviceManager.cpp:3: includes dravo/device_finders/common/Constants.h from "
          "device_finders, a layer above core/device"}},
        {"a connection reaching the paths", "dravo/connections/win/c/Connection.cpp",
         "#include \"dravo/command_paths/common/Support.h\"\n",
         {"dravo/connections/win/c/Connection.cpp:1: includes dravo/command_paths/common/Support.h from "
          "command_paths, a layer above connections"}},
        {"a path reaching an identifier", "dravo/command_paths/common/ata/p/Path.cpp",
         "#include \"dravo/protocol_identifiers/ata/Identifier.h\"\n",
         {"dravo/command_paths/common/ata/p/Path.cpp:1: includes dravo/protocol_identifiers/ata/Identifier.h "
          "from protocol_identifiers, a layer above command_paths"}},
        {"the core library reaching the device model", "dravo/core/Status.cpp",
         "#include \"dravo/core/device/Device.h\"\n",
         {"dravo/core/Status.cpp:1: includes dravo/core/device/Device.h from core/device, a layer above core"}},
        {"the job interface reaching the command line", "dravo/interfaces/dravoi/jobs/Job.cpp",
         "#include \"dravo/interfaces/cli/cliframework/Framework.h\"\n",
         {"dravo/interfaces/dravoi/jobs/Job.cpp:1: includes dravo/interfaces/cli/cliframework/Framework.h from "
          "interfaces/cli, a layer above interfaces/dravoi"}},
        {"spaces, angle brackets, CRLF lines; every slip in line order", "dravo/connections/Connection.cpp",
         "#include \"dravo/core/Status.h\"\r\n  #  include   \"dravo/features/Feature.h\"\r\n"
         "#include <dravo/security/Token.h>\r\n",
         {"dravo/connections/Connection.cpp:2: includes dravo/features/Feature.h from features, a layer above "
          "connections",
          "dravo/connections/Connection.cpp:3: includes dravo/security/Token.h from security, a layer above "
          "connections"}},
        {"an include that is commented out", "dravo/core/Files.cpp",
         "// #include \"dravo/features/Feature.h\"\n/* #include \"dravo/features/Feature.h\" */\n", {}},
        {"an include of a directory in no layer", "dravo/features/reset/Reset.cpp",
         "#include \"dravo/extras/Helper.h\"\n",
         {"dravo/features/reset/Reset.cpp:1: includes dravo/extras/Helper.h, which is in no layer"}},
        {"a source in no layer", "dravo/extras/Helper.cpp", "#include \"dravo/core/Status.h\"\n",
         {"dravo/extras/Helper.cpp: is in no layer; place its directory in the order"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(checkSource(c.file, c.text)), c.expected) << c.what;
    }
}

TEST(IncludeLayers, TreeNamesFilesFromTheRootInPathOrder)
{
    dravo::testsupport::TempDir root;
    std::filesystem::create_directories(root.path() / "dravo/core");
    std::filesystem::create_directories(root.path() / "dravo/connections/win");
    std::filesystem::create_directories(root.path() / "dravo/extras");
    dravo::testsupport::writeText(root.file("dravo/core/Status.h"), "#include \"dravo/core/Payload.h\"\n");
    dravo::testsupport::writeText(root.file("dravo/connections/win/Connection.cpp"),
                                  "#include \"dravo/core/Status.h\"\n\n#include \"dravo/command_paths/Support.h\"\n");
    dravo::testsupport::writeText(root.file("dravo/extras/Helper.h"), "");
    EXPECT_EQ(texts(checkTree(root.path())),
              (std::vector<std::string>{"dravo/connections/win/Connection.cpp:3: includes dravo/command_paths/"
                                        "Support.h from command_paths, a layer above connections",
                                        "dravo/extras/Helper.h: is in no layer; place its directory in the order"}));
}

}  // namespace include_layers_test_file
