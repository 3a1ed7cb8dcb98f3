#pragma once

// What the row data of each product rule must look like: counts, products, OEMs per row and
// the rows with optional writes. Each group of rules has a source of its own
// (RuleShapes001to020.cpp, ...); ProductRuleDataTest checks every group in allRuleGroups().

#include <map>
#include <string>
#include <vector>

namespace product_id_test {

struct TestCounts {
    int exact = 0;
    int modelPrefix = 0;
    int firmwarePrefix = 0;
    int serialPrefix = 0;
    int modelAndSerial = 0;
};

struct RuleShape {
    int rule = 0;
    int rows = 0;
    TestCounts tests{};
    const std::string* product = nullptr;
    // Every row writes one of these protocols.
    std::vector<const std::string*> protocols{};
    // OEM constant -> number of rows that write it; rowsWithoutOem lists (1-based) the others.
    std::map<const std::string*, int> oems{};
    std::vector<int> rowsWithoutOem{};
    std::vector<int> lsiRows{};
    std::vector<int> configIdRows{};
    std::vector<int> multiComponentRows{};
    // Form-factor constant -> the rows that write it; no other row writes one.
    std::map<const std::string*, std::vector<int>> formFactorRows{};
    // Rows whose tests are pinned: row -> {tests in the row, model prefixes among them}.
    std::map<int, std::pair<int, int>> rowTests{};
    // Rows with a TCGSupported condition: row -> must be supported (true) or must not (false).
    std::map<int, bool> tcgRows{};
    // The first row of each run of rows that share one marketing name; runs have names of
    // their own. Empty: not checked.
    std::vector<int> familyRuns{};
    // The rows whose marketing name is the plain "Quarnell SSD"; no other row writes it.
    std::vector<int> quarnellSsdRows{};
};

struct RuleGroup {
    const char* name;
    std::vector<RuleShape> rules{};
    // Literals and prefixes: 6-40 characters, no lower-case letter, no blank at either end.
    bool literalForm = true;
    // No literal or prefix twice within the group, and no prefix begins another test's text.
    bool distinctTests = true;
    // A ConfigID must match this whole (Perl syntax); empty: not checked.
    std::string configIdPattern;
};

// The rows first to last, for the row lists of a shape.
inline std::vector<int> rows(int first, int last)
{
    std::vector<int> list;
    for (int row = first; row <= last; ++row) list.push_back(row);
    return list;
}

RuleGroup ruleGroup001to020();
RuleGroup ruleGroup021to041();
RuleGroup ruleGroup042to064();
RuleGroup ruleGroup065to092();
RuleGroup ruleGroup093to113();

// Every group there is; a rule issue appends its groups here.
inline std::vector<RuleGroup> allRuleGroups()
{
    return {ruleGroup001to020(), ruleGroup021to041(), ruleGroup042to064(), ruleGroup065to092(), ruleGroup093to113()};
}

}  // namespace product_id_test
