// bistabil-stats: the measures of hand-worked trajectories, when a run settled, whether the
// rule holds, and the command line around them.
#include "bistabil-stats/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tool.h"
#include "support/trajectory_check.h"
#include "trajectory/trajectory.h"

namespace {

using bistabil_stats::ComputeStats;
using bistabil_stats::Settled;
using bistabil_stats::Stats;
using bistabil_test::CaseName;
using bistabil_test::IsTrajectory;
using bistabil_test::Lines;
using bistabil_test::MissingPrograms;
using bistabil_test::ReadFile;
using bistabil_test::RecordSize;
using bistabil_test::Repeat;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::RunWithFault;
using bistabil_test::TempDir;
using bistabil_test::Tool;
using bistabil_trajectory::ParseTrajectory;

namespace fs = std::filesystem;

const Tool Stat(BISTABIL_STATS_EXE);
const std::string kProgram = BISTABIL_EXE;
const fs::path kData = BISTABIL_TEST_DATA;
const char kHeader[] = "# generation\tones\tdensity\twalls\tchanged\n";

struct Fixture {
    const char* file;
    int exit_status;
    std::string rows;  // the table below its header; empty where only the summary is checked
    std::string summary;
};

class FixtureTest : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureTest, ReportsWhatWasWorkedOutByHand) {
    const Fixture& f = GetParam();
    TempDir dir;
    const RunResult run = Stat({(kData / f.file).string()}, dir.path());
    EXPECT_EQ(f.exit_status, run.exit_status);
    EXPECT_EQ("", run.err);
    if (!f.rows.empty()) {
        EXPECT_EQ(kHeader + f.rows + f.summary, run.out);
        return;
    }
    ASSERT_GE(run.out.size(), f.summary.size());
    EXPECT_EQ(f.summary, run.out.substr(run.out.size() - f.summary.size()));
    // Loadable as it stands: '#' lines aside, one row of five columns per generation.
    const std::vector<std::string> lines = Lines(run.out);
    const auto rows = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return !line.empty() && line[0] != '#' && std::count(line.begin(), line.end(), '\t') == 4;
    });
    const auto comments = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return !line.empty() && line[0] == '#';
    });
    EXPECT_EQ(static_cast<std::ptrdiff_t>(lines.size()) - comments, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FixtureTest,
    testing::Values(
        // An alternating stretch between blocks, eaten one cell a generation from each end.
        Fixture{"settles-fixed.txt", 0,
                "1\t6\t0.6000\t6\tnan\n"
                "2\t6\t0.6000\t4\t4\n"
                "3\t6\t0.6000\t2\t2\n"
                "4\t6\t0.6000\t2\t0\n",
                "# width 10, generations 4\n"
                "# rule: holds at every step\n"
                "# settled: fixed from generation 3\n"},
        Fixture{"alternating-ring.txt", 0,
                "1\t3\t0.5000\t6\tnan\n"
                "2\t3\t0.5000\t6\t6\n"
                "3\t3\t0.5000\t6\t6\n"
                "4\t3\t0.5000\t6\t6\n",
                "# width 6, generations 4\n"
                "# rule: holds at every step\n"
                "# settled: period 2 from generation 1\n"},
        // An alternating stretch between zeros, shrinking, with a cell left at the end.
        Fixture{"still-changing.txt", 0,
                "1\t4\t0.3333\t8\tnan\n"
                "2\t3\t0.2500\t6\t7\n"
                "3\t2\t0.1667\t4\t5\n"
                "4\t1\t0.0833\t2\t3\n",
                "# width 12, generations 4\n"
                "# rule: holds at every step\n"
                "# settled: no\n"},
        Fixture{"ring-width-1.txt", 0,
                "1\t1\t1.0000\t0\tnan\n"
                "2\t1\t1.0000\t0\t0\n"
                "3\t1\t1.0000\t0\t0\n",
                "# width 1, generations 3\n"
                "# rule: holds at every step\n"
                "# settled: fixed from generation 1\n"},
        // Both neighbours of a cell are the other cell, so "0 1" turns into "1 0".
        Fixture{"ring-width-2.txt", 0,
                "1\t1\t0.5000\t2\tnan\n"
                "2\t1\t0.5000\t2\t2\n"
                "3\t1\t0.5000\t2\t2\n"
                "4\t1\t0.5000\t2\t2\n",
                "# width 2, generations 4\n"
                "# rule: holds at every step\n"
                "# settled: period 2 from generation 1\n"},
        Fixture{"single-generation.txt", 0, "1\t3\t0.6000\t4\tnan\n",
                "# width 5, generations 1\n"
                "# rule: holds at every step\n"
                "# settled: no\n"},
        // Real runs: 100 records of the program, whose generation 2 is already its last.
        Fixture{"run-100.txt", 0, "",
                "100\t26\t0.5200\t12\t0\n"
                "# width 50, generations 100\n"
                "# rule: holds at every step\n"
                "# settled: fixed from generation 2\n"},
        Fixture{"run-cut-short-79.txt", 0, "",
                "79\t26\t0.5200\t12\t0\n"
                "# width 50, generations 79\n"
                "# cut short: the run stopped after 79 of 100 generations\n"
                "# rule: holds at every step\n"
                "# settled: fixed from generation 2\n"},
        // The second run starts at 101 and stops changing at its own generation 2.
        Fixture{"two-runs-joined.txt", 3, "",
                "# width 50, generations 200\n"
                "# rule: broken at generation 101\n"
                "# settled: fixed from generation 102\n"}),
    [](const testing::TestParamInfo<Fixture>& test) { return CaseName(test.param.file); });

