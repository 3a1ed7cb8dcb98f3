#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The toolkit's layers, lowest first, and the check that no source of dravo/ includes a header
// of a layer above its own (docs/architecture.md, "Layers").
namespace include_layers {

// The layer of a repository path ("dravo/core/device/Device.h"): the index in the order of the
// deepest layer directory holding it; nothing for a path outside every layer.
std::optional<std::size_t> layerOf(const std::string& path);
// The layer's directory, "dravo/" left off ("core/device").
std::string layerName(std::size_t layer);

struct Violation {
    std::string file;  // repository path, '/' separated
    std::size_t line;  // from 1; 0 when the file as a whole is out of place
    std::string text;  // "<file>:<line>: ..." as the check prints it
};

// The violations of one source, `file` being its repository path: includes of a higher layer
// or of a dravo/ path in no layer, or the file itself in no layer.
std::vector<Violation> checkSource(const std::string& file, const std::string& text);
// Every file under <root>/dravo, in path order.
std::vector<Violation> checkTree(const std::filesystem::path& root);

}  // namespace include_layers
