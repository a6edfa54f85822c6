// bistabil-census: the fast path against the plain generators and the reader's measures, its
// lines against bistabil-seed and bistabil-stats run one second at a time, and its tables
// against its own lines.
#include "bistabil-census/census.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bistabil-census/chi_square.h"
#include "bistabil-census/condition.h"
#include "bistabil-stats/stats.h"
#include "core/bits.h"
#include "core/measure_run.h"
#include "core/ring.h"
#include "core/runs.h"
#include "core/summary.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tool.h"
#include "support/trajectory_check.h"
#include "trajectory/trajectory.h"

namespace {

using bistabil_core::Generator;
using bistabil_test::Lines;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;

// The build supplies the three paths. A Tool is called like a function with the arguments, the
// directory to run in and, where needed, options for standard input or the environment; the
// RunResult holds the exit status and both output streams.
const Tool Census(BISTABIL_CENSUS_EXE);
const Tool Seed(BISTABIL_SEED_EXE);
const Tool Stats(BISTABIL_STATS_EXE);

constexpr std::int64_t kSecond = 1797921325;           // 2026-12-22T06:35:25Z
constexpr std::int64_t kTurn = std::int64_t{1} << 31;  // where glibc's signed seed turns over

// The lines that do not start with '#', but for the first, which names the columns.
std::vector<std::string> DataLines(const std::string& text) {
    std::vector<std::string> data;
    bool names = true;
    for (const std::string& line : Lines(text)) {
        // Headings and blank lines are passed over before the flag is looked at, so the line of
        // names is the first plain line wherever the headings end. Text that has headings alone,
        // or nothing after the names, gives an empty list.
        if (line.empty() || line[0] == '#') continue;
        if (!names) data.push_back(line);
        names = false;
    }
    return data;
}

// For every second S, census --each's line is the one that
// bistabil-seed --run S --trajectory | bistabil-stats --summary --first 0 - prints, but for
// the first column.
TEST(CensusEachTest, EachLineIsWhatSeedAndStatsSayOfThatSecond) {
    TempDir dir;
    const struct {
        std::int64_t from;
        std::int64_t to;
    } windows[] = {{0, 39},
                   {kTurn - 20, kTurn + 19},
                   {kSecond, kSecond + 79},
                   // Seeds turn over to 0 again at 2^32 seconds, in 2106.
                   {(std::int64_t{1} << 32) - 20, (std::int64_t{1} << 32) + 19},
                   // The slowest to settle of all: glibc's from generation 20, msvcrt's from 9.
                   {1353185786, 1353185805},
                   {5411, 5430}};
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        for (const auto& window : windows) {
            SCOPED_TRACE(name + " from " + std::to_string(window.from));
            // Both ends of the window belong to it: 0 to 39 is 40 seconds and so 40 lines.
            const RunResult census =
                Census({"--generator", name, "--from", std::to_string(window.from), "--to",
                        std::to_string(window.to), "--each"},
                       dir.path());
            ASSERT_EQ(0, census.exit_status) << census.err;
            const std::vector<std::string> lines = DataLines(census.out);
            // Stops here on a wrong count, since the loop below finds a second's line by its
            // distance from window.from and would read past the end of a short list.
            ASSERT_EQ(static_cast<std::size_t>(window.to - window.from + 1), lines.size());
            for (std::int64_t second = window.from; second <= window.to; ++second) {
                const RunResult run =
                    Seed({"--run", std::to_string(second), "--generator", name, "--trajectory"},
                         dir.path());
                ASSERT_EQ(0, run.exit_status) << run.err;
                // The stream is a temporary, closed at the end of this statement, so the whole
                // trajectory is in the file before the next program reads it. Binary mode keeps
                // the line feeds as they came.
                std::ofstream(dir / "run.txt", std::ios::binary) << run.out;
                RunOptions options;
                options.stdin_path = dir / "run.txt";
                const RunResult stats =
                    Stats({"--summary", "--first", "0", "-"}, dir.path(), options);
                ASSERT_EQ(0, stats.exit_status) << stats.err;
                // The stats line starts with "-", the name of its standard input. With that one
                // character dropped, the rest begins at the tab, and putting the second before it
                // gives the census line. at(0) throws if stats printed no data line, rather than
                // reading past the end.
                const std::string expected = DataLines(stats.out).at(0).substr(1);  // after "-"
                const std::string& line = lines[static_cast<std::size_t>(second - window.from)];
                EXPECT_EQ(std::to_string(second) + expected, line);
            }
        }
    }
}

// The tables, by their '#' lines: each table's rows of numbers. Two blank lines part tables;
// one alone parts the scans of the last, ones at 0 against ones at 100, after each value of
// its first column.
std::vector<std::vector<std::string>> Tables(const std::string& out) {
    // Starts with one empty table, so that rows before the first pair of blank lines have a place
    // to go. The '#' lines are skipped, the names of the columns among them.
    std::vector<std::vector<std::string>> tables(1);
    int blank = 0;
    std::string scan;  // the first column of the last table's rows since the last blank line
    for (const std::string& line : Lines(out)) {
        if (line.empty()) {
            // Tests for exactly two, so a third blank line in a row opens no further table.
            if (++blank == 2) tables.emplace_back();
            scan.clear();
            continue;
        }
        // While one of the first five tables is open, a single blank line is an error; in the
        // sixth, the joint table, it parts two scans. The count is looked at on the first line
        // after the blanks and reset below, even when that line is a comment.
        if (tables.size() < 6) {
            EXPECT_NE(1, blank) << "one blank line alone, before: " << line;
        }
        blank = 0;
        if (line[0] == '#') continue;
        tables.back().push_back(line);
        if (tables.size() == 6) {
            // An empty `scan` means that a blank line has just passed, and any first value may
            // follow. Otherwise the value must repeat: a row starting with 1 directly after one
            // starting with 0 fails, since gnuplot would join the two scans.
            const std::string first = line.substr(0, line.find('\t'));
            EXPECT_TRUE(scan.empty() || scan == first) << "no blank line before: " << line;
            scan = first;
        }
    }
    return tables;
}

// Splits at tabs. An empty field between two tabs is kept, but one after a final tab is not:
// "a\t\tb" gives three fields and "a\t" gives one.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The field of table `t`'s rows that holds its runs: the joint table has two values before it.
std::size_t RunsField(std::size_t t) { return t == 5 ? 2 : 1; }

// The runs of all the rows of table `t`.
long long RunsOf(const std::vector<std::string>& rows, std::size_t t) {
    long long sum = 0;
    // std::stoll throws on a field that holds no number, so a malformed row cannot pass as 0. The
    // sum is 64 bits wide because the uniform tables add up to 2^50.
    for (const std::string& row : rows) sum += std::stoll(Fields(row)[RunsField(t)]);
    return sum;
}

// The tables again from --each's lines: the runs per value of each column.
TEST(CensusTablesTest, CountWhatTheLinesOfEachSecondSay) {
    TempDir dir;
    // Over two msvcrt periods and a few seconds: folded, its residues weigh 2 or 3.
    const std::int64_t from = 1000;
    // 2 * 131072 + 5 = 262149 seconds, both ends counted. Five residues come three times and the
    // other 131067 twice: 15 + 262134 = 262149.
    const std::int64_t to = from + 2 * bistabil_core::kMsvcrtPeriod + 4;
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        SCOPED_TRACE(name);
        const std::vector<std::string> window = {"--generator",        name,   "--from",
                                                 std::to_string(from), "--to", std::to_string(to)};
        // The same window is run twice, once for the tables and once with --each. The lines are
        // then tallied here independently, so that a mistake in the tool's own counting shows as a
        // difference between the two outputs.
        const RunResult tables = Census(window, dir.path());
        ASSERT_EQ(0, tables.exit_status) << tables.err;
        std::vector<std::string> each_arguments = window;
        each_arguments.push_back("--each");
        const RunResult each = Census(each_arguments, dir.path());
        ASSERT_EQ(0, each.exit_status) << each.err;

        std::map<std::string, long long> outcomes;
        std::map<int, long long> settled_from, first_ones, last_ones, last_walls;
        std::map<std::pair<int, int>, long long> joint;
        const std::vector<std::string> lines = DataLines(each.out);
        ASSERT_EQ(static_cast<std::size_t>(to - from + 1), lines.size());
        // Below every possible value, so that the first line sets both variables even if its run
        // is settled from generation 0. The comparison in the loop is strict and the seconds
        // ascend, so among equally slow runs the first second stays.
        int slowest = -1;
        std::string slowest_second;
        long long settled_sum = 0;
        for (const std::string& line : lines) {
            const auto f = Fields(line);
            ASSERT_EQ(11u, f.size()) << line;
            ASSERT_EQ("0", f[3]) << "first: " << line;
            // A run that does not settle has nan for settled_from, which std::stoi below would
            // answer with an exception. Stopping here names the line instead.
            ASSERT_NE("no", f[5]) << line;
            const int settling = std::stoi(f[6]);
            if (settling > slowest) {
                slowest = settling;
                slowest_second = f[0];
            }
            ++outcomes[f[5]];
            if (f[5] != "no") ++settled_from[settling];
            settled_sum += settling;
            // Turns a density back into a count of 50 cells, rounding to the nearest. The half
            // matters: 0.58 has no exact double, and 0.58 * 50 comes out just under 29, which the
            // cast alone would cut to 28.
            const int ones0 = static_cast<int>(std::stod(f[7]) * 50 + 0.5);
            const int ones100 = static_cast<int>(std::stod(f[8]) * 50 + 0.5);
            ++first_ones[ones0];
            ++last_ones[ones100];
            ++last_walls[std::stoi(f[10])];
            ++joint[{ones0, ones100}];
        }

        const auto t = Tables(tables.out);
        ASSERT_EQ(6u, t.size()) << tables.out;
        for (const std::string& row : t[0]) {
            const auto f = Fields(row);
            // operator[] gives 0 for an outcome that no line had, so a printed row of no runs is
            // compared with 0.
            EXPECT_EQ(outcomes[f[0]], std::stoll(f[1])) << row;
        }
        // Compares one table of value, runs and fraction with the tally of the same column.
        // `counts` is taken by value because each checked row is erased from it; the tallies
        // themselves are needed again below, as settled_from is for the slowest run. An ASSERT in
        // here leaves the lambda alone, not the test.
        auto expect_histogram = [](const std::vector<std::string>& rows,
                                   std::map<int, long long> counts, const char* what) {
            SCOPED_TRACE(what);
            long long whole = 0;
            // The total is taken before the loop that erases, since every fraction is measured
            // against all the runs.
            for (const auto& [value, runs] : counts) whole += runs;
            for (const std::string& row : rows) {
                const auto f = Fields(row);
                ASSERT_EQ(3u, f.size()) << row;
                const long long runs = std::stoll(f[1]);
                EXPECT_EQ(counts[std::stoi(f[0])], runs) << row;
                EXPECT_NEAR(static_cast<double>(runs) / static_cast<double>(whole), std::stod(f[2]),
                            1e-8)
                    << row;
                counts.erase(std::stoi(f[0]));
            }
            // What is left had no row in the table. A value may be missing there if no run had it,
            // but a count above 0 here means that runs were dropped from the output.
            for (const auto& [value, runs] : counts) EXPECT_EQ(0, runs) << "no row for " << value;
        };
        expect_histogram(t[1], settled_from, "settled_from");
        expect_histogram(t[2], first_ones, "first_ones");
        expect_histogram(t[3], last_ones, "last_ones");
        expect_histogram(t[4], last_walls, "last_walls");
        // Both counts of ones run from 0 to 50, so the joint table has 51 * 51 = 2601 rows, pairs
        // without a run included. Those compare with the 0 that operator[] supplies.
        EXPECT_EQ(51u * 51u, t[5].size());
        for (const std::string& row : t[5]) {
            const auto f = Fields(row);
            // The parentheses around the first argument are needed: the comma within the braces
            // would otherwise split it into two arguments of the macro.
            EXPECT_EQ((joint[{std::stoi(f[0]), std::stoi(f[1])}]), std::stoll(f[2])) << row;
        }
        const long long slowest_runs = settled_from[slowest];
        // The date is matched only as far as "1970-01-0" because the slowest second is found from
        // the data. The window ends at second 263148, which is on 4 January 1970, so every
        // candidate starts that way.
        EXPECT_NE(std::string::npos,
                  tables.out.find("# slowest to settle: from generation " +
                                  std::to_string(slowest) + ", " + std::to_string(slowest_runs) +
                                  (slowest_runs == 1 ? " run" : " runs") +
                                  ", the first at second " + slowest_second + " (1970-01-0"))
            << tables.out;
        // The mean to 4 decimals, rounded half up, from the sum over the lines.
        const long long runs_counted = static_cast<long long>(lines.size());
        // Whole-number arithmetic, so that no floating-point rounding decides the last digit. The
        // mean in ten-thousandths is 10000 * sum / runs; doubling both sides and adding `runs`
        // rounds a half up. A sum of 5 over 3 runs gives (100000 + 3) / 6 = 16667, printed as
        // 1.6667.
        const long long scaled = (20000 * settled_sum + runs_counted) / (2 * runs_counted);
        char mean[32];
        // The remainder is padded to four digits: 10005 must read 1.0005, not 1.5.
        std::snprintf(mean, sizeof mean, "%lld.%04lld", scaled / 10000, scaled % 10000);
        EXPECT_NE(std::string::npos,
                  tables.out.find("# settled from generation: mean " + std::string(mean) + "\n"))
            << tables.out;
        const std::string runs = ", " + std::to_string(to - from + 1) + " runs\n";
        EXPECT_NE(std::string::npos, tables.out.find(runs)) << tables.out;
        // The glibc run has no such heading to look for, as its seconds are not folded onto a
        // period.
        if (generator == Generator::kMsvcrt) {
            EXPECT_NE(std::string::npos,
                      tables.out.find("131072 distinct runs, one for each residue of the second "
                                      "modulo 131072, each weighted by the seconds of the window "
                                      "that share it: 5 of 3, 131067 of 2\n"))
                << tables.out;
        }
    }
}

