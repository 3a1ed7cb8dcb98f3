// No source includes from a tree its own may not include, none of the toolkit from a layer above
// its own, and the check that says so catches what it must.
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
using include_layers::treeOf;

// The text already holds the file and line, so comparing texts alone checks the place as well as
// the wording.
std::vector<std::string> texts(const std::vector<include_layers::Violation>& violations)
{
    std::vector<std::string> out;
    for (const auto& v : violations) out.push_back(v.text);
    return out;
}

// Puts each violation on its own line in the failure message.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// The check on the real repository; the other tests use made-up paths and sources to prove that an
// empty result here means something.
TEST(IncludeLayers, NoSourceIncludesFromATreeOrLayerAbove)
{
    // VANTREL_SOURCE_DIR has to be the repository root, since checkTree skips trees it does not
    // find there and an unrelated directory would give an empty list.
    const auto found = texts(checkTree(VANTREL_SOURCE_DIR));
    EXPECT_TRUE(found.empty()) << joined(found);
}

// Covers nested layers, names that merely begin like a layer's, and paths beside the layers.
// dravo/core/devices/Device.h is the subtle one: it is not under "dravo/core/device", yet it is
// still under "dravo/core", so it lands in core. dravo/commands_extra has no such parent layer and
// gets nothing.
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
        // The index is turned into a name before comparing, so inserting or moving a layer in the
        // order does not upset this table.
        EXPECT_EQ(layer ? std::optional<std::string>(layerName(*layer)) : std::nullopt, c.layer) << c.path;
    }
}

// "platform" is a root but not a tree, so platform/Loose.h belongs nowhere, and platform/simulator
// is not taken for platform/sim. The same rule keeps toolsmith out of tools.
TEST(IncludeLayers, TreeOfAPath)
{
    struct Case {
        const char* path;
        std::optional<std::string> tree;
    };
    const Case cases[] = {
        {"dravo/core/Status.h", "dravo"},
        {"platform/win/types.h", "platform/win"},
        {"platform/sim/drives/FirmwareStore.cpp", "platform/sim"},
        {"platform/host/ImageFormat.h", "platform/host"},
        {"platform/Loose.h", std::nullopt},
        {"platform/simulator/Kernel.cpp", std::nullopt},
        {"testing/cli/FakeFeatures.h", "testing"},
        {"tests/cli/CliFakes.h", "tests"},
        {"fuzz/cli/CommandLineFuzzer.cpp", "fuzz"},
        {"tools/fwimage/generate.cpp", "tools"},
        {"toolsmith/x.h", std::nullopt},
    };
    // A path in no tree compares equal to std::nullopt, so an unexpected tree fails as clearly as
    // a missing one.
    for (const auto& c : cases) {
        EXPECT_EQ(treeOf(c.path), c.tree) << c.path;
    }
}

// The sources are strings handed straight to checkSource, so neither the files nor the headers
// they name need to exist. The first group stays inside the toolkit and exercises the layer order;
// the second crosses trees and exercises the lists of what each may include.
TEST(IncludeLayers, SourcesJudgedLineByLine)
{
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        // Full message texts in line order; empty when the source breaks no rule.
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
        // Across the trees.
        {"what each tree may include", "fuzz/cli/Fuzzer.cpp",
         "#include \"dravo/interfaces/cli/cliframework/Framework.h\"\n#include \"testing/cli/FakeFeatures.h\"\n"
         "#include \"lodmera/FirmwareModule.h\"\n#include \"platform/sim/Sim.h\"\n#include \"fuzz/support/Driver.h\"\n"
         "#include <nlohmann/json.hpp>\n",
         {}},
        {"the module on the toolkit's core", "lodmera/Module.cpp",
         "#include \"dravo/core/Status.h\"\n#include \"platform/win/types.h\"\n", {}},
        {"the simulator on the image format and the Windows declarations", "platform/sim/drives/Store.cpp",
         "#include \"platform/host/ImageFormat.h\"\n#include \"platform/win/kernel.h\"\n", {}},
        {"the simulator reaching a tool's header", "platform/sim/drives/FirmwareStore.cpp",
         "#include \"platform/sim/Sim.h\"\n#include \"tools/fwimage/ImageFormat.h\"\n",
         {"platform/sim/drives/FirmwareStore.cpp:2: includes tools/fwimage/ImageFormat.h from tools, which "
          "platform/sim may not include"}},
        {"a fuzzer reaching a suite's fakes", "fuzz/cli/CommandLineFuzzer.cpp",
         "#include \"tests/cli/CliFakes.h\"\n",
         {"fuzz/cli/CommandLineFuzzer.cpp:1: includes tests/cli/CliFakes.h from tests, which fuzz may not include"}},
        {"the toolkit reaching the simulated machine", "dravo/connections/Connection.cpp",
         "#include \"platform/win/kernel.h\"\n#include \"platform/sim/Sim.h\"\n",
         {"dravo/connections/Connection.cpp:2: includes platform/sim/Sim.h from platform/sim, which dravo may not "
          "include"}},
        {"the module reaching the device model", "lodmera/Module.cpp", "#include \"dravo/core/device/Device.h\"\n",
         {"lodmera/Module.cpp:1: includes dravo/core/device/Device.h from dravo/core/device, which lodmera may not "
          "include"}},
        {"the program reaching the module and the host's code", "pemlox/Load.cpp",
         "#include \"lodmera/ImageCatalogue.h\"\n#include \"platform/host/ReplaceFile.h\"\n",
         {"pemlox/Load.cpp:1: includes lodmera/ImageCatalogue.h from lodmera, which pemlox may not include",
          "pemlox/Load.cpp:2: includes platform/host/ReplaceFile.h from platform/host, which pemlox may not include"}},
        {"the host's code reaching the simulator", "platform/host/ReplaceFile.cpp", "#include <platform/sim/Sim.h>\n",
         {"platform/host/ReplaceFile.cpp:1: includes platform/sim/Sim.h from platform/sim, which platform/host may not "
          "include"}},
        {"the doubles reaching the suites", "testing/cli/FakeFeatures.cpp", "#include \"tests/support/TempDir.h\"\n",
         {"testing/cli/FakeFeatures.cpp:1: includes tests/support/TempDir.h from tests, which testing may not "
          "include"}},
        {"a tool reaching a fuzzer", "tools/drivecapture/main.cpp", "#include \"fuzz/support/ScriptedDriver.h\"\n",
         {"tools/drivecapture/main.cpp:1: includes fuzz/support/ScriptedDriver.h from fuzz, which tools may not "
          "include"}},
        {"a path under a tree root in no tree", "tools/fwimage/generate.cpp", "#include \"platform/extra/Thing.h\"\n",
         {"tools/fwimage/generate.cpp:1: includes platform/extra/Thing.h, which is in no tree"}},
        {"a relative path past the tree", "fuzz/cli/CommandLineFuzzer.cpp", "#include \"../../tests/cli/CliFakes.h\"\n",
         {"fuzz/cli/CommandLineFuzzer.cpp:1: includes ../../tests/cli/CliFakes.h by a relative path; name it from "
          "the repository root"}},
        {"a source in no tree", "platform/extra/Thing.cpp", "#include \"platform/win/types.h\"\n",
         {"platform/extra/Thing.cpp: is in no tree; place its directory in the order"}},
    };
    for (const auto& c : cases) {
        // Whole lists are compared, so an extra, missing or misordered violation fails the case as
        // much as a wrong text does.
        EXPECT_EQ(texts(checkSource(c.file, c.text)), c.expected) << c.what;
    }
}

