#include "instconf/check/nsis/nsis_values.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

// What makensis 3.08 stores in the version resource for each, as read back from its installers.
const struct {
    const char* version;
    std::string problem;  // the start of it, "" for none
} versionCases[] = {
    {"3.2.1.0", ""},
    {"65535.65535.65535.65535", ""},
    {"65536.0.0.0", "takes numbers from 0 to 65535: makensis stores 65536 as 0 "},
    {"10.4.2.99999", "takes numbers from 0 to 65535: makensis stores 99999 as 34463 "},
    {"1.2.3.4.5", "takes four numbers: makensis stores 1.2.3.4 and drops \".5\""},
    {"1.2.3.4 beta", "takes four numbers: makensis stores 1.2.3.4 and drops \" beta\""},
    {"1.2.3", "takes X.X.X.X, four numbers parted by dots: makensis stops at \"1.2.3\""},
    {"3.2.1-beta", "takes X.X.X.X"},
    {"", "takes X.X.X.X"},
};

TEST(NsisValues, VersionsAsMakensisStoresThem) {
    for (const auto& c : versionCases) {
        const std::string problem = versionProblem(c.version);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.version;
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.version << ": " << problem;
        }
    }
}

}  // namespace
}  // namespace instconf
