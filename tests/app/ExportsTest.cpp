// The program's exports as a host that embeds the program uses them: the stream swaps and two
// runs of the plain main in one process.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "pemlox/Exports.h"
#include "tests/support/SimMachine.h"

namespace exports_test_file {

TEST(Exports, ANullBufferSilencesAStreamUntilTheOldOneIsBack)
{
    std::stringbuf captured;
    std::streambuf* original = redirectStdCoutStream(&captured);
    std::cout << "kept";
    EXPECT_EQ(redirectStdCoutStream(nullptr), &captured);
    std::cout << "lost";
    EXPECT_TRUE(std::cout.bad());
    EXPECT_EQ(redirectStdCoutStream(&captured), nullptr);
    EXPECT_TRUE(std::cout.good()) << "a buffer clears the error state";
    std::cout << "!";
    EXPECT_EQ(redirectStdCoutStream(original), &captured);
    EXPECT_EQ(captured.str(), "kept!");

    std::stringbuf input("typed");
    std::streambuf* originalIn = redirectStdCinStream(&input);
    std::string word;
    std::cin >> word;
    EXPECT_EQ(word, "typed");
    EXPECT_EQ(redirectStdCinStream(originalIn), &input);
    std::cin.clear();

    std::stringbuf errors;
    std::streambuf* originalErr = redirectStdCerrStream(&errors);
    std::cerr << "e";
    EXPECT_EQ(redirectStdCerrStream(originalErr), &errors);
    EXPECT_EQ(errors.str(), "e");
}

TEST(Exports, AHostRunsThePlainMainTwiceWithItsOwnStreams)
{
    testsupport::InstalledMachine machine(testsupport::oneDiskMachine());
    cli::framework::Framework::getInstance().clearFeatureList();
    const auto runOnce = [](std::vector<const char*> argv, std::string& out) {
        std::stringbuf output;
        std::stringbuf input("");
        std::streambuf* oldOut = redirectStdCoutStream(&output);
        std::streambuf* oldIn = redirectStdCinStream(&input);
        const int code = mainPemlox(static_cast<int32_t>(argv.size()), argv.data());
        redirectStdCoutStream(oldOut);
        redirectStdCinStream(oldIn);
        std::cin.clear();
        out = output.str();
        return code;
    };
    std::string first;
    std::string second;
    EXPECT_EQ(runOnce({"host", "version"}, first), 0);
    EXPECT_NE(first.find("Version: 1.1 Build 1"), std::string::npos) << first;
    // The second run's features cannot register (the names are taken); the first ones serve.
    EXPECT_EQ(runOnce({"host", "show"}, second), 0);
    EXPECT_NE(second.find("Index : 0"), std::string::npos) << second;
    EXPECT_EQ(runOnce({"host", "nosuchverb"}, second), 201);
    cli::framework::Framework::getInstance().clearFeatureList();
}

}  // namespace exports_test_file