// Every tree is read, sources only, and a violation names its file from the root.
TEST(IncludeLayers, TreeNamesFilesFromTheRootInPathOrder)
{
    // A small repository is built in a temporary directory, which lets the walk, the extension
    // filter and the sorting be tested apart from the state of the real sources.
    dravo::testsupport::TempDir root;
    // Takes a path from the root and creates its parent directories first, because the write needs
    // them to be there.
    const auto plant = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((root.path() / file).parent_path());
        dravo::testsupport::writeText(root.file(file), text);
    };
    // Stays within core and gives no violation. The header it names is not planted, which is fine
    // because the check judges paths and does not open included files.
    plant("dravo/core/Status.h", "#include \"dravo/core/Payload.h\"\n");
    plant("dravo/connections/win/Connection.cpp",
          "#include \"dravo/core/Status.h\"\n\n#include \"dravo/command_paths/Support.h\"\n");
    // Empty on purpose: a file in no layer is reported for its own path, even with no include in
    // it.
    plant("dravo/extras/Helper.h", "");
    plant("fuzz/cli/CommandLineFuzzer.cpp", "#include \"testing/cli/FakeFeatures.h\"\n#include \"tests/cli/CliFakes.h\"\n");
    // Inputs and scripts are not sources, whatever they hold.
    plant("fuzz/cli/corpus/seed", "#include \"tests/cli/CliFakes.h\"\n");
    // lodmera may not include from pemlox, so this would be a violation if ".map" files were read;
    // its absence below shows that the extension filter works.
    plant("lodmera/lodmera.map", "#include \"pemlox/Main.h\"\n");
    // An assembly source is read like the others. lodmera is granted dravo/core alone out of the
    // toolkit, so features is refused.
    plant("lodmera/ImageStore.S", "#include \"dravo/features/Feature.h\"\n");
    // Allowed, because pemlox is granted "dravo" as a whole, with core/device included; lodmera
    // would be refused the same header.
    plant("pemlox/main.cpp", "#include \"dravo/core/device/System.win.h\"\n");
    // platform/sim may reach platform/win and platform/host, not tools.
    plant("platform/sim/drives/FirmwareStore.cpp", "#include \"tools/fwimage/ImageFormat.h\"\n");
    // Allowed, since testing lists pemlox; like the other permitted files it must leave no trace
    // in the result.
    plant("testing/cli/FakeFeatures.h", "#include \"pemlox/OptionRecords.h\"\n");
    plant("tools/fwimage/generate.cpp", "#include \"platform/host/ImageFormat.h\"\n#include \"fuzz/x.h\"\n");
    // The suites may include from everywhere and are not read.
    plant("tests/cli/CliFakes.h", "#include \"fuzz/support/ScriptedDriver.h\"\n");
    // The order is that of the sorted paths across all trees, not that of the trees in CHECKED:
    // there fuzz comes last, while here it follows dravo. Paths are given from the root with '/',
    // so the temporary directory's own name does not appear in any text.
    EXPECT_EQ(texts(checkTree(root.path())),
              (std::vector<std::string>{
                  "dravo/connections/win/Connection.cpp:3: includes dravo/command_paths/Support.h from command_paths, a "
                  "layer above connections",
                  "dravo/extras/Helper.h: is in no layer; place its directory in the order",
                  "fuzz/cli/CommandLineFuzzer.cpp:2: includes tests/cli/CliFakes.h from tests, which fuzz may not include",
                  "lodmera/ImageStore.S:1: includes dravo/features/Feature.h from dravo/features, which lodmera may not "
                  "include",
                  "platform/sim/drives/FirmwareStore.cpp:1: includes tools/fwimage/ImageFormat.h from tools, which "
                  "platform/sim may not include",
                  "tools/fwimage/generate.cpp:2: includes fuzz/x.h from fuzz, which tools may not include",
              }));
}

}  // namespace include_layers_test_file
