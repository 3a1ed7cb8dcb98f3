#pragma once

// The fakes of testing/cli registered for one test (a GoogleTest fixture).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/ConsoleWidth.h"
#include "dravo/interfaces/cli/cliframework/HelpFeature.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "testing/cli/FakeFeatures.h"
#ifndef _WIN32
#include "platform/sim/Sim.h"
#endif

namespace cli::framework::testing {

// The help feature and three fakes shaped like the program's features, registered for one test
// on a one-column console: help is indented but never cut, wherever the tests run.
class RegisteredFeatures : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        // Windows has no console to set: its suites run with their output redirected, and
        // redirected output has no window, so help is cut to no width, as on one column.
        ASSERT_EQ(consoleWindowWidth(), 0) << "run the suite with its standard output redirected";
#else
        sim::setConsoleSize(std::make_pair(1, 25));
#endif
        Framework& framework = Framework::getInstance();
        framework.registerFeature("HelpFeature", &help);
        framework.registerFeature("QuarnellSSD", &tool);
        framework.registerFeature("Version", &version);
        framework.registerFeature("Edition", &edition);
    }
    void TearDown() override {
#ifndef _WIN32
        sim::setConsoleSize(std::nullopt);
#endif
    }

    static std::unique_ptr<ResultBase> execute(const std::vector<std::string>& arguments) {
        return Framework::getInstance().execute(arguments);
    }

    RegistryGuard guard;
    HelpFeature help;
    FakeFeature tool{"QuarnellSSD", {showSpec(), loadSpec()}};
    FakeFeature version{"Version", {versionSpec()}};
    FakeFeature edition{"Edition", {setSlotSpec()}};
};

}  // namespace cli::framework::testing