// msvcrt's runs repeat every 131072 seconds: every second there is counts as the first
// period's, each run 32768 times.
TEST(CensusTablesTest, MsvcrtsWholeRangeIsItsFirstPeriodWeighted) {
    TempDir dir;
    const RunResult all = Census({"--generator", "msvcrt", "--all"}, dir.path());
    ASSERT_EQ(0, all.exit_status) << all.err;
    // Seconds 0 to 131071 hold each residue once, so these counts are the distinct runs
    // themselves. The whole range has 2^32 / 2^17 = 32768 seconds for each of them.
    const RunResult period =
        Census({"--generator", "msvcrt", "--from", "0", "--to", "131071"}, dir.path());
    ASSERT_EQ(0, period.exit_status) << period.err;
    const auto whole = Tables(all.out);
    const auto first = Tables(period.out);
    ASSERT_EQ(first.size(), whole.size());
    for (std::size_t t = 0; t < first.size(); ++t) {
        // Row by row comparison needs the same number of rows. It holds because a weight
        // multiplies counts and makes no value appear or vanish.
        ASSERT_EQ(first[t].size(), whole[t].size());
        for (std::size_t r = 0; r < first[t].size(); ++r) {
            auto a = Fields(first[t][r]);
            auto b = Fields(whole[t][r]);
            const std::size_t runs = RunsField(t);
            // A row with 3 runs in one period must have 98304 over the whole range.
            EXPECT_EQ(std::stoll(a[runs]) * 32768, std::stoll(b[runs])) << whole[t][r];
            // The joint table has no fraction; its field 2 is the runs. In the others the common
            // factor of 32768 cancels, so the fractions must agree to the last printed character.
            if (t != 5) {
                EXPECT_EQ(a[2], b[2]) << "fraction: " << whole[t][r];
            }
        }
    }
    EXPECT_NE(std::string::npos, all.out.find(": 32768 each\n")) << all.out;
    EXPECT_NE(std::string::npos, all.out.find(", 4294967296 runs\n")) << all.out;
}

// Days as people name them: --from a day is its first second, --to a day its last, in the
// local zone that TZ names, so that the first and last days of a year make the year.
TEST(CensusWindowTest, TakesDaysAloneAsTheLocalDaysFirstAndLastSeconds) {
    TempDir dir;
    bistabil_test::RunOptions berlin;
    // A POSIX zone rule written out in full, so the test does not depend on an installed time zone
    // database. POSIX counts offsets westward: CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday of March to the last Sunday of October.
    berlin.environment = {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
    // The days of the clock change show that local days are not a fixed length. 29 March 2026 has
    // 23 hours, 82800 seconds. On 25 October the window starts at noon, after the change, and its
    // 12 hours are 43200 seconds. The last window also uses the --to=DAY spelling.
    const struct {
        std::vector<std::string> window;
        std::string heading;
    } cases[] = {
        {{"--from", "2026-01-01", "--to", "2026-12-31"},
         "seconds 1767222000 to 1798757999 (2025-12-31T23:00:00Z to 2026-12-31T22:59:59Z), "
         "31536000 runs\n"},
        {{"--from", "2026-03-29", "--to", "2026-03-29"},
         "seconds 1774738800 to 1774821599 (2026-03-28T23:00:00Z to 2026-03-29T21:59:59Z), "
         "82800 runs\n"},
        {{"--from", "2026-10-25 12:00:00", "--to=2026-10-25"},
         "seconds 1792926000 to 1792969199 (2026-10-25T11:00:00Z to 2026-10-25T22:59:59Z), "
         "43200 runs\n"},
    };
    for (const auto& [window, heading] : cases) {
        // window.back() serves both spellings, since in --to=2026-10-25 the option and its value
        // are one argument.
        SCOPED_TRACE(window[1] + " " + window.back());
        std::vector<std::string> arguments = {"--generator", "msvcrt"};
        arguments.insert(arguments.end(), window.begin(), window.end());
        const RunResult run = Census(arguments, dir.path(), berlin);
        EXPECT_EQ(0, run.exit_status) << run.err;
        // A position of 0 demands that the output starts with the heading, rather than having it
        // somewhere.
        EXPECT_EQ(0u, run.out.find("# bistabil-census: generator msvcrt, " + heading)) << run.out;
    }
}

TEST(CensusUsageTest, RefusesAnEachOfMoreThanTenMillionSecondsAndSaysHowToGoOn) {
    TempDir dir;
    for (const char* generator : {"glibc", "msvcrt"}) {
        SCOPED_TRACE(generator);
        const RunResult over = Census(
            {"--generator", generator, "--from", "0", "--to", "10000000", "--each"}, dir.path());
        // Both ends count, so 0 to 10000000 is 10000001 seconds, one more than the limit. The
        // refusal is a usage error: status 2, and nothing on standard output that a reader in a
        // pipe could take for data.
        EXPECT_EQ(2, over.exit_status);
        EXPECT_NE(std::string::npos, over.err.find("at most 10000000 seconds, not 10000001"))
            << over.err;
        EXPECT_NE(std::string::npos, over.err.find("--where")) << over.err;
        // The advice to take one period helps msvcrt alone, whose runs repeat. Comparing the two
        // truth values checks both sides: the hint must be there for msvcrt and absent for glibc.
        EXPECT_EQ(std::string(generator) == "msvcrt",
                  over.err.find("--from 0 --to 131071") != std::string::npos)
            << over.err;
        EXPECT_EQ("", over.out);
    }
    // --where lifts the limit.
    const RunResult where = Census(
        {"--from", "0", "--to", "10000000", "--each", "--where", "settled_from >= 10"}, dir.path());
    EXPECT_EQ(0, where.exit_status) << where.err;
    // Two refusals that need no counting: --each together with --table, and a table name, ones,
    // that is not among the tables.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--all", "--each", "--table", "joint"}, {"--all", "--table", "ones"}}) {
        SCOPED_TRACE(arguments.back());
        const RunResult refused = Census(arguments, dir.path());
        EXPECT_EQ(2, refused.exit_status);
        EXPECT_EQ("", refused.out);
    }
}

using bistabil_census::Condition;
using bistabil_census::Op;
using bistabil_core::RunMeasures;
using bistabil_core::Settled;

// The tail of a message whose column is at fault. It is compared as a whole, so a column added to
// the conditions, renamed or moved must be changed here too.
const char kColumns[] =
    "; the columns: second, width, generations, first, rule, settled, settled_from, "
    "first_density, last_density, first_walls, last_walls, first_ones, last_ones";

