/*
 * Decides from paths alone whether a source may include what it includes, using two tables: an
 * ordered list of layers inside dravo/ and a list of trees with what each may include. checkTree
 * gathers the source files under a root, sorts them and passes each one's path and text to
 * checkSource, which places the file in its tree and layer and then judges its include lines one
 * at a time. Inside dravo/ the layer index decides; between trees the mayInclude list does.
 * Problems are collected as Violation records and do not stop the run, and the tables are
 * constant, so calls do not affect each other.
 */
#include "tests/layering/IncludeLayers.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

namespace include_layers {

namespace {

// Each layer includes only from itself and the layers before it. dravo/core/device builds into
// the dravo library, which the firmware module does not link, so the rest of dravo/core must
// not reach it.
constexpr std::array<std::string_view, 13> LAYERS{
    "dravo/core",
    "dravo/core/device",
    "dravo/commands",
    "dravo/protocol_results",
    "dravo/connections",
    "dravo/command_paths",
    "dravo/protocol_identifiers",
    "dravo/device_finders",
    "dravo/device_finder_extensions",
    "dravo/security",
    "dravo/features",
    "dravo/interfaces/dravoi",
    "dravo/interfaces/cli",
};

// What each tree may include besides itself, lowest tree first. "dravo" stands for every layer
// of the toolkit, "dravo/core" for its core layer alone, "*" for every tree. What is built for Windows (dravo,
// lodmera, pemlox, testing) never reaches the simulated machine or the build host's code,
// neither of which exists there; the module links only the toolkit's core library.
struct Tree {
    std::string_view directory;
    // Entries are matched by treeMayInclude, where "*" and "dravo" have a wide meaning and a
    // layer's name grants that one layer, not layers nested below it.
    std::vector<std::string_view> mayInclude;
};
const std::vector<Tree>& trees()
{
    // Built once on first use and not changed afterwards, so pointers to its elements stay valid
    // and checkSource can compare trees by address.
    static const std::vector<Tree> TREES{
        {"platform/win", {}},
        {"platform/host", {}},
        {"platform/sim", {"platform/win", "platform/host"}},
        {"dravo", {"platform/win"}},
        {"lodmera", {"dravo/core", "platform/win"}},
        {"pemlox", {"dravo", "platform/win"}},
        {"testing", {"dravo", "pemlox", "platform/win"}},
        {"tools", {"dravo", "lodmera", "pemlox", "platform/win", "platform/host", "platform/sim"}},
        {"fuzz", {"dravo", "lodmera", "pemlox", "testing", "platform/win", "platform/host", "platform/sim"}},
        {"tests", {"*"}},
    };
    return TREES;
}

// The first directories of the repository's paths: an include that starts with one of them
// names a file of ours.
constexpr std::array<std::string_view, 8> ROOTS{"dravo", "pemlox", "lodmera", "platform", "testing",
                                                "tools", "fuzz", "tests"};
// The trees the check reads (tests/ may include from everywhere).
constexpr std::array<std::string_view, 7> CHECKED{"dravo", "pemlox", "lodmera", "platform", "testing", "tools", "fuzz"};
// Compared exactly, case included: ".S" is read, ".s" is not.
constexpr std::array<std::string_view, 8> SOURCE_EXTENSIONS{".h", ".hpp", ".c", ".cc", ".cpp", ".S", ".def", ".inc"};

bool isUnder(const std::string& path, std::string_view directory)
{
    // The '/' after the prefix is what keeps similar names apart: "dravo/commands_extra/Command.h"
    // starts with "dravo/commands", but the next character is '_'. A path equal to the directory
    // itself is not under it.
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

std::string where(const std::string& file, std::size_t line)
{
    return line == 0 ? file : file + ":" + std::to_string(line);
}

// No tree's directory lies inside another's, so the first match is the only one. Adding a nested
// tree would make the order of the table matter.
const Tree* treeFor(const std::string& path)
{
    for (const Tree& tree : trees()) {
        if (isUnder(path, tree.directory)) {
            return &tree;
        }
    }
    return nullptr;
}

bool isOurs(const std::string& path)
{
    return std::any_of(ROOTS.begin(), ROOTS.end(), [&](std::string_view root) { return isUnder(path, root); });
}

// Whether `from` may include `included`, a path of another tree.
bool treeMayInclude(const Tree& from, const std::string& included)
{
    // A path with a layer is compared by its deepest layer, so "dravo/core" admits
    // dravo/core/Status.h but not dravo/core/device/Device.h. Paths outside the layers fall back
    // to the directory test.
    const std::optional<std::size_t> layer = layerOf(included);
    return std::any_of(from.mayInclude.begin(), from.mayInclude.end(), [&](std::string_view allowed) {
        if (allowed == "*" || allowed == "dravo") {
            return allowed == "*" || isUnder(included, "dravo");
        }
        return layer ? LAYERS[*layer] == allowed : isUnder(included, allowed);
    });
}

}  // namespace

std::optional<std::size_t> layerOf(const std::string& path)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < LAYERS.size(); ++i) {
        // The longest matching directory wins: dravo/core/device/Device.h matches "dravo/core" (10
        // characters) and then "dravo/core/device" (17), which replaces it. The result therefore
        // does not depend on nested layers being listed in a certain order.
        if (isUnder(path, LAYERS[i]) && (!found || LAYERS[i].size() > LAYERS[*found].size())) {
            found = i;
        }
    }
    return found;
}

