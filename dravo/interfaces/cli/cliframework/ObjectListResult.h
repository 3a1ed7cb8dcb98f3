#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dravo/interfaces/cli/cliframework/PropertyListResult.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// An ordered list of named property lists (the version information).
class ObjectListResult : public ResultBase {
public:
    using Entry = std::pair<std::string, PropertyListResult>;

    ObjectListResult();
    ~ObjectListResult() override;

    // Names the caller's list after the entry, then stores a copy of it.
    void insert(const std::string& entryName, PropertyListResult& list);
    int getCount() const;
    const std::vector<Entry>& getEntries() const { return entries; }
    const std::string& getName() const { return name; }

    // The widest of the key and every entry's value of that property.
    uint32_t getColumnWidth(std::string key) const;

    std::string outputText() const override;
    std::string outputXml() const override;
    std::string outputEsxXml() const override;
    // Columns from the first entry's properties, values taken by position.
    std::string outputTextTable() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

private:
    std::vector<Entry> entries;
    std::string name;
};

}  // namespace cli::framework