// Each malformed condition's message names the part that could not be read and why, as people
// mistype them: another language's operators, characters that look like ASCII ones, and the
// shell's quotes. The columns are listed only where the column is what is wrong.
TEST(ConditionTest, SaysWhatItCannotRead) {
    // Where a message gives an example, it is built from the input: "settled_from => 5" is
    // answered with settled_from >= 5, while "settled_from == ", which has no value to complete
    // it, gets none. In one case "\xff" and "30" are separate literals because a hexadecimal
    // escape takes in all the hex digits after it.
    const struct {
        const char* condition;
        const char* message;
        bool columns;  // the list of the columns follows
    } cases[] = {
        {"", "cannot read the end of the condition: a comparison starts with a column", true},
        {"   ", "cannot read the end of the condition: a comparison starts with a column", true},
        {"foo = 1", "cannot read 'foo' of the condition: no column is named so", true},
        {"first_ones >= 30 and", "cannot read the end of the condition: a comparison follows and",
         true},
        {"first_ones 30",
         "cannot read '30' of the condition: after first_ones comes one of =, !=, <, <=, >, >=",
         false},
        {"first_ones",
         "cannot read the end of the condition: after first_ones comes one of =, !=, <, <=, >, >=",
         false},
        {"first_ones >=! 30",
         "cannot read '>=!' of the condition: after first_ones comes one of =, !=, <, <=, >, >=",
         false},
        {"settled_from == 5",
         "cannot read '==' of the condition: a comparison takes one =, as in settled_from = 5",
         false},
        {"settled_from===5",
         "cannot read '===5' of the condition: a comparison takes one =, as in settled_from = 5",
         false},
        {"settled_from == ", "cannot read '==' of the condition: a comparison takes one =", false},
        {"settled_from => 5",
         "cannot read '=>' of the condition: greater or equal is >=, as in settled_from >= 5",
         false},
        {"settled_from =< nan",
         "cannot read '=<' of the condition: less or equal is <=, as in settled_from <= nan",
         false},
        {"settled <> fixed",
         "cannot read '<>' of the condition: not equal is !=, as in settled != fixed", false},
        {"first_ones >=", "cannot read the end of the condition: first_ones takes a number", false},
        {"first_ones >= 30and settled = fixed",
         "cannot read '30and' of the condition: first_ones takes a number", false},
        {"first_density >= 1e-3",
         "cannot read '1e-3' of the condition: first_density takes a number", false},
        {"first_density >= .", "cannot read '.' of the condition: first_density takes a number",
         false},
        {"first_ones = 3:0", "cannot read '3:0' of the condition: first_ones takes a number",
         false},
        {"settled = 3", "cannot read '3' of the condition: settled takes fixed, period-2 or no",
         false},
        {"settled > fixed",
         "cannot read 'fixed' of the condition: a word is compared by = or != alone", false},
        {"rule = broken", "cannot read 'broken' of the condition: rule takes holds or a number",
         false},
        {"settled_from = never",
         "cannot read 'never' of the condition: settled_from takes a number or nan", false},
        {"first_walls = nan", "cannot read 'nan' of the condition: first_walls takes a number",
         false},
        {"second > soon", "cannot read 'soon' of the condition: second takes a number or a TIME",
         false},
        {"second > 1e9", "cannot read '1e9' of the condition: second takes a number or a TIME",
         false},
        {"second > -", "cannot read '-' of the condition: second takes a number or a TIME", false},
        {"second > 5x", "cannot read '5x' of the condition: second takes a number or a TIME",
         false},
        {"first_ones >= 30 settled_from >= 5",
         "cannot read 'settled_from' of the condition: comparisons are joined by and", false},
        {"first_ones >= 30 or settled_from >= 5",
         "cannot read 'or' of the condition: comparisons are joined by and", false},
        // Control characters shown as the shell writes them, not sent to the terminal.
        {"first_ones >= 3\r0", "cannot read $'3\\r0' of the condition: first_ones takes a number",
         false},
        {"fi\x01rst = 1", "cannot read $'fi\\001rst' of the condition: no column is named so",
         true},
        // Characters that look like ASCII ones, by code point and name, with what to type.
        {"settled_from >= \u22125",
         "cannot read '\u22125' of the condition: its U+2212 MINUS SIGN is no ASCII character; "
         "type '-5' instead",
         false},
        {"settled_from >=\u00a05",
         "cannot read '>=\u00a05' of the condition: its U+00A0 NO-BREAK SPACE is no ASCII "
         "character; type an ordinary space for it",
         false},
        {"first_ones = 3\u20135",
         "cannot read '3\u20135' of the condition: its U+2013 EN DASH is no ASCII character; type "
         "'3-5' instead",
         false},
        {"first_ones >= \uff13\uff10",
         "cannot read '\uff13\uff10' of the condition: its U+FF13 FULLWIDTH DIGIT THREE is no "
         "ASCII character; type '30' instead",
         false},
        {"\uff46irst_ones \u2265 30",
         "cannot read '\uff46irst_ones' of the condition: its U+FF46 FULLWIDTH LATIN SMALL LETTER "
         "F is no ASCII character; type 'first_ones' instead",
         false},
        {"first_ones \u2265 30",
         "cannot read '\u2265' of the condition: its U+2265 GREATER-THAN OR EQUAL TO is no ASCII "
         "character; type '>=' instead",
         false},
        {"first_ones\u200b = 30",
         "cannot read 'first_ones\u200b' of the condition: its U+200B ZERO WIDTH SPACE is no "
         "ASCII character; type 'first_ones' instead",
         false},
        {"first_ones = 30 and \u200b",
         "cannot read '\u200b' of the condition: its U+200B ZERO WIDTH SPACE is no ASCII "
         "character, and shows nothing: delete it",
         false},
        {"first_ones \uff1e= 30",
         "cannot read '\uff1e=' of the condition: its U+FF1E FULLWIDTH GREATER-THAN SIGN is no "
         "ASCII character; type '>=' instead",
         false},
        {"first_ones \uff04 30",  // a full-width form without a name in the table
         "cannot read '\uff04' of the condition: its U+FF04 is no ASCII character; type '$' "
         "instead",
         false},
        {"caf\u00e9 = 1",
         "cannot read 'caf\u00e9' of the condition: its U+00E9 is no ASCII character; write the "
         "condition in ASCII",
         false},
        {"first_ones = \xff"
         "30",
         "cannot read $'\\xFF30' of the condition: its byte 0xFF is neither ASCII nor UTF-8; "
         "write the condition in ASCII",
         false},
        {"first_ones = 3\xe2\x88",
         "cannot read $'3\\xE2\\x88' of the condition: its byte 0xE2 is neither ASCII nor UTF-8; "
         "write the condition in ASCII",
         false},
        {"\u201cfirst_ones >= 30\u201d",
         "cannot read '\u201cfirst_ones' of the condition: its U+201C LEFT DOUBLE QUOTATION MARK "
         "is no ASCII character; the shell quotes with ' and \" alone, so that it passed this "
         "one on",
         false},
        // The shell's quotes, passed on: cmd.exe takes ' as any other character.
        {"'first_ones >= 30 and settled_from >= 5'",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone, as in --where \"first_ones >= 30 and settled_from >= 5\"",
         false},
        {" 'first_ones >= 30' ",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone, as in --where \"first_ones >= 30\"",
         false},
        {"'settled_from",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone",
         false},
        {"first_ones >= 30'",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone",
         false},
        {"''",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone",
         false},
        {"\"first_ones >= 30\"",
         "the shell's quote \" reached the condition: quote it once, with \" in cmd.exe, as in "
         "--where \"first_ones >= 30\"",
         false},
        {"settled = 'fixed'",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        std::string error;
        // Parse returns an empty optional on failure and leaves the reason in `error`. The text is
        // then compared whole, not searched, so that a word too many fails as well.
        EXPECT_FALSE(Condition::Parse(c.condition, error));
        EXPECT_EQ(std::string(c.message) + (c.columns ? kColumns : ""), error);
    }
    // On the command line: a usage error, its one line, then the usage once.
    TempDir dir;
    // Three of the failures again through the program, to see that the message reaches the user
    // behind the option's name. The pairs leave out the list of columns, because the first line is
    // compared only at its start.
    const std::pair<const char*, const char*> typed[] = {
        {"foo = 1", "cannot read 'foo' of the condition: no column is named so"},
        {"settled_from == 5",
         "cannot read '==' of the condition: a comparison takes one =, as in settled_from = 5"},
        {"'first_ones >= 30'",
         "the shell's quote ' reached the condition, as cmd.exe passes ' on: in cmd.exe quote it "
         "with \" alone, as in --where \"first_ones >= 30\""},
    };
    for (const auto& [condition, message] : typed) {
        SCOPED_TRACE(condition);
        const RunResult bad = Census({"--all", "--where", condition}, dir.path());
        EXPECT_EQ(2, bad.exit_status);
        EXPECT_EQ("", bad.out);
        const std::vector<std::string> lines = Lines(bad.err);
        // Guards lines[1] below, which would be out of range if the usage were missing.
        ASSERT_GE(lines.size(), 2u) << bad.err;
        EXPECT_EQ(0u, lines[0].find(std::string("bistabil-census: option '--where': ") + message))
            << bad.err;
        EXPECT_EQ(0u, lines[1].find("usage: ")) << bad.err;
        // The first and the last occurrence are the same one, so the usage is printed once and not
        // again by an outer handler.
        EXPECT_EQ(bad.err.find("usage: "), bad.err.rfind("usage: ")) << bad.err;
    }
}

// The heading names the condition on one '#' line, whatever spaces it was written with: a
// line feed in it would start a line that pandas and gnuplot read as data.
TEST(ConditionTest, HeadingNamesTheConditionOnOneLine) {
    TempDir dir;
    const RunResult run = Census(
        {"--from", "0", "--to", "10", "--where", " first_ones >= 30\n\tand  settled_from >= 3\n"},
        dir.path());
    ASSERT_EQ(0, run.exit_status) << run.err;
    for (const std::string& line : Lines(run.out)) EXPECT_NE("and", line.substr(0, 3)) << line;
    // Every run of spaces, tabs and line feeds has become one space, and those at either end are
    // gone.
    EXPECT_NE(std::string::npos, run.out.find("\n# where first_ones >= 30 and settled_from >= 3\n"))
        << run.out;
}

// The condition that --help shows, pasted into a POSIX shell: the quotes keep its '>' from
// the shell, and it reaches the tool whole.
TEST(ConditionTest, TheHelpsExampleRunsAsShownInAShell) {
    TempDir dir;
    const RunResult help = Census({"--help"}, dir.path());
    ASSERT_EQ(0, help.exit_status) << help.err;
    std::smatch example;
    // The help wraps its text, so the example may be broken across lines. Each line feed with the
    // indentation after it becomes one space again. The result needs a name of its own because the
    // match refers into this string.
    const std::string text = std::regex_replace(help.out, std::regex("\n +"), " ");
    // The captured group includes both quotes, so the shell below gets the condition exactly as a
    // user would paste it.
    ASSERT_TRUE(std::regex_search(text, example, std::regex("such as ('[^']*')"))) << help.out;
    const RunResult run = RunProgram(
        {"sh", "-c",
         std::string(BISTABIL_CENSUS_EXE) + " --from 0 --to 10 --where " + example[1].str()},
        dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\n# where first_ones >= 30 and settled_from >= 5\n"))
        << run.out;
    // An unquoted >= would be a redirection: the shell would put the output into a file named "="
    // in this directory. An empty directory shows that none was made.
    EXPECT_TRUE(bistabil_test::DirectoryEntries(dir.path()).empty());
}

// A run with the given measures. The walls are the same in each, 20 at first and 4 at last, and
// the remaining members keep their defaults, under which the rule holds.
RunMeasures Measures(Settled settled, int settled_from, int first_ones, int last_ones) {
    RunMeasures run;
    run.settled = settled;
    run.settled_from = settled_from;
    run.first_ones = first_ones;
    run.last_ones = last_ones;
    run.first_walls = 20;
    run.last_walls = 4;
    return run;
}

// The condition `text` reads as; it must be one.
Condition Read(const std::string& text) {
    std::string error;
    const auto condition = Condition::Parse(text, error);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must give
    // one. A text that cannot be read therefore yields a default Condition with a recorded
    // failure, which callers can test by HasFailure before they go on.
    EXPECT_TRUE(condition) << text << ": " << error;
    return condition.value_or(Condition());
}

// The ones of `seconds` that `condition` keeps, as "1 2 ".
std::string SecondsKept(const std::string& condition, const std::vector<std::int64_t>& seconds) {
    const Condition read = Read(condition);
    std::string kept;
    for (const std::int64_t second : seconds) {
        // All seconds are tried with the same default run, so the result depends on the
        // comparisons of the second. A comparison of a measure would keep or drop the whole list.
        if (read.Matches(RunMeasures(), second)) kept += std::to_string(second) + " ";
    }
    return kept;
}

// Numbers compare exactly as the columns show them, words only by = and !=, and a word is no
// number: nan and holds are neither below nor above one.
TEST(ConditionTest, ComparesAsTheColumnsShow) {
    // The ones stand close to the bounds used below: 30 of 50 is exactly 0.6, 29 is 0.58 and 31 is
    // 0.62. The last run has 0 in its settled_from member but is unsettled, so the column shows
    // nan.
    const RunMeasures fixed30 = Measures(Settled::kFixed, 3, 30, 25);
    const RunMeasures fixed29 = Measures(Settled::kFixed, 0, 29, 0);
    const RunMeasures blinking = Measures(Settled::kPeriodTwo, 7, 31, 50);
    const RunMeasures unsettled = Measures(Settled::kNo, 0, 25, 24);
    // The unsettled run shows that nan is no number: "settled_from <= 0" leaves it out although
    // its member is 0, while "settled_from != 3" keeps it, as nan differs from 3. In the same way
    // "rule < 5" is false for all four, because holds is a word.
    const struct {
        const char* condition;
        std::vector<bool> matches;  // fixed30, fixed29, blinking, unsettled
    } cases[] = {
        {"first_density = 0.6", {true, false, false, false}},
        {"first_density=0.60000000000000000000000", {true, false, false, false}},
        {"first_density > 0.59999", {true, false, true, false}},
        {"first_density >= .6", {true, false, true, false}},
        {"first_density < 0.6", {false, true, false, true}},
        {"first_ones != 30", {false, true, true, true}},
        {"last_density <= 0.5 and last_ones >= 24", {true, false, false, true}},
        {"last_ones = 0", {false, true, false, false}},
        {"last_ones=50", {false, false, true, false}},
        {"settled = fixed", {true, true, false, false}},
        {"settled != fixed", {false, false, true, true}},
        {"settled = period-2", {false, false, true, false}},
        {"settled = no", {false, false, false, true}},
        {"settled_from > 2", {true, false, true, false}},
        {"settled_from <= 0", {false, true, false, false}},
        {"settled_from != 3", {false, true, true, true}},
        {"settled_from = nan", {false, false, false, true}},
        {"settled_from != nan", {true, true, true, false}},
        {"settled_from > -1.5", {true, true, true, false}},
        {"rule = holds and width = 50 and generations = 101 and first = 0",
         {true, true, true, true}},
        {"rule < 5", {false, false, false, false}},
        {"rule != holds", {false, false, false, false}},
        {"width != 50", {false, false, false, false}},
        {"first = 1", {false, false, false, false}},
        {"first_walls = 20 and last_walls < 5", {true, true, true, true}},
        {"  first_ones>=30   and\tsettled_from>=5 ", {false, false, true, false}},
    };
    // In the order of the `matches` above; the two lists are joined by index.
    const RunMeasures* runs[] = {&fixed30, &fixed29, &blinking, &unsettled};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        const Condition condition = Read(c.condition);
        // Stops at a condition that could not be read, since the default Condition that Read gives
        // instead would add four misleading failures.
        ASSERT_FALSE(HasFailure());
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.matches[i], condition.Matches(*runs[i], kSecond)) << "run " << i;
        }
    }
    // Seconds are whole: a bound between two keeps the one on its side, an equality with
    // neither keeps none, an inequality with neither every one.
    const struct {
        // Fractions act through the whole seconds around them: "second < 104.5" still keeps 104,
        // and "second > 99.5" begins with 100. A bound below all seconds, such as "second > -1.5",
        // takes nothing away.
        const char* condition;
        const char* kept;  // of 98 to 106
    } seconds[] = {
        {"second >= 100 and second != 102 and second < 104.5", "100 101 103 104 "},
        {"second > 99.5 and second <= 101.9 and second != 101.5", "100 101 "},
        {"second < 100 and second > -1.5", "98 99 "},
        {"second = 105 and second != 104 and second >= 105", "105 "},
        {"second = 105.5", ""},
        {"second = 105 and second = 104", ""},
        {"second != 103 and second != 103 and second > 102.0", "104 105 106 "},
        {"second <= 99 and second >= 100", ""},
    };
    for (const auto& c : seconds) {
        // The nine seconds reach beyond the bounds on both sides, so a bound that is off by one
        // keeps a second too many or too few. An empty string means that none was kept.
        EXPECT_EQ(c.kept, SecondsKept(c.condition, {98, 99, 100, 101, 102, 103, 104, 105, 106}))
            << c.condition;
    }
}