TEST(FixtureFilesTest, TheJoinedAndCutShortOnesAreMadeOfRealRuns) {
    const std::string run = ReadFile(kData / "run-100.txt");
    ASSERT_TRUE(IsTrajectory(run, 100));
    const std::string cut = ReadFile(kData / "run-cut-short-79.txt");
    EXPECT_EQ(run.substr(0, 79 * RecordSize("\n")), cut);
    const std::string joined = ReadFile(kData / "two-runs-joined.txt");
    ASSERT_EQ(2 * run.size(), joined.size());
    EXPECT_EQ(run, joined.substr(0, run.size()));
    EXPECT_TRUE(IsTrajectory(joined.substr(run.size()), 100));
}

// Only a file in the program's own layout tells that its run stopped: anything else may hold
// as many generations as it likes.
TEST(StatsCommandTest, SaysARunInTheProgramsLayoutWasCutShort) {
    const std::string run = ReadFile(kData / "run-100.txt");
    std::string crlf;
    for (const char c : run.substr(0, 79 * RecordSize("\n"))) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    const std::string cut = run.substr(0, 79 * RecordSize("\n"));
    const std::pair<std::string, bool> cases[] = {
        {cut, true},
        {crlf, true},
        {run.substr(0, RecordSize("\n")), true},
        {run, false},
        {cut + "# a note\n", false},
        {cut.substr(0, cut.size() - 1), false},  // without the last record's final space
        {"0 1 \n 1 0 \n ", false},
    };
    for (const auto& [text, cut_short] : cases) {
        SCOPED_TRACE(text.substr(text.size() - 12));
        TempDir dir;
        std::ofstream(dir / "run.txt", std::ios::binary) << text;
        const RunResult stats = Stat({"run.txt"}, dir.path());
        EXPECT_EQ(0, stats.exit_status) << stats.err;
        const std::size_t at = stats.out.find("\n# cut short: the run stopped after ");
        EXPECT_EQ(cut_short, at != std::string::npos) << stats.out;
    }
}

// When a run settled is the core's SettlingOf (its cases stand in core_test.cpp); here, that
// the rows' cells are what it compares, and that the generations count from the first. Rows
// of two cells, which need not follow the rule: A is "0 0", B "0 1", C "1 1".
TEST(SettledTest, ComparesTheRowsCellsAndNumbersFromTheFirstGeneration) {
    const struct {
        const char* rows;
        Settled settled;
        int from;
    } runs[] = {
        {"ABB", Settled::kFixed, 2},
        {"ABCBC", Settled::kPeriodTwo, 2},
        {"ABCAB", Settled::kNo, 0},
    };
    for (const auto& [rows, settled, from] : runs) {
        SCOPED_TRACE(rows);
        std::string text;
        for (const char* c = rows; *c != '\0'; ++c) {
            text += *c == 'A' ? "0 0\n" : *c == 'B' ? "0 1\n" : "1 1\n";
        }
        const Stats stats = ComputeStats(ParseTrajectory(text));
        EXPECT_EQ(settled, stats.settled);
        EXPECT_EQ(from, stats.settled_from);
    }
}

struct RuleCase {
    const char* name;
    const char* text;
    int broken_at;  // 0 when the rule holds
};

class RuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, NamesTheFirstGenerationThatDoesNotFollow) {
    EXPECT_EQ(GetParam().broken_at, ComputeStats(ParseTrajectory(GetParam().text)).rule_broken_at);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RuleTest,
    testing::Values(
        // A lone cell is its own two neighbours: it never changes.
        RuleCase{"WidthOneChanges", "0\n1\n", 2},
        // Each of two cells has the other on both sides: the pair swaps or stays equal.
        RuleCase{"WidthTwoKeepsADifferingPair", "0 1\n0 1\n", 2},
        RuleCase{"WidthTwoKeepsAnEqualPair", "1 1\n1 1\n1 1\n", 0},
        // Cell 0 sees cell 4 on its left: on a ring, "1 0 0 0 1" stays, and cell 0 of
        // "1 0 1 0 0" turns to 0.
        RuleCase{"EndsAreNeighbours", "1 0 0 0 1\n1 0 0 0 1\n", 0},
        RuleCase{"EndCellFollowsTheWrap", "1 0 1 0 0\n0 1 0 0 0\n", 0},
        // Only the last cell is wrong: with cell 0 on its right it has a single 1 about it.
        RuleCase{"OnlyTheWrappingCellIsWrong", "1 0 0 0 0\n0 0 0 0 1\n", 2},
        RuleCase{"LaterStepBroken", "1 0 1 0 0\n0 1 0 0 0\n0 1 0 0 0\n", 3},
        RuleCase{"FirstOfTwoBreaks", "0 0 0\n1 1 1\n0 0 0\n", 2}),
    [](const testing::TestParamInfo<RuleCase>& test) { return std::string(test.param.name); });

// The command line, end to end.

TEST(StatsCommandTest, ReadsFileTxtByDefaultStandardInputForDashAndNamesAfterDashDash) {
    TempDir dir;
    const fs::path fixture = kData / "settles-fixed.txt";
    const std::string expected = Stat({fixture.string()}, dir.path()).out;
    ASSERT_NE(std::string::npos, expected.find("# settled: fixed from generation 3\n"));
    fs::copy_file(fixture, dir / "FILE.txt");
    fs::copy_file(fixture, dir / "-odd.txt");
    RunOptions from_stdin;
    from_stdin.stdin_path = fixture;
    const std::vector<std::pair<std::vector<std::string>, RunOptions>> cases = {
        {{}, {}}, {{"-"}, from_stdin}, {{"--", "-odd.txt"}, {}}};
    for (const auto& [arguments, options] : cases) {
        SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments.back());
        const RunResult run = Stat(arguments, dir.path(), options);
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(expected, run.out);
    }
}

// --first numbers the first line, and so every generation the report and the summary name.
TEST(StatsCommandTest, FirstNumbersEveryGenerationFromTheFirstLine) {
    TempDir dir;
    // Generation 3 (from 1) breaks the rule; settles-fixed.txt is fixed from generation 3.
    std::ofstream(dir / "broken.txt") << "0 1 1\n1 1 1\n0 0 0\n";
    fs::copy_file(kData / "settles-fixed.txt", dir / "fixed.txt");
    for (const std::size_t first : {0u, 1u, 7u}) {
        SCOPED_TRACE(first);
        const std::string n = std::to_string(first);
        const RunResult fixed = Stat({"--first", n, "fixed.txt"}, dir.path());
        EXPECT_EQ(0, fixed.exit_status) << fixed.err;
        const std::vector<std::string> lines = Lines(fixed.out);
        ASSERT_EQ(8u, lines.size()) << fixed.out;
        for (std::size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(0u, lines[1 + g].rfind(std::to_string(first + g) + "\t", 0)) << lines[1 + g];
        }
        EXPECT_EQ("# settled: fixed from generation " + std::to_string(first + 2), lines[7]);

        const RunResult broken = Stat({"--first=" + n, "broken.txt"}, dir.path());
        EXPECT_EQ(3, broken.exit_status);
        EXPECT_NE(std::string::npos,
                  broken.out.find("# rule: broken at generation " + std::to_string(first + 2)))
            << broken.out;

        const RunResult summary =
            Stat({"--summary", "--first", n, "broken.txt", "fixed.txt"}, dir.path());
        EXPECT_EQ(3, summary.exit_status);
        // The column first says which generation first_density and first_walls measure.
        EXPECT_NE(std::string::npos, summary.out.find("broken.txt\t3\t3\t" + n + "\t" +
                                                      std::to_string(first + 2) + "\tno\tnan\t"))
            << summary.out;
        EXPECT_NE(std::string::npos,
                  summary.out.find("fixed.txt\t10\t4\t" + n + "\tholds\tfixed\t" +
                                   std::to_string(first + 2) + "\t"))
            << summary.out;
        EXPECT_NE(std::string::npos,
                  summary.out.find("# settled from generation: mean " + std::to_string(first + 2) +
                                   ".0000, largest " + std::to_string(first + 2) + "\n"))
            << summary.out;
    }
}

