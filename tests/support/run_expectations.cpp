#include "run_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace bistabil_test {

void ExpectSilentSuccess(const RunResult& run) {
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
}

void ExpectReportedFailure(const RunResult& run, std::string_view line_end) {
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("", run.out);
    const std::string& err = run.err;
    EXPECT_EQ(0u, err.rfind("bistabil: FILE.txt: ", 0)) << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_TRUE(err.size() >= line_end.size() &&
                err.compare(err.size() - line_end.size(), line_end.size(), line_end) == 0)
        << err;
}

}  // namespace bistabil_test