// A VALUE of any length is compared digit by digit, against a density's exact ones of 50:
// no float's rounding, and no limit on the digits.
TEST(ConditionTest, ComparesNumbersOfAnyLengthExactly) {
    // 30 and 29 ones are exactly 0.6 and 0.58, the two densities that the long numbers below come
    // closest to.
    const RunMeasures fixed30 = Measures(Settled::kFixed, 3, 30, 25);
    const RunMeasures fixed29 = Measures(Settled::kFixed, 0, 29, 0);
    // As a double, 0.6000000000000000001 is the same number as 0.6, so a comparison in floating
    // point would call them equal. 18446744073709551646 would wrap round to 30 in 64 unsigned bits
    // and match the first run. A negative zero equals 0, and leading or trailing zeros change
    // nothing.
    const struct {
        const char* condition;
        bool thirty, twenty_nine;
    } cases[] = {
        {"first_density = 0.6", true, false},
        {"first_density = 0.6000000000000000001", false, false},
        {"first_density != 0.6000000000000000001", true, true},
        {"first_density < 0.6000000000000000001", true, true},
        {"first_density > 0.59999999999999999999999999", true, false},
        {"first_density = 0000000000000000000000000.60000000000000000000000000", true, false},
        {"first_density = 0.58000000000000000000000000000001", false, false},
        {"first_density <= 0.58000000000000000000000000000001", false, true},
        {"first_ones = 30.0000000000000000000000000001", false, false},
        {"first_ones < 30.0000000000000000000000000001", true, true},
        {"first_ones > 29.9999999999999999999999999999", true, false},
        {"first_ones < 100000000000000000000000000000", true, true},
        {"first_ones > -100000000000000000000000000000", true, true},
        {"first_ones = 18446744073709551646", false, false},  // 30 more than 2^64
        {"last_ones = -0.000000000000000000000000", false, true},
    };
    for (const auto& c : cases) {
        const Condition condition = Read(c.condition);
        EXPECT_EQ(c.thirty, condition.Matches(fixed30, kSecond)) << c.condition;
        EXPECT_EQ(c.twenty_nine, condition.Matches(fixed29, kSecond)) << c.condition;
    }
    // The bounds lie outside a signed 64-bit number on both sides: 9223372036854775808 is one
    // above its largest value and -9223372036854775809 one below its smallest. Each must act as a
    // number beyond every second, not as an overflow or as the nearest value that fits.
    const struct {
        const char* condition;
        const char* kept;  // of 0 to 3 and the last second a TIME can name
    } seconds[] = {
        {"second < 100000000000000000000", "0 1 2 3 253402300799 "},
        {"second > -100000000000000000000", "0 1 2 3 253402300799 "},
        {"second = 100000000000000000000", ""},
        {"second != 100000000000000000000", "0 1 2 3 253402300799 "},
        {"second >= 9223372036854775808", ""},  // 2^63
        {"second < -9223372036854775809", ""},
        {"second <= 1.99999999999999999999999", "0 1 "},
        {"second > 2.00000000000000000000001", "3 253402300799 "},
        {"second = 3.00000000000000000000000", "3 "},
        {"second = 253402300799.000000000000000000001", ""},
    };
    for (const auto& c : seconds) {
        EXPECT_EQ(c.kept, SecondsKept(c.condition, {0, 1, 2, 3, 253402300799})) << c.condition;
    }
    // On the command line, what the census counts.
    TempDir dir;
    // The lines of one table over the seconds 0 to 999, its names first. Comparing such lists
    // compares the printed output, so a difference in any count or fraction shows.
    const auto table = [&dir](const std::string& name, const std::vector<std::string>& where) {
        std::vector<std::string> arguments = {"--from", "0", "--to", "999", "--table", name};
        arguments.insert(arguments.end(), where.begin(), where.end());
        const RunResult run = Census(arguments, dir.path());
        EXPECT_EQ(0, run.exit_status) << run.err;
        return Lines(run.out);
    };
    // A bound far above every second must leave the count as it is without a condition.
    EXPECT_EQ(table("outcome", {}),
              table("outcome", {"--where", "second < 100000000000000000000"}));
    const std::vector<std::string> every = table("first_ones", {});
    // No ring of 50 cells has more than 50 ones, so this is the table of a count of no runs. A
    // density a little above 0.6 belongs to no count of ones and must give the same lines.
    const std::vector<std::string> none = table("first_ones", {"--where", "first_ones > 50"});
    EXPECT_EQ(none, table("first_ones", {"--where", "first_density = 0.6000000000000000001"}));
    const std::vector<std::string> thirty = table("first_ones", {"--where", "first_density = 0.6"});
    ASSERT_EQ(every.size(), thirty.size());
    for (std::size_t row = 1; row < every.size(); ++row) {
        const auto all = Fields(every[row]);
        const auto selected = Fields(thirty[row]);
        EXPECT_EQ(all[0] == "30" ? all[1] : "0", selected[1]) << thirty[row];
    }
}

// Every fraction, below 0 or above, against every column of whole numbers under each
// operator: kept exactly where the arithmetic says, never by a rounding toward 0.
TEST(ConditionTest, AFractionMeetsAWholeNumberColumnAsArithmeticSays) {
    // Each fraction lies strictly between `floor` and floor + 1.
    const struct {
        const char* text;
        // The whole number below the fraction, which for a negative one is not what dropping the
        // digits gives: -2.25 has -3 here, where a cut toward 0 would say -2.
        int floor;
    } fractions[] = {
        {"-100.75", -101},
        {"-2.25", -3},
        {"-1.5", -2},
        {"-0.5", -1},
        {"-.5", -1},
        {"-0.0000000000000000000000001", -1},
        {"0.0000000000000000000000001", 0},
        {"0.5", 0},
        {"+0.5", 0},
        {"1.5", 1},
        {"2.9999999999999999999999999", 2},
        {"3.0000000000000000000000001", 3},
        {"24.5", 24},
        {"30.02", 30},
        {"49.99", 49},
        {"50.5", 50},
        {"99.5", 99},
        {"100.5", 100},
        {"101.5", 101},
    };
    // All six operators are tried with every column and every fraction, so a mistake made by one
    // operator on one side of 0 cannot hide.
    const struct {
        const char* text;
        Op op;
    } ops[] = {{"=", Op::kEqual},        {"!=", Op::kNotEqual}, {"<", Op::kLess},
               {"<=", Op::kLessOrEqual}, {">", Op::kGreater},   {">=", Op::kGreaterOrEqual}};
    // The column, the values its runs take here, and the measure that shows `value` in a fixed
    // run: none for the second, whose value is the run's second, and the columns every run
    // shares.
    const struct {
        // The name as a condition writes it. The range beside it is tried in full, both ends
        // included, and a column that has the same value in every run has a range of one.
        const char* column;
        int from, to;
        int RunMeasures::*measure;
    } columns[] = {
        {"second", 0, 3, nullptr},
        {"first_ones", 0, 50, &RunMeasures::first_ones},
        {"last_ones", 0, 50, &RunMeasures::last_ones},
        {"first_walls", 0, 50, &RunMeasures::first_walls},
        {"last_walls", 0, 50, &RunMeasures::last_walls},
        {"settled_from", 0, 100, &RunMeasures::settled_from},
        {"rule", 1, 100, &RunMeasures::rule_broken_at},
        {"generations", 101, 101, nullptr},
        {"width", 50, 50, nullptr},
        {"first", 0, 0, nullptr},
    };
    for (const auto& column : columns) {
        const bool second = std::string(column.column) == "second";
        for (const auto& op : ops) {
            for (const auto& fraction : fractions) {
                const std::string text =
                    std::string(column.column) + " " + op.text + " " + fraction.text;
                SCOPED_TRACE(text);
                const Condition condition = Read(text);
                std::string wrong;
                for (int value = column.from; value <= column.to; ++value) {
                    // With 30.02 the floor is 30: 30 and everything under it lie below, and 31 is
                    // the first value above. Since a whole number cannot equal the fraction, one
                    // truth value settles all six operators.
                    const bool below = value <= fraction.floor;  // and never equal
                    // Inequality holds for every value and equality for none, so kEqual needs no
                    // term here and comes out false.
                    const bool expected =
                        op.op == Op::kNotEqual ||
                        ((op.op == Op::kLess || op.op == Op::kLessOrEqual) && below) ||
                        ((op.op == Op::kGreater || op.op == Op::kGreaterOrEqual) && !below);
                    RunMeasures run;
                    // An unsettled run would show nan for settled_from, whatever number the member
                    // holds, and every ordering would then be false.
                    run.settled = Settled::kFixed;
                    if (column.measure != nullptr) run.*column.measure = value;
                    // The loop's value is the second itself for the second column. For the others
                    // it sits in the run or is a constant, and any second will do.
                    const bool kept = condition.Matches(run, second ? value : kSecond);
                    // Collected and reported once for each condition, so that one message shows
                    // all the values on the wrong side.
                    if (kept != expected) wrong += std::to_string(value) + " ";
                }
                EXPECT_EQ("", wrong) << "kept or left out wrongly";
            }
        }
    }
}

