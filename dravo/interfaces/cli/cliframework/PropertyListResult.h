#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// A flat, named list of name-value properties. Copies share the value objects, so the copies
// an ObjectListResult keeps can be destroyed in any order.
class PropertyListResult : public ResultBase {
public:
    using Property = std::pair<std::string, std::shared_ptr<const ResultBase>>;
    using const_iterator = std::vector<Property>::const_iterator;

    PropertyListResult();
    PropertyListResult(const PropertyListResult& other);
    PropertyListResult& operator=(const PropertyListResult& other);
    ~PropertyListResult() override;

    void setName(std::string name);
    const std::string& getName() const { return name; }

    void insert(std::string name, std::string value);

    // The value text of the first property of that name, ignoring case; empty when absent.
    std::string operator[](const std::string& propertyName) const;

    const_iterator propertiesBegin() const { return properties.begin(); }
    const_iterator propertiesEnd() const { return properties.end(); }
    std::size_t size() const { return properties.size(); }

    std::string outputText() const override;
    std::string outputXml() const override;
    std::string outputEsxXml() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

private:
    std::vector<Property> properties;
    std::string name;
};

}  // namespace cli::framework
