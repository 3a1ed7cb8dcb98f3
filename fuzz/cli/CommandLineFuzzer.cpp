// Feeds arbitrary command lines (one argument a line) through the lexer, the parser and a
// whole execution over features shaped like the program's own, and renders every result in
// every format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "dravo/interfaces/cli/cliframework/Parser.h"
#include "testing/cli/FakeFeatures.h"

namespace {

using namespace cli::framework;
using cli::framework::testing::FakeFeature;

void registerFeatures() {
    static FakeFeature tool{"QuarnellSSD",
                            {cli::framework::testing::showSpec(), cli::framework::testing::loadSpec()}};
    static FakeFeature version{"Version", {cli::framework::testing::versionSpec()}};
    static const bool registered = [] {
        Framework& framework = Framework::getInstance();
        framework.setProgramName("vantrel");
        framework.registerFeature("QuarnellSSD", &tool);
        framework.registerFeature("Version", &version);
        return true;
    }();
    (void)registered;
}

void renderAll(const ResultBase& result) {
    (void)result.outputText();
    (void)result.outputXml();
    (void)result.outputEsxXml();
    (void)result.outputTextTable();
    (void)result.outputJson();
    (void)result.outputCSV();
    (void)result.output();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerFeatures();
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }

    Framework& framework = Framework::getInstance();
    std::vector<FeatureCommand> candidates = framework.buildCommands();
    const std::vector<Token> tokens = Framework::tokenize(static_cast<int>(argv.size()), argv.data(), candidates);
    (void)Framework::tokenArrayToString(tokens);
    Parser parser;
    parser.setCandidates(&candidates);
    if (auto error = parser.parse(tokens)) {
        renderAll(*error);
    }

    if (auto result = framework.execute(words)) {
        renderAll(*result);
    }

    // The same words as drive strings in a structured result.
    ObjectResult top;
    auto child = std::make_unique<ObjectResult>();
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        top.insert(words[i], words[i + 1]);
        child->insert(words[i + 1], words[i]);
    }
    top.insert(words.empty() ? std::string() : words.front(), std::move(child));
    renderAll(top);
    return 0;
}
