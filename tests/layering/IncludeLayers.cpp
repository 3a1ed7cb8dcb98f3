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

bool isUnder(const std::string& path, std::string_view directory)
{
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

std::string where(const std::string& file, std::size_t line)
{
    return line == 0 ? file : file + ":" + std::to_string(line);
}

}  // namespace

std::optional<std::size_t> layerOf(const std::string& path)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < LAYERS.size(); ++i) {
        if (isUnder(path, LAYERS[i]) && (!found || LAYERS[i].size() > LAYERS[*found].size())) {
            found = i;
        }
    }
    return found;
}

std::string layerName(std::size_t layer)
{
    return std::string(LAYERS.at(layer).substr(std::string_view("dravo/").size()));
}

std::vector<Violation> checkSource(const std::string& file, const std::string& text)
{
    std::vector<Violation> found;
    const std::optional<std::size_t> own = layerOf(file);
    if (!own) {
        found.push_back({file, 0, file + ": is in no layer; place its directory in the order"});
        return found;
    }
    static const std::regex INCLUDE(R"(^\s*#\s*include\s*["<](dravo/[^">]*)[">])");
    std::istringstream lines(text);
    std::string line;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (line.find("include") == std::string::npos || !std::regex_search(line, match, INCLUDE)) {
            continue;
        }
        const std::string included = match[1];
        const std::optional<std::size_t> layer = layerOf(included);
        if (!layer) {
            found.push_back({file, number, where(file, number) + ": includes " + included + ", which is in no layer"});
        } else if (*layer > *own) {
            found.push_back({file, number,
                             where(file, number) + ": includes " + included + " from " + layerName(*layer) +
                                 ", a layer above " + layerName(*own)});
        }
    }
    return found;
}

std::vector<Violation> checkTree(const std::filesystem::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "dravo")) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(root).generic_string());
        }
    }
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
