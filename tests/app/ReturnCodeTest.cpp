// The reduction of the drives' codes to the run's exit code.
#include <gtest/gtest.h>

#include <vector>

#include "pemlox/OrvikSSDFeature.h"
#include "tests/app/AppFixture.h"

namespace return_code_test_file {

TEST(ReturnCodeSummary, TheCodesOfARunReduceToOne)
{
    struct Case {
        std::vector<int> codes;
        int summary;
    } cases[] = {
        {{}, 0},         {{1, 1}, 1},     {{1, 64}, 0},   {{64}, 0},          {{1, 66}, 70},     {{67, 68}, 70},
        {{0, 66}, 0},    {{0}, 0},        {{53, 0}, 53},  {{53, 0, 52}, 52},  {{6}, 6},          {{0, 71}, 71},
        {{65}, 65},      {{70, 1}, 70},   {{2, 64}, 2},   {{0, 53, 66}, 53},  {{1}, 1},
    };
    apptest::Feature feature;
    for (const auto& c : cases) {
        std::string codes;
        for (int code : c.codes) codes += std::to_string(code) + " ";
        EXPECT_EQ(feature->SummarizeReturnCode(c.codes), c.summary) << codes;
    }
}

}  // namespace return_code_test_file
