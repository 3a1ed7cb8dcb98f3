#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// A named node with ordered name-value properties and nested child nodes (drive listings,
// update reports).
class ObjectResult : public ResultBase {
public:
    using Property = std::pair<std::string, std::unique_ptr<ResultBase>>;

    ObjectResult();
    ~ObjectResult() override;
    ObjectResult(const ObjectResult&) = delete;
    ObjectResult& operator=(const ObjectResult&) = delete;

    void setRoot(std::string root);
    const std::string& getRoot() const { return root; }

    // Appends a property; a name that is already there is appended again.
    void insert(std::string name, std::string value);
    // Names the child and appends it; the node takes ownership.
    void insert(std::string name, std::unique_ptr<ObjectResult> child);

    // Appends an error result that belongs to this node's content (a disk that a listing could
    // not read); it renders after the children, in the node's own output format.
    void insertError(std::unique_ptr<ResultBase> error);

    const std::vector<Property>& getProperties() const { return properties; }
    const std::vector<std::unique_ptr<ObjectResult>>& getChildren() const { return children; }
    const std::vector<std::unique_ptr<ResultBase>>& getErrors() const { return errors; }

    // The JSON members of the properties, each on its own line.
    void OutputPropertyJson(const std::vector<Property>& list, const std::string& prefix, std::ostream& out) const;

    std::string outputText() const override;
    std::string outputXml() const override;
    // No ESX form: the empty text.
    std::string outputEsxXml() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

private:
    // Shared by every node: one tab per level of nesting while a rendering runs.
    static std::string& indent();

    std::string root;
    std::vector<std::unique_ptr<ObjectResult>> children;
    std::vector<Property> properties;
    std::vector<std::unique_ptr<ResultBase>> errors;
};

}  // namespace cli::framework