// bistabil-seed --trajectory writes a run with its generation 0 first: 101 generations, which
// are numbered as the seed numbers them, and so name the generations FILE.txt's report names.
TEST(StatsCommandTest, NumbersASeedsTrajectoryFromGenerationZero) {
    TempDir dir;
    const std::vector<bistabil_core::Row> rows =
        bistabil_core::Run(bistabil_core::Generator::kGlibc, 1797921325);
    std::ofstream(dir / "FILE.txt", std::ios::binary)
        << bistabil_core::Records(rows, 1, bistabil_core::Generator::kGlibc);
    std::ofstream(dir / "seed.txt", std::ios::binary)
        << bistabil_core::Records(rows, 0, bistabil_core::Generator::kGlibc);
    const RunResult file = Stat({"FILE.txt"}, dir.path());
    ASSERT_EQ(0, file.exit_status) << file.err;
    const std::string settled = file.out.substr(file.out.rfind("# settled: "));
    ASSERT_NE("# settled: no\n", settled);
    const char kNote[] =
        "# numbered from generation 0: 101 generations, as bistabil-seed --trajectory writes a "
        "run (--first sets another)\n";
    EXPECT_EQ(std::string::npos, file.out.find(kNote));

    const RunResult seed = Stat({"seed.txt"}, dir.path());
    ASSERT_EQ(0, seed.exit_status) << seed.err;
    EXPECT_EQ(0u, seed.out.rfind(std::string(kHeader) + "0\t", 0)) << seed.out;
    EXPECT_NE(std::string::npos, seed.out.find("\n100\t")) << seed.out;
    EXPECT_NE(std::string::npos,
              seed.out.find("# width 50, generations 101\n" + std::string(kNote)))
        << seed.out;
    EXPECT_EQ(settled, seed.out.substr(seed.out.rfind("# settled: ")));

    // --first still numbers it, and the report then needs no note.
    const RunResult first = Stat({"--first", "1", "seed.txt"}, dir.path());
    EXPECT_EQ(0u, first.out.rfind(std::string(kHeader) + "1\t", 0)) << first.out;
    EXPECT_EQ(std::string::npos, first.out.find(kNote));

    // A summary's settling generation is FILE.txt's too.
    const RunResult summary = Stat({"--summary", "FILE.txt", "seed.txt"}, dir.path());
    const std::vector<std::string> lines = Lines(summary.out);
    ASSERT_LE(3u, lines.size()) << summary.out;
    const auto settled_from = [](const std::string& line) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6; ++i) std::getline(fields, field, '\t');
        return field;
    };
    EXPECT_EQ(settled_from(lines[1]), settled_from(lines[2])) << summary.out;

    // Only a run of 50 cells is taken for bistabil-seed's.
    EXPECT_EQ(1, bistabil_stats::DefaultFirst(ParseTrajectory(Repeat("0 1 1\n", 101))));
}

TEST(StatsCommandTest, ChecksARunOfTheProgram) {
    TempDir dir;
    ASSERT_EQ(0, RunProgram({kProgram}, dir.path()).exit_status);
    const RunResult run = Stat({}, dir.path());
    EXPECT_EQ(0, run.exit_status) << run.out;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos,
              run.out.find("# width 50, generations 100\n# rule: holds at every step\n"))
        << run.out;
}

// An unreadable one, as for every tool, is in tools_test.cpp.
TEST(StatsCommandTest, ReportsABadTrajectoryAndPrintsNoTable) {
    TempDir dir;
    std::ofstream(dir / "bad.txt") << "0 1\n0 2\n";
    std::ofstream(dir / "wide.txt") << bistabil_test::Repeat("1 ", 16385);
    struct Case {
        const char* name;
        std::string err_start;
    };
    for (const Case& c : {Case{"bad.txt", "bad.txt:2:3: '2' is not a 0 or 1\n"},
                          // Of a trajectory's limits, though nothing is drawn.
                          Case{"wide.txt",
                               "wide.txt:1:32769: more than 16384 values on a line: "
                               "too large for a trajectory\n"}}) {
        SCOPED_TRACE(c.name);
        const RunResult run = Stat({c.name}, dir.path());
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(0u, run.err.rfind(c.err_start, 0)) << run.err;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
}

TEST(StatsCommandTest, AFailedWriteIsAFailure) {
    TempDir dir;
    RunOptions small_disk;
    std::ofstream(dir / "out.txt").close();
    small_disk.stdout_path = dir / "out.txt";
    small_disk.file_size_limit = 64;  // the table of 100 generations does not fit
    for (const char* name : {"run-100.txt", "two-runs-joined.txt"}) {
        SCOPED_TRACE(name);
        const RunResult run = Stat({(kData / name).string()}, dir.path(), small_disk);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("bistabil-stats: write error: File too large\n", run.err);
    }
}

// Whatever the error, the line gives the system's reason, which stdio would forget by the
// time standard output is checked.
TEST(StatsCommandTest, AFailedWriteGivesTheSystemsReason) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace"}));
    struct Case {
        const char* error;
        const char* reason;
    };
    TempDir dir;
    for (const Case& c : {Case{"ESTALE", "Stale file handle"}, Case{"EINVAL", "Invalid argument"},
                          Case{"EIO", "Input/output error"}}) {
        SCOPED_TRACE(c.error);
        // Standard output is a file, so that only the writes to it count, not a runtime's.
        const fs::path out = dir / "out.txt";
        std::ofstream(out).close();
        RunOptions options;
        options.stdout_path = out;
        const RunResult run =
            RunWithFault({{out.string()}, "write", "write", c.error, 1},
                         {Stat.exe(), (kData / "run-100.txt").string()}, dir.path(), options);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("bistabil-stats: write error: " + std::string(c.reason) + "\n", run.err);
    }
}