std::string layerName(std::size_t layer)
{
    // An index outside LAYERS makes at() throw std::out_of_range. Cutting a fixed length relies on
    // every entry starting with "dravo/".
    return std::string(LAYERS.at(layer).substr(std::string_view("dravo/").size()));
}

std::optional<std::string> treeOf(const std::string& path)
{
    const Tree* tree = treeFor(path);
    return tree ? std::optional<std::string>(tree->directory) : std::nullopt;
}

std::vector<Violation> checkSource(const std::string& file, const std::string& text)
{
    std::vector<Violation> found;
    const Tree* own = treeFor(file);
    if (!own) {
        found.push_back({file, 0, file + ": is in no tree; place its directory in the order"});
        return found;
    }
    const bool inToolkit = own->directory == "dravo";
    const std::optional<std::size_t> ownLayer = layerOf(file);
    if (inToolkit && !ownLayer) {
        found.push_back({file, 0, file + ": is in no layer; place its directory in the order"});
        return found;
    }
    static const std::regex INCLUDE(R"(^\s*#\s*include\s*["<]([^">]*)[">])");
    std::istringstream lines(text);
    std::string line;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        // The plain search spares most lines the much slower regex.
        if (line.find("include") == std::string::npos || !std::regex_search(line, match, INCLUDE)) {
            continue;
        }
        const std::string included = match[1];
        const std::string at = where(file, number);
        // Must come before isOurs: "../../tests/cli/CliFakes.h" starts with none of the roots and
        // would otherwise be passed over as a foreign header.
        if (included.find("../") != std::string::npos) {
            found.push_back({file, number, at + ": includes " + included + " by a relative path; name it from the "
                                                                             "repository root"});
            continue;
        }
        // Standard and third-party headers end here, unjudged.
        if (!isOurs(included)) {
            continue;
        }
        const Tree* tree = treeFor(included);
        if (!tree) {
            found.push_back({file, number, at + ": includes " + included + ", which is in no tree"});
            continue;
        }
        // ownLayer is known to hold a value here, because a toolkit file without a layer has
        // already returned. Equal and lower indexes are allowed; includes within any other tree
        // are not checked further.
        if (tree == own && inToolkit) {
            const std::optional<std::size_t> layer = layerOf(included);
            if (!layer) {
                found.push_back({file, number, at + ": includes " + included + ", which is in no layer"});
            } else if (*layer > *ownLayer) {
                found.push_back({file, number,
                                 at + ": includes " + included + " from " + layerName(*layer) + ", a layer above " +
                                     layerName(*ownLayer)});
            }
        } else if (tree != own && !treeMayInclude(*own, included)) {
            const std::optional<std::size_t> layer = layerOf(included);
            // The full layer directory is named where there is one, so the message says
            // "dravo/core/device" rather than just "dravo", which would hide why lodmera was
            // refused.
            const std::string from = layer ? std::string(LAYERS[*layer]) : std::string(tree->directory);
            found.push_back({file, number,
                             at + ": includes " + included + " from " + from + ", which " +
                                 std::string(own->directory) + " may not include"});
        }
    }
    return found;
}

std::vector<Violation> checkTree(const std::filesystem::path& root)
{
    std::vector<std::string> files;
    for (std::string_view tree : CHECKED) {
        const std::filesystem::path directory = root / tree;
        // A tree that does not exist under the root is skipped, so a partial copy of the
        // repository can be checked too.
        if (!std::filesystem::is_directory(directory)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() &&
                std::find(SOURCE_EXTENSIONS.begin(), SOURCE_EXTENSIONS.end(), extension) != SOURCE_EXTENSIONS.end()) {
                // Forward slashes and paths relative to the root are what the tables are written
                // in; native separators would match no tree.
                files.push_back(entry.path().lexically_relative(root).generic_string());
            }
        }
    }
    // Directory iteration has no specified order; sorting makes the report the same on each run.
    std::sort(files.begin(), files.end());
    std::vector<Violation> found;
    for (const std::string& file : files) {
        std::ifstream in(root / file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<Violation> more = checkSource(file, text.str());
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

}  // namespace include_layers