// A comparison of a column that every run of a census shares selects all runs or none, which
// one line on standard error says; the count is what it is, and the census goes on.
TEST(ConditionTest, SaysWhatAColumnThatEveryRunSharesSelects) {
    const struct {
        const char* condition;
        // One note for each comparison of a shared column, in the order of the condition. It
        // quotes the comparison with its spaces put in order, "first=1" as 'first = 1', and
        // columns that differ from run to run get none.
        std::vector<std::string> notes;
    } cases[] = {
        {"generations = 100",
         {"generations is 101 in every run of a census: 'generations = 100' selects none of them"}},
        {"first=1", {"first is 0 in every run of a census: 'first = 1' selects none of them"}},
        {"first_ones > 3 and width >= 50 and first != 0.5",
         {"width is 50 in every run of a census: 'width >= 50' selects all of them",
          "first is 0 in every run of a census: 'first != 0.5' selects all of them"}},
        {"first_ones > 3 and settled_from < 4", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.notes, Read(c.condition).Notes()) << c.condition;
    TempDir dir;
    // Runs the outcome table over the same hundred seconds with whatever is added, so that two
    // results differ by the condition alone.
    const auto census = [&dir](const std::vector<std::string>& where) {
        std::vector<std::string> arguments = {"--from", "0", "--to", "99", "--table", "outcome"};
        arguments.insert(arguments.end(), where.begin(), where.end());
        return Census(arguments, dir.path());
    };
    const RunResult every = census({});
    const RunResult none = census({"--where", "first_ones > 50"});
    // A count of none through an ordinary column draws no note: what is reported is a comparison
    // that cannot tell runs apart, not an empty result.
    ASSERT_EQ("", none.err);
    // Each condition is paired with the result it must reproduce. The address of that result also
    // tells which word to expect below, "none" or "all".
    for (const auto& [where, same] : std::vector<std::pair<std::string, const RunResult*>>{
             {"generations = 100", &none}, {"first = 1", &none}, {"first = 0", &every}}) {
        SCOPED_TRACE(where);
        const RunResult run = census({"--where", where});
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ(same->out, run.out);
        const std::vector<std::string> lines = Lines(run.err);
        // One line and no more: the note is no error, so no usage follows it and the status stays
        // 0.
        ASSERT_EQ(1u, lines.size()) << run.err;
        EXPECT_EQ(0u, lines[0].find("bistabil-census: ")) << run.err;
        EXPECT_NE(std::string::npos, lines[0].find(same == &none ? "none" : "all")) << run.err;
    }
}

// second takes a TIME as --from and --to do, in each of its forms, as the second that --from
// starts at: --where selects exactly the TIMEs that --from takes.
TEST(CensusWhereTest, TakesTheTimesThatFromTakesForTheSecond) {
    TempDir dir;
    RunOptions japan;
    // Nine hours ahead of UTC, as POSIX counts westward offsets positive. Times written without a
    // zone are read in it, so 15:35:25 here is 06:35:25Z.
    japan.environment = {"TZ=JST-9"};
    constexpr std::int64_t kMidnight = 1797865200;  // 2026-12-22T00:00:00+09:00
    // Nine spellings of one instant: the bare and the @ number, UTC, explicit offsets with and
    // without a colon, and local time with a T or a space. The forms with a space also show that a
    // value of two words is read whole within a condition.
    const std::pair<std::string, std::int64_t> times[] = {
        {"1797921325", kSecond},
        {"@1797921325", kSecond},
        {"2026-12-22T06:35:25Z", kSecond},
        {"2026-12-22T15:35:25+09:00", kSecond},
        {"2026-12-22T07:35:25+0100", kSecond},
        {"2026-12-22T15:35:25", kSecond},
        {"2026-12-22 15:35:25", kSecond},
        {"2026-12-22 15:35:25+09:00", kSecond},
    };
    for (const auto& [time, second] : times) {
        SCOPED_TRACE(time);
        // Five seconds with the one named in the middle, so that each operator has seconds to keep
        // and to drop on both sides.
        const std::vector<std::string> window = {"--from", std::to_string(second - 2), "--to",
                                                 std::to_string(second + 2), "--each"};
        // Gives the exit status and the seconds kept in one string. A failed run then reads
        // differently from one that kept nothing, which is "0: ".
        const auto selected = [&](const std::string& condition) {
            std::vector<std::string> arguments = window;
            arguments.insert(arguments.end(), {"--where", condition});
            const RunResult run = Census(arguments, dir.path(), japan);
            std::string seconds;
            for (const std::string& line : DataLines(run.out)) seconds += Fields(line)[0] + " ";
            return std::to_string(run.exit_status) + ": " + seconds;
        };
        // First makes sure that --from accepts this spelling, since the comparison below rests on
        // both options reading it alike.
        const RunResult from =
            Census({"--from", time, "--to", std::to_string(second)}, dir.path(), japan);
        ASSERT_EQ(0, from.exit_status) << from.err;
        // A second near the named one as text with a space after it. The space parts the entries
        // of an expected list and does no harm at the end of a condition's value.
        const auto n = [second](int plus) { return std::to_string(second + plus) + " "; };
        EXPECT_EQ("0: " + n(0), selected("second = " + time));
        EXPECT_EQ("0: " + n(-2) + n(-1), selected("second < " + time));
        EXPECT_EQ("0: " + n(1) + n(2), selected("second > " + time + " and first >= 0"));
        // Mixes the spelled time with bare numbers in one condition. Of the offsets -2 to 2, the
        // first bound leaves 0, 1 and 2, and the inequality then takes away 2.
        EXPECT_EQ("0: " + n(0) + n(1), selected("second >= " + time + " and second != " + n(2) +
                                                "and second > " + n(-2)));
        EXPECT_EQ("0: " + n(-2) + n(-1), selected("second<" + time + " and second<=" + time));
    }
    // A day alone is every second of it, as --from takes its first and --to its last: seen
    // at both of its ends.
    const auto day_selects = [&](std::int64_t around, const std::string& op) {
        const RunResult run =
            Census({"--from", std::to_string(around - 2), "--to", std::to_string(around + 1),
                    "--each", "--where", "second " + op + " 2026-12-22"},
                   dir.path(), japan);
        std::string seconds;
        for (const std::string& line : DataLines(run.out)) {
            seconds += std::to_string(std::stoll(Fields(line)[0]) - around) + " ";
        }
        return std::to_string(run.exit_status) + ": " + seconds;
    };
    // The zone has no summer time, so the day is 86400 seconds long.
    constexpr std::int64_t kNextMidnight = kMidnight + 86400;
    // A day is a stretch and each operator must choose the right end of it. "<" stops before the
    // day's first second, while "<=" runs to its last, so around the day's start it keeps all four
    // offsets. ">" begins after the last second and keeps nothing there, but both seconds of the
    // next day.
    const struct {
        const char* op;
        const char* at_start;  // of the seconds -2 to 1 around the day's first
        const char* at_end;    // and around the next day's first
    } days[] = {
        {"=", "0: 0 1 ", "0: -2 -1 "},        {"<", "0: -2 -1 ", "0: "},
        {"<=", "0: -2 -1 0 1 ", "0: -2 -1 "}, {">", "0: ", "0: 0 1 "},
        {">=", "0: 0 1 ", "0: -2 -1 0 1 "},
    };
    for (const auto& day : days) {
        SCOPED_TRACE(day.op);
        EXPECT_EQ(day.at_start, day_selects(kMidnight, day.op));
        EXPECT_EQ(day.at_end, day_selects(kNextMidnight, day.op));
    }
    const RunResult not_a_day =
        Census({"--from", "0", "--to", "9", "--where", "second != 2026-12-22"}, dir.path(), japan);
    // Refused as a usage error rather than read as some single second of the day.
    EXPECT_EQ(2, not_a_day.exit_status);
    EXPECT_NE(std::string::npos, not_a_day.err.find("a day is many seconds")) << not_a_day.err;
    // A TIME that is none says why, as --from does.
    const RunResult skipped = Census(
        {"--from", "0", "--to", "9", "--where", "second >= 2026-13-01T00:00:00Z"}, dir.path());
    EXPECT_EQ(2, skipped.exit_status);
    EXPECT_NE(std::string::npos,
              skipped.err.find("option '--where': '2026-13-01T00:00:00Z' is not a TIME"))
        << skipped.err;
    // The @ makes this a TIME, which must lie within the range of seeds. A bare number of the same
    // size would be an ordinary bound that every second meets.
    const RunResult late =
        Census({"--from", "0", "--to", "9", "--where", "second < @999999999999"}, dir.path());
    EXPECT_EQ(2, late.exit_status);
    EXPECT_NE(std::string::npos,
              late.err.find("'@999999999999' is outside the times a seed can come from"))
        << late.err;
}

// What a line of --each says, for the conditions below to be checked by hand.
struct Line {
    // The fields are those the conditions below look at. The densities are kept as counts of ones,
    // so that the hand-written filters compare whole numbers.
    std::int64_t second;
    std::string settled;
    int settled_from;
    int first_ones;
    int last_ones;
    int first_walls;
    int last_walls;
};

Line ReadLine(const std::string& text) {
    // Fields 1 to 4, the width, generations, first and rule columns, are skipped. The count is
    // checked by EXPECT because the function has to return a Line, so a short line is reported
    // before its fields are read.
    const auto f = Fields(text);
    EXPECT_EQ(11u, f.size()) << text;
    return {std::stoll(f[0]),
            f[5],
            std::stoi(f[6]),
            static_cast<int>(std::stod(f[7]) * 50 + 0.5),
            static_cast<int>(std::stod(f[8]) * 50 + 0.5),
            std::stoi(f[9]),
            std::stoi(f[10])};
}

// --where against --each filtered by hand: its lines are those lines, and its tables count
// them, over a window that msvcrt folds, each second of a distinct run that matches listed.
TEST(CensusWhereTest, SelectsWhatAFilterOfEachSays) {
    TempDir dir;
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const std::int64_t from = 1000;
    const std::int64_t to = from + 2 * kPeriod + 4;
    // Seven seconds into the second period, so that bounds at `middle` cut residues apart: some
    // lose the second of the first period and keep that of the next.
    const std::int64_t middle = from + kPeriod + 7;
    const struct {
        std::string condition;
        // The same condition written in C++. The lambdas capture `from` and `middle` by value, and
        // a density becomes ones of 50: below 0.3 is fewer than 15, and 0.5 is 25.
        std::function<bool(const Line&)> keeps;
    } cases[] = {
        {"first_ones >= 30 and settled_from >= 5",
         [](const Line& l) { return l.first_ones >= 30 && l.settled_from >= 5; }},
        {"first_density<0.3", [](const Line& l) { return l.first_ones < 15; }},
        {"last_density = 0.5 and last_walls != 2",
         [](const Line& l) { return l.last_ones == 25 && l.last_walls != 2; }},
        {"settled = fixed and settled_from <= 1 and first_walls > 28",
         [](const Line& l) {
             return l.settled == "fixed" && l.settled_from <= 1 && l.first_walls > 28;
         }},
        {"second >= " + std::to_string(middle) + " and second != " + std::to_string(middle + 3) +
             " and last_ones > 40",
         [middle](const Line& l) {
             return l.second >= middle && l.second != middle + 3 && l.last_ones > 40;
         }},
        // A residue's seconds in two periods, both excluded, and a bound between seconds.
        {"second > " + std::to_string(from + 3) + " and second <= " + std::to_string(middle + 2) +
             ".5 and second != " + std::to_string(from + 6) +
             " and second != " + std::to_string(from + 6 + kPeriod),
         [from, middle](const Line& l) {
             // The bound of middle + 2.5 keeps middle + 2. The residue of from + 6 has no other
             // second in the window, as from + 6 + 2 * kPeriod lies past its end, so with both
             // excluded its run must count for nothing.
             return l.second > from + 3 && l.second <= middle + 2 && l.second != from + 6 &&
                    l.second != from + 6 + kPeriod;
         }},
        {"width != 50", [](const Line&) { return false; }},
    };
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        const std::vector<std::string> window = {"--generator",        name,   "--from",
                                                 std::to_string(from), "--to", std::to_string(to)};
        std::vector<std::string> each_arguments = window;
        each_arguments.push_back("--each");
        const RunResult each = Census(each_arguments, dir.path());
        ASSERT_EQ(0, each.exit_status) << each.err;
        const std::vector<std::string> all = DataLines(each.out);
        ASSERT_EQ(static_cast<std::size_t>(to - from + 1), all.size());
        for (const auto& c : cases) {
            SCOPED_TRACE(name + " where " + c.condition);
            std::vector<std::string> expected;
            std::map<int, long long> settled_from;
            // One pass builds both answers: the lines that --each must print, in their order, and
            // how many of them each generation of settling has.
            for (const std::string& line : all) {
                const Line l = ReadLine(line);
                if (!c.keeps(l)) continue;
                expected.push_back(line);
                ++settled_from[l.settled_from];
            }
            std::vector<std::string> where = each_arguments;
            where.insert(where.end(), {"--where", c.condition});
            const RunResult selected = Census(where, dir.path());
            ASSERT_EQ(0, selected.exit_status) << selected.err;
            // Compared as whole lines, so the filter may neither reorder nor reformat what it lets
            // through.
            EXPECT_EQ(expected, DataLines(selected.out));
            EXPECT_NE(std::string::npos, selected.out.find("\n# where " + c.condition + "\n"))
                << selected.out;
            EXPECT_NE(std::string::npos,
                      selected.out.find("\n# runs " + std::to_string(expected.size()) + "\n"))
                << selected.out;

            where.erase(where.begin() + static_cast<std::ptrdiff_t>(window.size()));  // --each
            where.insert(where.end(), {"--table", "settled_from"});
            const RunResult table = Census(where, dir.path());
            ASSERT_EQ(0, table.exit_status) << table.err;
            const std::vector<std::string> rows = Lines(table.out);
            ASSERT_FALSE(rows.empty());
            // Rows of 0 are left out, because the tally made from the lines has entries only for
            // values that occurred. Without that the two maps would differ wherever the table
            // prints an empty row.
            std::map<int, long long> counted;
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const auto f = Fields(rows[i]);
                if (std::stoll(f[1]) != 0) counted[std::stoi(f[0])] = std::stoll(f[1]);
            }
            EXPECT_EQ(settled_from, counted) << table.out;
        }
    }
}