const char kSummaryHeader[] =
    "file\twidth\tgenerations\tfirst\trule\tsettled\tsettled_from\tfirst_density\tlast_density\t"
    "first_walls\tlast_walls\n";

struct SummaryCase {
    const char* name;
    std::vector<std::string> files;  // in tests/data/, or "-" for one of them on standard input
    int exit_status;
    std::string lines;  // below the header, each file as named
    std::string totals;
    std::string err;
};

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, OneLinePerFileThenTheTotals) {
    const SummaryCase& c = GetParam();
    TempDir dir;
    for (const char* name :
         {"run-100.txt", "settles-fixed.txt", "alternating-ring.txt", "still-changing.txt",
          "two-runs-joined.txt", "single-generation.txt"}) {
        fs::copy_file(kData / name, dir / name);
    }
    std::ofstream(dir / "bad.txt") << "0 1\n0 2\n";
    RunOptions options;
    options.stdin_path = kData / "settles-fixed.txt";
    std::vector<std::string> arguments = {"--summary"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const RunResult run = Stat(arguments, dir.path(), options);
    EXPECT_EQ(c.exit_status, run.exit_status);
    EXPECT_EQ(kSummaryHeader + c.lines + c.totals, run.out);
    EXPECT_EQ(c.err, run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryTest,
    testing::ValuesIn(std::vector<SummaryCase>{
        {"RuleHoldsInAll",
         {"run-100.txt", "alternating-ring.txt", "-", "still-changing.txt"},
         0,
         "run-100.txt\t50\t100\t1\tholds\tfixed\t2\t0.5000\t0.5200\t16\t12\n"
         "alternating-ring.txt\t6\t4\t1\tholds\tperiod-2\t1\t0.5000\t0.5000\t6\t6\n"
         "-\t10\t4\t1\tholds\tfixed\t3\t0.6000\t0.6000\t6\t2\n"
         "still-changing.txt\t12\t4\t1\tholds\tno\tnan\t0.3333\t0.0833\t8\t2\n",
         "# files not read 0\n# runs 4\n# rule holds in 4\n# settled: fixed 2, period 2 1, not at "
         "all 1\n"
         "# settled from generation: mean 2.0000, largest 3\n",
         ""},
        {"BrokenRule",
         {"two-runs-joined.txt", "settles-fixed.txt"},
         3,
         "two-runs-joined.txt\t50\t200\t1\t101\tfixed\t102\t0.5000\t0.6200\t16\t8\n"
         "settles-fixed.txt\t10\t4\t1\tholds\tfixed\t3\t0.6000\t0.6000\t6\t2\n",
         "# files not read 0\n# runs 2\n# rule holds in 1\n# settled: fixed 2, period 2 0, not at "
         "all 0\n"
         "# settled from generation: mean 52.5000, largest 102\n",
         ""},
        {"NoneSettled",
         {"single-generation.txt"},
         0,
         "single-generation.txt\t5\t1\t1\tholds\tno\tnan\t0.6000\t0.6000\t4\t4\n",
         "# files not read 0\n# runs 1\n# rule holds in 1\n# settled: fixed 0, period 2 0, not at "
         "all 1\n"
         "# settled from generation: mean nan, largest nan\n",
         ""},
        // An unreadable file outweighs a broken rule, and the rest is still summarized; the
        // totals count the files not read.
        {"UnreadableAmongThem",
         {"bad.txt", "two-runs-joined.txt", "missing.txt"},
         1,
         "two-runs-joined.txt\t50\t200\t1\t101\tfixed\t102\t0.5000\t0.6200\t16\t8\n",
         "# files not read 2\n# runs 1\n# rule holds in 0\n# settled: fixed 1, period 2 0, not at "
         "all 0\n"
         "# settled from generation: mean 102.0000, largest 102\n",
         "bad.txt:2:3: '2' is not a 0 or 1\n"
         "bistabil-stats: missing.txt: No such file or directory\n"},
    }),
    [](const testing::TestParamInfo<SummaryCase>& test) { return test.param.name; });

TEST(SummaryCommandTest, SummarizesRunsOfTheProgramLikeTheirOwnReports) {
    TempDir dir;
    std::vector<std::string> arguments = {"--summary"};
    std::string settled_lines;
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_EQ(0, RunProgram({kProgram}, dir.path()).exit_status);
        fs::rename(dir / "FILE.txt", dir / name);
        arguments.push_back(name);
        const std::vector<std::string> report = Lines(Stat({name}, dir.path()).out);
        ASSERT_FALSE(report.empty());
        settled_lines += report.back() + '\n';
    }
    const RunResult run = Stat(arguments, dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(8u, lines.size()) << run.out;
    // Each line's settled columns say what the file's own report says.
    for (std::size_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(lines[i]);
        std::istringstream columns(lines[i]);
        std::string file, width, generations, first, rule, settled, from;
        std::getline(columns, file, '\t');
        std::getline(columns, width, '\t');
        std::getline(columns, generations, '\t');
        std::getline(columns, first, '\t');
        std::getline(columns, rule, '\t');
        std::getline(columns, settled, '\t');
        std::getline(columns, from, '\t');
        EXPECT_EQ("50\t100\t1\tholds", width + '\t' + generations + '\t' + first + '\t' + rule);
        const std::string expected = settled == "fixed" ? "# settled: fixed from generation " + from
                                     : settled == "period-2"
                                         ? "# settled: period 2 from generation " + from
                                         : std::string("# settled: no");
        EXPECT_NE(std::string::npos, settled_lines.find(expected + '\n')) << settled_lines;
    }
    EXPECT_EQ("# files not read 0", lines[3]);
    EXPECT_EQ("# runs 2", lines[4]);
    EXPECT_EQ("# rule holds in 2", lines[5]);
}

// Names as find -print0 writes them, more than a command line holds: one table, one set of
// totals, and the errors of coreutils' wc for names that cannot be.
TEST(SummaryCommandTest, ReadsTheNamesOfFiles0From) {
    TempDir dir;
    fs::create_directory(dir / "runs");
    const std::string text = ReadFile(kData / "run-100.txt");
    for (const char* name : {"a.txt", "b c.txt", "d.txt"}) {
        std::ofstream(dir / "runs" / name, std::ios::binary) << text;
    }
    const RunResult expected = Stat({"--summary", "runs/a.txt", "runs/b c.txt"}, dir.path());
    ASSERT_EQ(0, expected.exit_status) << expected.err;

    // The last name may end the file without its NUL.
    std::ofstream(dir / "names", std::ios::binary) << std::string("runs/a.txt\0runs/b c.txt", 23);
    std::ofstream(dir / "names0", std::ios::binary)
        << std::string("runs/a.txt\0runs/b c.txt\0", 24);
    for (const auto& arguments : {std::vector<std::string>{"--summary", "--files0-from=names"},
                                  {"--files0-from", "names0", "--summary"}}) {
        SCOPED_TRACE(arguments[1]);
        const RunResult from = Stat(arguments, dir.path());
        EXPECT_EQ(0, from.exit_status) << from.err;
        EXPECT_EQ(expected.out, from.out);
    }
    RunOptions piped;
    piped.stdin_path = dir / "names0";
    const RunResult from_stdin = Stat({"--summary", "--files0-from=-"}, dir.path(), piped);
    EXPECT_EQ(0, from_stdin.exit_status) << from_stdin.err;
    EXPECT_EQ(expected.out, from_stdin.out);

    // Names that cannot be are reported where they stand in F; the rest are summarized.
    std::ofstream(dir / "bad", std::ios::binary)
        << std::string("runs/a.txt\0\0-\0runs/b c.txt\0", 28);
    struct Case {
        std::vector<std::string> arguments;
        bool from_stdin;
        int exit_status;
        std::string err;
        bool summarized;  // a.txt and b c.txt, as above, and three files not read
    };
    const Case cases[] = {
        {{"--summary", "--files0-from=bad"},
         false,
         1,
         // A "-" of its own is standard input, here empty.
         "bistabil-stats: bad:2: invalid zero-length file name\n-:1:1: empty file",
         true},
        {{"--summary", "--files0-from=-"},
         true,
         1,
         "bistabil-stats: -:2: invalid zero-length file name\n"
         "bistabil-stats: -:3: when reading file names from standard input, no file name of "
         "'-' allowed\n",
         true},
        {{"--summary", "--files0-from=missing"},
         false,
         1,
         "bistabil-stats: cannot open 'missing' for reading: No such file or directory\n",
         false},
        {{"--summary", "--files0-from=runs"},
         false,
         1,
         "bistabil-stats: runs: read error: ",
         false},
        {{"--summary", "--files0-from=names", "runs/d.txt"},
         false,
         2,
         "bistabil-stats: extra operand 'runs/d.txt': file operands cannot be combined with "
         "--files0-from\n",
         false},
        {{"--files0-from=names"},
         false,
         2,
         "bistabil-stats: --files0-from needs --summary\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        RunOptions options;
        if (c.from_stdin) options.stdin_path = dir / "bad";
        const RunResult run = Stat(c.arguments, dir.path(), options);
        EXPECT_EQ(c.exit_status, run.exit_status);
        EXPECT_EQ(0u, run.err.rfind(c.err, 0)) << run.err;
        if (c.summarized) {
            // The empty name, "-" and the empty name that the last NUL of `bad` ends.
            std::string with_three = expected.out;
            const std::string none = "# files not read 0\n";
            with_three.replace(with_three.find(none), none.size(), "# files not read 3\n");
            EXPECT_EQ(with_three, run.out);
        }
    }
}

// Names one a line, as dir /b writes them on Windows (CR LF, perhaps after Notepad's byte order
// mark) or ls on Linux: the same table as the names given as operands. Blanks inside a name
// stay; an empty line names nothing.
TEST(SummaryCommandTest, ReadsTheNamesOfFilesFromOneALine) {
    TempDir dir;
    fs::create_directory(dir / "runs");
    const std::string text = ReadFile(kData / "run-100.txt");
    for (const char* name : {"a.txt", " b c.txt", "d.txt"}) {
        std::ofstream(dir / "runs" / name, std::ios::binary) << text;
    }
    const RunResult expected =
        Stat({"--summary", "runs/a.txt", "runs/ b c.txt", "runs/d.txt"}, dir.path());
    ASSERT_EQ(0, expected.exit_status) << expected.err;
    const struct {
        const char* name;
        std::string list;
    } lists[] = {
        {"CrLf", "runs/a.txt\r\nruns/ b c.txt\r\nruns/d.txt\r\n"},
        {"LfWithoutTheLastEnd", "runs/a.txt\nruns/ b c.txt\nruns/d.txt"},
        {"ByteOrderMarkAndEmptyLines",
         "\xef\xbb\xbfruns/a.txt\r\n\r\nruns/ b c.txt\n\nruns/d.txt\r\n\r\n"},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "list", std::ios::binary) << c.list;
        const RunResult from = Stat({"--summary", "--files-from=list"}, dir.path());
        EXPECT_EQ(0, from.exit_status) << from.err;
        EXPECT_EQ("", from.err);
        EXPECT_EQ(expected.out, from.out);
        RunOptions piped;
        piped.stdin_path = dir / "list";
        const RunResult from_stdin = Stat({"--files-from", "-", "--summary"}, dir.path(), piped);
        EXPECT_EQ(0, from_stdin.exit_status) << from_stdin.err;
        EXPECT_EQ(expected.out, from_stdin.out);
    }

    std::ofstream(dir / "list", std::ios::binary) << "runs/a.txt\r\nruns/missing.txt\r\n";
    const struct {
        std::vector<std::string> arguments;
        int exit_status;
        std::string err;
    } cases[] = {
        {{"--summary", "--files-from=list"},
         1,
         "bistabil-stats: runs/missing.txt: No such file or directory\n"},
        {{"--summary", "--files-from=nowhere"},
         1,
         "bistabil-stats: cannot open 'nowhere' for reading: No such file or directory\n"},
        {{"--summary", "--files-from=list", "runs/d.txt"},
         2,
         "bistabil-stats: extra operand 'runs/d.txt': file operands cannot be combined with "
         "--files-from\n"},
        {{"--summary", "--files-from=list", "--files0-from=list"},
         2,
         "bistabil-stats: only one list of names can be read\n"},
        {{"--files-from=list"}, 2, "bistabil-stats: --files-from needs --summary\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult run = Stat(c.arguments, dir.path());
        EXPECT_EQ(c.exit_status, run.exit_status);
        EXPECT_EQ(0u, run.err.rfind(c.err, 0)) << run.err;
    }
}

// The page's recipe: pandas and numpy load the whole summary with its names, and only its rows,
// even where a name holds a '#', a tab or starts like a comment.
TEST(SummaryCommandTest, PandasAndNumpyLoadItWholeAsThePageSays) {
    TempDir dir;
    RunOptions options;
    // Debian's python3, which its python3-pandas and python3-numpy are for.
    options.environment = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const char* module : {"pandas", "numpy"}) {
        const std::string import = std::string("python3 -c 'import ") + module + "'";
        if (RunProgram({"bash", "-c", import}, dir.path(), options).exit_status != 0) {
            BISTABIL_SKIP_WITHOUT(bistabil_test::Missing(std::string("python3's ") + module));
        }
    }
    std::vector<std::string> arguments = {"--summary", "--first", "7"};
    for (const char* name : {"run.txt", "a#b.txt", "#c.txt", "d\te.txt"}) {
        fs::copy_file(kData / "settles-fixed.txt", dir / name);
        arguments.push_back(name);
    }
    // A file not read leaves the totals as many lines, one of them counting it.
    arguments.push_back("missing.txt");
    std::ofstream(dir / "summary.txt") << Stat(arguments, dir.path()).out;
    const struct {
        const char* module;
        const char* script;
    } recipes[] = {
        {"pandas",
         "import pandas\n"
         "s = pandas.read_csv('summary.txt', sep='\\t', skipfooter=5, engine='python')\n"
         "print(list(s.columns))\n"
         "print(list(s.file), list(s['first']), list(s.settled_from), list(s.last_walls))\n"},
        {"numpy",
         "import numpy\n"
         "s = numpy.genfromtxt('summary.txt', names=True, delimiter='\\t', dtype=None,\n"
         "                     encoding=None, comments=None, skip_footer=5)\n"
         "print(list(s.dtype.names))\n"
         "print(list(s['file_']), list(s['first']), list(s['settled_from']), "
         "list(s['last_walls']))\n"},
    };
    for (const auto& recipe : recipes) {
        SCOPED_TRACE(recipe.module);
        std::ofstream(dir / "load.py") << recipe.script;
        const RunResult run = RunProgram({"bash", "-c", "python3 load.py"}, dir.path(), options);
        ASSERT_EQ(0, run.exit_status) << run.err;
        const std::string file = std::string(recipe.module) == "numpy" ? "file_" : "file";
        EXPECT_EQ("['" + file +
                      "', 'width', 'generations', 'first', 'rule', 'settled', 'settled_from', "
                      "'first_density', 'last_density', 'first_walls', 'last_walls']\n"
                      "['run.txt', 'a#b.txt', './#c.txt', 'd\\\\te.txt'] [7, 7, 7, 7] "
                      "[9, 9, 9, 9] [2, 2, 2, 2]\n",
                  run.out);
    }
}

}  // namespace

// A name may hold what ends a field or a row, or start a comment; each row must still be one
// line of exactly its eleven columns, and none may be dropped as a comment while the totals
// count it. The files are real, named so, and the row's name still opens its file.
TEST(SummaryCommandTest, EveryFileNameStaysInItsOwnColumnOfItsOwnRow) {
    struct Case {
        const char* name;
        std::string file;  // as given on the command line
        std::string written;
    };
    const std::vector<Case> cases = {
        {"Plain", "run.txt", "run.txt"},
        {"Tab", "a\tb.txt", "a\\tb.txt"},
        {"LineFeed", "a\nb.txt", "a\\nb.txt"},
        {"CarriageReturn", "a\rb.txt", "a\\rb.txt"},
        {"Backslash", "a\\tb.txt", "a\\\\tb.txt"},
        {"LeadingHash", "#run.txt", "./#run.txt"},
        {"HashFurtherOn", "sub/#run.txt", "sub/#run.txt"},
        {"ForgedTotals", "#\n# runs 9\n#", "./#\\n# runs 9\\n#"},
    };
    TempDir dir;
    fs::create_directory(dir / "sub");
    const std::string row = "\t10\t4\t1\tholds\tfixed\t3\t0.6000\t0.6000\t6\t2\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(kData / "settles-fixed.txt", dir / c.file,
                      fs::copy_options::overwrite_existing);
        const RunResult run = Stat({"--summary", c.file, c.file}, dir.path());
        EXPECT_EQ(0, run.exit_status) << run.err;
        EXPECT_EQ(kSummaryHeader + c.written + row + c.written + row +
                      "# files not read 0\n# runs 2\n# rule holds in 2\n# settled: fixed 2, period "
                      "2 0, not at all 0\n"
                      "# settled from generation: mean 3.0000, largest 3\n",
                  run.out);
    }
}
