/*
 * Declares a result that owns one string and overrides the inherited output methods, so that the
 * same string can be printed in each format.
 */
#pragma once

#include <string>

#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// A result whose whole content is one text.
class SimpleResult : public ResultBase {
public:
    explicit SimpleResult(std::string value);

    // The reference points into this object, so a caller that outlives the result must copy the
    // text.
    const std::string& getValue() const { return value; }

    std::string outputText() const override;
    std::string outputXml() const override;
    std::string outputEsxXml() const override;
    std::string outputTextTable() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

protected:
    std::string value;
};

}  // namespace cli::framework