// msvcrt over every second: each distinct run that matches weighs the seconds it stands for
// that the condition keeps, 32768 each, or 32767 where it keeps the seconds from 2^17 on.
TEST(CensusWhereTest, WeighsMsvcrtsDistinctRunsByTheSecondsSelected) {
    TempDir dir;
    const std::string condition = "first_ones > 27 and settled_from >= 3";
    // One period with each distinct run counted once. The counts over every second must be these
    // times the weight.
    const RunResult period = Census({"--generator", "msvcrt", "--from", "0", "--to", "131071",
                                     "--where", condition, "--table", "first_ones"},
                                    dir.path());
    ASSERT_EQ(0, period.exit_status) << period.err;
    // The added bound removes seconds 0 to 131071, exactly one for every residue, so each weight
    // falls from 32768 to 32767.
    for (const auto& [where, weight] : std::vector<std::pair<std::string, long long>>{
             {condition, 32768}, {condition + " and second >= 131072", 32767}}) {
        SCOPED_TRACE(where);
        const RunResult all =
            Census({"--generator", "msvcrt", "--all", "--where", where, "--table", "first_ones"},
                   dir.path());
        ASSERT_EQ(0, all.exit_status) << all.err;
        const auto first = Lines(period.out);
        const auto whole = Lines(all.out);
        ASSERT_EQ(first.size(), whole.size());
        long long runs = 0;
        for (std::size_t r = 1; r < first.size(); ++r) {
            const auto a = Fields(first[r]);
            const auto b = Fields(whole[r]);
            EXPECT_EQ(std::stoll(a[1]) * weight, std::stoll(b[1])) << whole[r];
            // With every run weighted alike, the fractions do not depend on the weight and must
            // print the same.
            EXPECT_EQ(a[2], b[2]) << "fraction: " << whole[r];
            runs += std::stoll(a[1]);
        }
        // If the condition matched nothing, every product above would be 0 and the comparison
        // would prove nothing.
        EXPECT_GT(runs, 0);
    }
}

// Comparisons of the second counted for each distinct msvcrt run rather than second by
// second: every table and the slowest run's first second as every second run gives them,
// also where the first second of the slowest run's residue is excluded, and the next too.
TEST(CensusWhereTest, CountsTheSecondsOfAFoldedWindowAsEverySecondRunWould) {
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    // Three periods and 18 seconds, so 18 residues have four seconds here and the rest three.
    const bistabil_core::Window window{1000, 1000 + 3 * kPeriod + 17};
    const bistabil_core::Plan folded = bistabil_core::PlanFor(Generator::kMsvcrt, window);
    ASSERT_TRUE(folded.folded);
    // A plan for the same window with folding switched off. The runs are then made second by
    // second, which gives the answer that the folded count is measured against.
    const bistabil_core::Plan every{window, window, false};
    const auto count = [](const bistabil_core::Plan& plan, const std::string& text) {
        return bistabil_census::Count(Generator::kMsvcrt, plan, 4, nullptr, Read(text));
    };
    const auto n = [](std::int64_t second) { return std::to_string(second); };
    const std::int64_t low = window.from + 5;  // every residue twice or more
    // Starts and ends inside periods, and the upper bound lies between two seconds. How many
    // seconds a residue keeps therefore depends on where it falls, so one common weight would be
    // wrong.
    const std::string interval =
        "second > " + n(low) + " and second <= " + n(window.from + 2 * kPeriod + 9) + ".5";
    const bistabil_census::Tally truth = count(every, interval);
    ASSERT_GT(truth.runs(), 0);
    // Found from the unfolded count. The conditions below exclude this very second, then also the
    // one a period later, which forces the folded count to look for the next second of that
    // residue that is still selected.
    const std::int64_t slowest = truth.slowest_second;
    // Besides the excluded slowest seconds, the list has a residue that loses two of its seconds
    // together with a bound on a measure, a start between two seconds, a single second, the
    // window's last second excluded, and a range wholly before the window that keeps nothing.
    const std::vector<std::string> conditions = {
        interval,
        interval + " and second != " + n(slowest),
        interval + " and second != " + n(slowest + kPeriod) + " and second != " + n(slowest),
        interval + " and second != " + n(low + 3) + " and second != " + n(low + 3 + kPeriod) +
            " and settled_from >= 2",
        "second >= 1000.5 and second != 1001 and second < 2000",
        "second = " + n(window.from + 2 * kPeriod + 4),
        "second != " + n(window.to) + " and first_ones > 30",
        "second >= 5 and second < 999",
    };
    for (const std::string& condition : conditions) {
        SCOPED_TRACE(condition);
        const auto expected = Lines(bistabil_census::FormatTables("", count(every, condition)));
        const auto tables = Lines(bistabil_census::FormatTables("", count(folded, condition)));
        ASSERT_EQ(expected.size(), tables.size());
        // Line by line rather than as one text, so that a failure shows the row that differs.
        for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(expected[i], tables[i]);
    }
    // Makes sure that excluding the slowest second changed the answer; otherwise the second
    // condition would test nothing. conditions[1] depends on the order of the list above.
    EXPECT_NE(slowest, count(every, conditions[1]).slowest_second);
}

// One table alone: its names on a plain first line, then its rows as in the whole output,
// the joint table's scans a blank line apart.
TEST(CensusTableTest, PrintsOneTableUnderItsColumnNames) {
    TempDir dir;
    const std::vector<std::string> window = {"--from", std::to_string(kSecond), "--to",
                                             std::to_string(kSecond + 9999)};
    const RunResult whole = Census(window, dir.path());
    ASSERT_EQ(0, whole.exit_status) << whole.err;
    const auto tables = Tables(whole.out);
    ASSERT_EQ(6u, tables.size());
    // In the order in which the whole output prints its tables, so that index t stands for the
    // same table in all three lists.
    const char* names[] = {"outcome",   "settled_from", "first_ones",
                           "last_ones", "last_walls",   "joint"};
    const char* columns[] = {"outcome\truns\tfraction",    "settled_from\truns\tfraction",
                             "first_ones\truns\tfraction", "last_ones\truns\tfraction",
                             "last_walls\truns\tfraction", "first_ones\tlast_ones\truns"};
    for (std::size_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(names[t]);
        std::vector<std::string> arguments = window;
        arguments.insert(arguments.end(), {"--table", names[t]});
        const RunResult one = Census(arguments, dir.path());
        ASSERT_EQ(0, one.exit_status) << one.err;
        const std::vector<std::string> lines = Lines(one.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(columns[t], lines[0]);
        std::vector<std::string> rows;
        std::size_t blank = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // No heading may follow the line of names, so that a reader expecting plain columns
            // needs no setting for comments. An empty line has no first character, so a space
            // stands in for it.
            EXPECT_NE('#', lines[i].empty() ? ' ' : lines[i][0]) << lines[i];
            if (lines[i].empty()) {
                ++blank;
                // After each value of ones at generation 0, of its 51 rows.
                EXPECT_EQ(51 * blank, rows.size());
                // No two blank lines in a row: these would part tables, not scans.
                EXPECT_FALSE(lines[i - 1].empty());
            } else {
                rows.push_back(lines[i]);
            }
        }
        // 51 and not 50: a blank line also follows the last scan. The other tables have none.
        EXPECT_EQ(t == 5 ? 51u : 0u, blank);
        EXPECT_EQ(tables[t], rows);
    }
}

