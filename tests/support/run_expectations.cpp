/*
 * Checks a finished run's exit status, signal and captured output, and for a real file system also
 * the file it left. The checks add test failures and return nothing; ExpectRealFileSystemFailure
 * builds on ExpectReportedFailure, then compares the whole message and the kept file.
 */
#include "run_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "trajectory_check.h"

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
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(0u, err.rfind("bistabil: FILE.txt: ", 0)) << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    // The size is tested first: for a shorter err the subtraction would wrap around and compare
    // would throw.
    EXPECT_TRUE(err.size() >= line_end.size() &&
                err.compare(err.size() - line_end.size(), line_end.size(), line_end) == 0)
        << err;
}

void ExpectUsageError(const RunResult& run, const std::string& program,
                      const std::string& usage_line) {
    EXPECT_EQ(2, run.exit_status);
    EXPECT_EQ("", run.out);
    const std::string& err = run.err;
    EXPECT_EQ(0u, err.rfind(program + ": ", 0)) << err;
    // Something to say between the program's name and the usage line.
    EXPECT_TRUE(err.size() > program.size() + 2 + usage_line.size() &&
                err.compare(err.size() - usage_line.size(), usage_line.size(), usage_line) == 0)
        << err;
}

void ExpectRealFileSystemFailure(const RunResult& run, const std::filesystem::path& dir,
                                 const RealFileSystemCase& c, std::string_view line_end) {
    ASSERT_NE(125, run.exit_status) << "the tmpfs could not be made: " << run.err;
    ExpectReportedFailure(run, line_end);
    EXPECT_EQ("bistabil: FILE.txt: " + std::string(c.reason) + std::string(line_end), run.err);
    const std::string kept = ReadFile(dir / "kept.txt");
    if (c.read_only) {
        EXPECT_EQ(kOldFile, kept);
        return;
    }
    long long blocks = 0;
    long long block_size = 0;
    std::ifstream(dir / "capacity") >> blocks >> block_size;
    // Both numbers stay 0 when the capacity file is missing, which ends the check here.
    ASSERT_GT(blocks * block_size, 0) << "no capacity recorded";
    // The division drops a partial record: 10000 bytes and records of 300 give 33.
    const std::size_t fit = static_cast<std::size_t>(blocks * block_size) / RecordSize(line_end);
    EXPECT_TRUE(IsTrajectory(kept, fit, line_end));
}

}  // namespace bistabil_test
