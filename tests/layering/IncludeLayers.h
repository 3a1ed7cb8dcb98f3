#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The trees of the repository and the toolkit's layers, lowest first, and the check that no
// source includes from a tree its own may not include, or, inside dravo/, from a layer above its
// own (docs/architecture.md, "Layers" and "Trees").
namespace include_layers {

// The layer of a repository path ("dravo/core/device/Device.h"): the index in the order of the
// deepest layer directory holding it; nothing for a path outside every layer.
std::optional<std::size_t> layerOf(const std::string& path);
// The layer's directory, "dravo/" left off ("core/device").
std::string layerName(std::size_t layer);

// The tree of a repository path ("platform/sim/Kernel.cpp": "platform/sim"); nothing for a path
// in no tree ("tests/..." is a tree too, though no check reads it).
std::optional<std::string> treeOf(const std::string& path);

struct Violation {
    std::string file;  // repository path, '/' separated
    std::size_t line;  // from 1; 0 when the file as a whole is out of place
    std::string text;  // "<file>:<line>: ..." as the check prints it
};

// The violations of one source, `file` being its repository path: includes of a tree that the
// file's tree may not include, of a higher layer of dravo/ or of a path in no tree or layer, by
// a relative path, or the file itself in no tree or layer.
std::vector<Violation> checkSource(const std::string& file, const std::string& text);
// Every source under <root>/dravo, pemlox, lodmera, platform, testing, tools and fuzz, in path
// order.
std::vector<Violation> checkTree(const std::filesystem::path& root);

}  // namespace include_layers