// A condition that no run meets: no fraction of no runs, and no settling row for no run.
TEST(CensusTableTest, ACountOfNoRunsHasNoFractionsAndNoSettlingRows) {
    TempDir dir;
    // More ones than the ring has cells, so the window is counted in full and no run is kept.
    const RunResult none = Census({"--from", std::to_string(kSecond), "--to",
                                   std::to_string(kSecond + 999), "--where", "first_ones > 50"},
                                  dir.path());
    ASSERT_EQ(0, none.exit_status) << none.err;
    const auto tables = Tables(none.out);
    ASSERT_EQ(6u, tables.size());
    EXPECT_TRUE(tables[1].empty()) << "settled_from has rows for no run";
    // The joint table, index 5, is left out because it has no column of fractions.
    for (const std::size_t t : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(t);
        ASSERT_FALSE(tables[t].empty());
        for (const std::string& row : tables[t]) {
            // Everything after the value itself: a count of 0, then nan, because 0 of 0 runs has
            // no fraction.
            EXPECT_EQ("0\tnan", row.substr(row.find('\t') + 1)) << row;
        }
    }
}

// Every row of 50 cells: the counts that are known without the rule, and the same tables
// however they are asked for.
TEST(CensusUniformTest, CountsEveryRowOnceInEachTable) {
    TempDir dir;
    const RunResult whole = Census({"--generator", "uniform"}, dir.path());
    ASSERT_EQ(0, whole.exit_status) << whole.err;
    // --all names what the uniform generator counts in any case, so the two outputs must agree to
    // the byte.
    EXPECT_EQ(whole.out, Census({"--generator", "uniform", "--all"}, dir.path()).out);
    const std::vector<std::string> lines = Lines(whole.out);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(
        "# bistabil-census: generator uniform, every row of 50 cells once, 2^50 = "
        "1125899906842624 runs",
        lines[0]);
    const std::string slowest =
        "# slowest to settle: from generation 24, 100 runs, one of them the row ";
    // The row is whichever of the 100 the count found, so the line is compared as far as its fixed
    // part, and the check after it asks that one character for each of the 50 cells remains.
    ASSERT_EQ(0u, lines[5].rfind(slowest, 0)) << lines[5];
    EXPECT_EQ(50u, lines[5].size() - slowest.size());
    const auto tables = Tables(whole.out);
    ASSERT_EQ(6u, tables.size());
    // The two rows of period 2 are the alternating ones, each turning into the other. 2 / 2^50 is
    // 1.77635684e-15, and the remaining fraction is so near 1 that it prints as 1.
    EXPECT_EQ((std::vector<std::string>{"fixed\t1125899906842622\t1", "period-2\t2\t1.77635684e-15",
                                        "no\t0\t0"}),
              tables[0]);
    // Table 0 was compared in full above. Each of the others sorts the same rows by another
    // measure, so its counts must add up to 2^50 as well.
    for (std::size_t t = 1; t < 6; ++t) EXPECT_EQ(1LL << 50, RunsOf(tables[t], t)) << t;
    long long choose = 1;  // C(50, k)
    for (int k = 0; k <= 50; ++k) {
        EXPECT_EQ(std::to_string(choose), Fields(tables[2][static_cast<std::size_t>(k)])[1]) << k;
        // C(50, k + 1) from C(50, k). Multiplying before dividing keeps the division exact: 1 * 50
        // / 1 = 50, then 50 * 49 / 2 = 1225. The largest product stays far below the limit of 64
        // bits.
        choose = choose * (50 - k) / (k + 1);
    }
    const RunResult joint = Census({"--generator", "uniform", "--table", "joint"}, dir.path());
    ASSERT_EQ(0, joint.exit_status) << joint.err;
    // The rows, one line of names and the 51 blank lines after the scans.
    EXPECT_EQ(tables[5].size() + 52, Lines(joint.out).size());
}

// A --where counts the selected rows of each table: those of the whole count, whichever
// measures it names, and a density as the ones it stands for.
TEST(CensusUniformTest, WhereKeepsTheRowsOfTheValuesItSelects) {
    TempDir dir;
    const auto tables = Tables(Census({"--generator", "uniform"}, dir.path()).out);
    ASSERT_EQ(6u, tables.size());
    const struct {
        const char* where;
        // Index of the table that shows the measure compared. The other tables count the same
        // selection by measures that the condition does not name, so there is no simple rule for
        // their rows.
        std::size_t table;
        std::function<bool(int)> kept;
    } cases[] = {
        {"settled_from >= 5", 1, [](int v) { return v >= 5; }},
        {"first_ones != 25 and first_ones < 40", 2, [](int v) { return v != 25 && v < 40; }},
        {"first_density >= 0.6", 2, [](int v) { return v >= 30; }},
        {"last_ones <= 10", 3, [](int v) { return v <= 10; }},
        {"last_density > 0.5", 3, [](int v) { return v > 25; }},
        {"last_walls = 4", 4, [](int v) { return v == 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const RunResult run = Census({"--generator", "uniform", "--where", c.where}, dir.path());
        ASSERT_EQ(0, run.exit_status) << run.err;
        const auto selected = Tables(run.out);
        ASSERT_EQ(6u, selected.size());
        const auto& whole = tables[c.table];
        const auto& kept = selected[c.table];
        // The table under a condition may be shorter than the whole one but not longer, so that
        // whole[v] exists for each of its rows.
        ASSERT_LE(kept.size(), whole.size());
        for (std::size_t v = 0; v < kept.size(); ++v) {
            // The row's index serves as its value, since the rows count up from 0. A value that
            // the condition selects keeps its full count, because every row of cells with that
            // value is selected with it.
            EXPECT_EQ(c.kept(static_cast<int>(v)) ? Fields(whole[v])[1] : "0", Fields(kept[v])[1])
                << v;
        }
    }
    // Every measure named at once: as many rows in each table, and none that a run of the
    // example row would not select.
    const RunResult all = Census({"--generator", "uniform", "--where",
                                  "rule = holds and settled = fixed and settled_from >= 3 and "
                                  "first_ones >= 20 and last_ones < 45 and first_walls <= 12 and "
                                  "last_walls >= 2 and width = 50 and generations = 101 and "
                                  "first = 0"},
                                 dir.path());
    ASSERT_EQ(0, all.exit_status) << all.err;
    const auto selected = Tables(all.out);
    ASSERT_EQ(6u, selected.size());
    // Every selected row of cells is counted once in each table, so the five sums must be the
    // same. The first is also tested to be above 0, or five equal zeros would pass.
    std::vector<long long> sums;
    for (std::size_t t = 1; t < 6; ++t) sums.push_back(RunsOf(selected[t], t));
    EXPECT_GT(sums[0], 0);
    for (const long long sum : sums) EXPECT_EQ(sums[0], sum);
    const std::string marker = "one of them the row ";
    const auto at = all.out.find(marker);
    ASSERT_NE(std::string::npos, at) << all.out;
    bistabil_core::Bits row = 0;
    for (int i = 0; i < bistabil_core::kCells; ++i) {
        // The example is printed with cell 0 first, and cell i is bit i of the row, so the text
        // runs from the lowest bit upward.
        if (all.out[at + marker.size() + static_cast<std::size_t>(i)] == '1') {
            row |= bistabil_core::Bits{1} << i;
        }
    }
    // Measures the printed row afresh by the plain method and puts it to the condition. The
    // comparisons left out here are those of columns that every run shares, and settled and rule.
    EXPECT_TRUE(Read("settled_from >= 3 and first_ones >= 20 and last_ones < 45 and "
                     "first_walls <= 12 and last_walls >= 2")
                    .MatchesRun(bistabil_core::MeasureRunPlain(row)));
}

using bistabil_census::AgainstLine;
using bistabil_census::ChiSquareAbove;
using bistabil_census::Table;
using bistabil_census::Tally;

TEST(ChiSquareTest, GivesTheTailOfTheDistribution) {
    const struct {
        double chi_square;
        int freedom;
        double p;
    } known[] = {{3.841459, 1, 0.05},
                 {6.634897, 1, 0.01},
                 {18.307038, 10, 0.05},
                 {7.5, 2, 0.0235177459},
                 {0, 4, 1}};
    for (const auto& k : known) {
        // The tolerance is relative to p, so a small probability is held to as many digits as a
        // large one. With 2 degrees of freedom the tail is e^(-x/2): 7.5 gives e^-3.75 =
        // 0.0235177459.
        EXPECT_NEAR(k.p, ChiSquareAbove(k.chi_square, k.freedom), k.p * 1e-6)
            << k.chi_square << " on " << k.freedom;
    }
    // Far out in the tail, where 1 - cdf would be 0: e^(-x/2) on 2 degrees of freedom.
    EXPECT_NEAR(std::exp(-600.0), ChiSquareAbove(1200, 2), std::exp(-600.0) * 1e-9);
}

// Bins of fewer than five expected runs pooled with the next, the last of them with the one
// before, in the order the table prints them.
TEST(ChiSquareTest, PoolsTheBinsThatExpectFewerThanFiveRuns) {
    Tally uniform;
    // The first five bins expect one run each and become one bin of 5, the first 10 stands alone,
    // and the last 1 joins the 10 before it. The expected runs are then 5, 10 and 11.
    uniform.first_ones = {1, 1, 1, 1, 1, 10, 10, 1};
    // Set by hand to the sum of first_ones, 5 + 20 + 1 = 26, so that every table of the tally
    // stands for the same number of runs.
    uniform.outcomes[static_cast<std::size_t>(bistabil_core::Settled::kFixed)] = 26;
    Tally tally;
    tally.outcomes = uniform.outcomes;
    tally.first_ones = {0, 0, 0, 0, 0, 15, 10, 1};
    // (0 - 5)^2 / 5 + (15 - 10)^2 / 10 + (11 - 11)^2 / 11 on 3 bins.
    EXPECT_EQ("against uniform: chi-square 7.5 on 2 degrees of freedom, p 0.0235177\n",
              AgainstLine(Table::kFirstOnes, tally, uniform));
    // 10^5 times as many runs, all with no one: every bin expects five and more.
    tally.outcomes[static_cast<std::size_t>(bistabil_core::Settled::kFixed)] = 2600000;
    // Expected runs scale with the tally, so a bin of 1 in 26 now expects 100000 and nothing is
    // pooled: 8 bins, 7 degrees of freedom. The first bin gives 2500000^2 / 100000 = 6.25e7, and
    // the others, all empty, add their expected 2.5e6, which makes 6.5e7.
    tally.first_ones = {2600000};
    const std::string line = AgainstLine(Table::kFirstOnes, tally, uniform);
    EXPECT_EQ(0u, line.rfind("against uniform: chi-square 6.5e+07 on 7 degrees of freedom, ", 0))
        << line;
    // The last 13 characters, the line feed included. So small a probability underflows a double,
    // and the line gives a bound instead of a 0.
    EXPECT_EQ(", p < 1e-300\n", line.substr(line.size() - 13)) << line;
    // A tally compared with itself shows no difference, and the pooling still leaves 3 bins and so
    // 2 degrees of freedom.
    EXPECT_EQ("against uniform: chi-square 0 on 2 degrees of freedom, p 1\n",
              AgainstLine(Table::kFirstOnes, uniform, uniform));
}

// Uniform rows from a fixed generator, so that the test is the same each time: none of the
// tables tells them from every row counted once.
TEST(ChiSquareTest, RandomRowsPassAgainstEveryRow) {
    std::mt19937_64 random(20261226);
    Tally tally;
    for (int i = 0; i < 1000000; ++i) {
        // The mask keeps the low 50 bits, one for each cell. The C++ standard fixes the output of
        // mt19937_64 for a seed, so the rows are the same on every platform.
        const bistabil_core::Bits row = random() & bistabil_core::kRingMask;
        // Each row counts once. Its second is given as 0 because a random row comes from none, and
        // the tables compared below do not use it.
        tally.Add(bistabil_core::MeasureRunPlain(row), 0, 1);
    }
    const Tally uniform = bistabil_census::CountEveryRow();
    for (const Table table : {Table::kOutcome, Table::kSettledFrom, Table::kFirstOnes,
                              Table::kLastOnes, Table::kLastWalls, Table::kJoint}) {
        const std::string line = AgainstLine(table, tally, uniform);
        const auto at = line.find(", p ");
        ASSERT_NE(std::string::npos, at) << line;
        // Skips the four characters of ", p " and reads the number after them. The bound is low
        // because six tables are tested, and an ordinary p of a few hundredths in one of them is
        // no sign of a fault.
        EXPECT_GT(std::stod(line.substr(at + 4)), 1e-4) << line;
    }
}

TEST(CensusAgainstTest, ComparesEachTableWithAsManyUniformRows) {
    TempDir dir;
    // Against itself: nothing to tell apart.
    const RunResult same = Census({"--generator", "uniform", "--against", "uniform"}, dir.path());
    ASSERT_EQ(0, same.exit_status) << same.err;
    int tests = 0;
    for (const std::string& line : Lines(same.out)) {
        if (line.rfind("# against uniform: ", 0) == 0) {
            ++tests;
            EXPECT_NE(std::string::npos, line.find("chi-square 0 on ")) << line;
            // The last five characters, so that p is exactly 1 and not a number that begins with
            // 1.
            EXPECT_EQ(", p 1", line.substr(line.size() - 5)) << line;
        }
    }
    // One test for each table. Without this count the loop would also pass on an output that has
    // no such line.
    EXPECT_EQ(6, tests);
    for (const auto& table : Tables(same.out)) {
        for (const std::string& row : table) {
            // The residual is the last column. It is 0 where the count equals the expected one;
            // nan is accepted for rows where it cannot be formed.
            const std::string residual = Fields(row).back();
            EXPECT_TRUE(residual == "0" || residual == "nan") << row;
        }
    }
    // msvcrt's seconds hold 2^17 distinct rows: against uniform, each counts once.
    const RunResult every =
        Census({"--generator", "msvcrt", "--all", "--against", "uniform"}, dir.path());
    ASSERT_EQ(0, every.exit_status) << every.err;
    EXPECT_NE(std::string::npos, every.out.find("each counted once against uniform rows"));
    const RunResult period =
        Census({"--generator", "msvcrt", "--from", "0", "--to", "131071", "--against", "uniform"},
               dir.path());
    ASSERT_EQ(0, period.exit_status) << period.err;
    const auto tables = Tables(every.out);
    // Without --against, the whole range weighs each run by 32768. Here the weight is dropped, so
    // the full range and a single period must give identical tables, down to the residuals.
    EXPECT_EQ(Tables(period.out), tables);
    // The first row's total shows it directly: 131072 = 2^17 runs, not 2^32.
    EXPECT_EQ("fixed\t131072\t1", Fields(tables[0][0])[0] + "\t" + Fields(tables[0][0])[1] + "\t" +
                                      Fields(tables[0][0])[2]);
    // --table keeps its one line of names, with the new columns; its test goes to standard
    // error.
    const RunResult one =
        Census({"--generator", "msvcrt", "--all", "--against", "uniform", "--table", "last_ones"},
               dir.path());
    ASSERT_EQ(0, one.exit_status) << one.err;
    const std::vector<std::string> lines = Lines(one.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("last_ones\truns\tfraction\texpected\tresidual", lines[0]);
    // tables[3] is last_ones in the whole output. The rows, with their two added columns, must not
    // depend on whether the table is printed alone.
    EXPECT_EQ(tables[3], std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_EQ(0u, one.err.rfind("against uniform: chi-square ", 0)) << one.err;
    // The line on standard error ends in its line feed, so this finds it as one complete heading
    // line of the whole output, after "# ".
    EXPECT_NE(std::string::npos, every.out.find("# " + one.err));
}

// Comparisons of the second over --all give what the same window given by --from and --to
// gives, but for the heading, which names the narrowed window and the one given; msvcrt's
// folded too, and its tables and --each alike.
TEST(CensusWhereTest, TheComparisonsOfTheSecondNarrowTheWindowGiven) {
    TempDir dir;
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const std::int64_t from = kSecond;
    const std::int64_t to = kSecond + 3 * kPeriod + 16;
    // The upper bound is half a second past `to`, so it keeps `to` itself and the selected seconds
    // are exactly from `from` to `to`.
    const std::string bounds =
        "second >= " + std::to_string(from) + " and second < " + std::to_string(to) + ".5";
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{}, std::vector<std::string>{"--each"}}) {
            for (const std::string& runs :
                 {std::string(""), std::string(" and settled_from >= 7")}) {
                SCOPED_TRACE(name + (mode.empty() ? " tables" : " each") + runs);
                if (!mode.empty() && runs.empty()) continue;  // 393,233 lines
                // The two command lines carry the same condition and differ in the window alone:
                // --all in one, --from and --to in the other.
                std::vector<std::string> all = {"--generator", name, "--all", "--where",
                                                bounds + runs};
                std::vector<std::string> window = {
                    "--generator",      name,      "--from",     std::to_string(from), "--to",
                    std::to_string(to), "--where", bounds + runs};
                all.insert(all.end(), mode.begin(), mode.end());
                window.insert(window.end(), mode.begin(), mode.end());
                const RunResult narrowed = Census(all, dir.path());
                const RunResult given = Census(window, dir.path());
                ASSERT_EQ(0, narrowed.exit_status) << narrowed.err;
                ASSERT_EQ(0, given.exit_status) << given.err;
                std::vector<std::string> lines = Lines(narrowed.out);
                ASSERT_GT(lines.size(), 2u);
                EXPECT_EQ(
                    "# narrowed by the comparisons of the second from the window given, seconds 0 "
                    "to 4294967295 (1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z)",
                    lines[1]);
                // With the extra heading gone, the rest must be the output for the given window,
                // the first line included. That line therefore names the narrowed seconds and not
                // the whole range.
                lines.erase(lines.begin() + 1);
                EXPECT_EQ(Lines(given.out), lines);
                EXPECT_EQ(0u, lines[0].find("# bistabil-census: generator " + name + ", seconds " +
                                            std::to_string(from) + " to " + std::to_string(to)))
                    << lines[0];
            }
        }
    }
}

// A condition whose seconds are none, by its bounds or between two seconds, counts no runs: the
// heading says why, the tables count nothing, and --each has no line.
TEST(CensusWhereTest, SecondsThatNoneMeetAreACountOfNoRuns) {
    TempDir dir;
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        // Four ways to keep no second: bounds that contradict each other, an equality between two
        // seconds, a bound below 0, and one at 2^32, the first second after the range.
        for (const char* condition : {"second > 10 and second < 5", "second = 7.5", "second < -1",
                                      "second >= 4294967296"}) {
            SCOPED_TRACE(name + " where " + condition);
            const std::string heading =
                "# bistabil-census: generator " + name +
                ", seconds 0 to 4294967295 (1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z), 0 runs: "
                "the comparisons of the second keep none of them\n# where " +
                condition + "\n";
            const RunResult tables =
                Census({"--generator", name, "--all", "--where", condition}, dir.path());
            ASSERT_EQ(0, tables.exit_status) << tables.err;
            // An empty count is a valid answer and not an error: status 0 and no message. What
            // there is to say stands in the heading, where it stays with the saved output.
            EXPECT_EQ("", tables.err);
            EXPECT_EQ(0u, tables.out.find(heading)) << tables.out;
            EXPECT_NE(std::string::npos, tables.out.find("\n# no run was counted\n"));
            const RunResult each =
                Census({"--generator", name, "--all", "--where", condition, "--each"}, dir.path());
            ASSERT_EQ(0, each.exit_status) << each.err;
            EXPECT_EQ(0u, each.out.find(heading)) << each.out;
            EXPECT_TRUE(DataLines(each.out).empty());
            EXPECT_NE(std::string::npos, each.out.find("\n# runs 0\n"));
        }
    }
}

// Thousands of excluded seconds, repeated, outside the window and on the edges of its portions,
// count as the seconds they leave counted one by one; msvcrt's folded window as its every
// second, where each residue has several excluded.
TEST(CensusWhereTest, ManyExcludedSecondsCountAsTheSecondsTheyLeave) {
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const std::int64_t from = bistabil_core::kPortion - 777;  // across a portion's end
    // The window starts 777 seconds before the end of a portion and reaches into what follows, so
    // a share of the excluded seconds falls on each side of that edge.
    const bistabil_core::Window window{from, from + 3 * kPeriod + 5000};
    std::string condition = "first_ones >= 22 and second != " + std::to_string(from - 1);
    // The window's first and last second, the two seconds on either side of the portion's edge,
    // and three seconds of one residue in successive periods. In a folded count the last three
    // must all be taken from the same run.
    std::vector<std::int64_t> excluded = {
        window.from, window.to,          bistabil_core::kPortion - 1, bistabil_core::kPortion,
        from + 5,    from + 5 + kPeriod, from + 5 + 2 * kPeriod};
    std::uint64_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential generator whose unsigned arithmetic wraps at 2^64, so the 3000
        // seconds are the same each time. The shift takes its high bits, because the low ones
        // repeat with short periods, and the remainder brings them into the window.
        state = state * 6364136223846793005u + 1442695040888963407u;
        excluded.push_back(window.from + static_cast<std::int64_t>((state >> 33) % window.size()));
    }
    // A second excluded twice must be taken off once; subtracting it again would leave the count
    // one short.
    excluded.push_back(excluded[100]);  // twice
    for (const std::int64_t second : excluded)
        condition += " and second != " + std::to_string(second);
    const Condition where = Read(condition);
    // Goes no further if the long condition could not be read, since both counts would then use
    // the default Condition and could agree for the wrong reason.
    ASSERT_FALSE(HasFailure());
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        SCOPED_TRACE(bistabil_core::GeneratorName(generator));
        // The expected tally is built the slow way: every second of the window is run, put to the
        // condition and added with weight 1, without folding and without counting exclusions.
        bistabil_census::Tally expected;
        bistabil_core::ForEachRun(
            generator, window.from, window.to,
            [&](std::int64_t second, bistabil_core::Bits, const bistabil_core::RunMeasures& run) {
                if (where.Matches(run, second)) expected.Add(run, second, 1);
            });
        // Two empty tallies would print alike, so the window must have runs that pass.
        ASSERT_GT(expected.runs(), 0);
        const bistabil_core::Plan plan = bistabil_core::PlanFor(generator, window);
        // Confirms that the msvcrt half takes the folded path; were the plan not folded, the
        // comparison below would not exercise it.
        EXPECT_EQ(generator == Generator::kMsvcrt, plan.folded);
        EXPECT_EQ(bistabil_census::FormatTables("", expected),
                  bistabil_census::FormatTables(
                      "", bistabil_census::Count(generator, plan, 4, nullptr, where)));
    }
}

}  // namespace
