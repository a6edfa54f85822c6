// bistabil-census: the fast path against the plain generators and the reader's measures, its
// lines against bistabil-seed and bistabil-stats run one second at a time, and its tables
// against its own lines.
#include "census.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "condition.h"
#include "fast.h"
#include "ring.h"
#include "runs.h"
#include "slices.h"
#include "stats.h"
#include "summary.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tool.h"
#include "support/trajectory_check.h"
#include "trajectory.h"

namespace {

using bistabil_core::Generator;
using bistabil_test::Lines;
using bistabil_test::RunOptions;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;

const Tool Census(BISTABIL_CENSUS_EXE);
const Tool Seed(BISTABIL_SEED_EXE);
const Tool Stats(BISTABIL_STATS_EXE);

constexpr std::int64_t kSecond = 1797921325;           // 2026-12-22T06:35:25Z
constexpr std::int64_t kTurn = std::int64_t{1} << 31;  // where glibc's signed seed turns over

// Seeds where the fast path could slip: glibc's 0 (seeded as 1), both sides of its turn to
// negative, the last, and a run of ordinary ones.
std::vector<std::uint32_t> EdgeSeeds() {
    std::vector<std::uint32_t> seeds = {0,          1,          2,          3,          0x7ffffffe,
                                        0x7fffffff, 0x80000000, 0x80000001, 0xfffffffe, 0xffffffff};
    for (std::uint32_t i = 0; i < 20000; ++i) seeds.push_back(kSecond + i * 7919u);
    return seeds;
}

TEST(FastPathTest, GlibcGeneration0IsWhatItsRandGives) {
    const auto& cells = bistabil_core::GlibcCells::Get();
    for (const std::uint32_t seed : EdgeSeeds()) {
        SCOPED_TRACE(seed);
        const auto fast =
            cells.Generation0(bistabil_core::GlibcCells::Pack(seed, cells.Seeded(seed)));
        ASSERT_EQ(bistabil_core::ToBits(bistabil_core::Generation0(Generator::kGlibc, seed)), fast);
    }
}

// 64 seeds at once against one at a time, gathered both ways, at the edges a batch can meet:
// seed 0, both sides of the turn at 2^31, the last seed, and a stretch advanced batch by batch.
TEST(FastPathTest, SixtyFourSeedsAtOnceAreEachSeedsGeneration0) {
    const auto& cells = bistabil_core::GlibcCells::Get();
    for (const std::uint32_t start : {0u, 0x7fffffc0u - 64 * 20, 0x80000000u, 0xffffffc0u - 64 * 20,
                                      static_cast<std::uint32_t>(kSecond) / 64 * 64}) {
        bistabil_core::GlibcSlices slices(start);
        for (int batch = 0; batch < 21; ++batch) {
            SCOPED_TRACE(slices.first());
            const bistabil_core::CellSlices fast = slices.Cells();
            ASSERT_EQ(slices.PlainCells(), fast);
            const auto rows = bistabil_core::LanesToRows(fast);
            for (std::uint32_t k = 0; k < 64; ++k) {
                const std::uint32_t seed = slices.first() + k;
                ASSERT_EQ(
                    cells.Generation0(bistabil_core::GlibcCells::Pack(seed, cells.Seeded(seed))),
                    rows[k])
                    << "seed " << seed;
            }
            if (batch < 20) slices.Advance();
        }
    }
}

// The measures of the run from its records, read and measured as bistabil-stats does.
bistabil_core::RunMeasures Plain(Generator generator, std::uint32_t seed) {
    const std::string records =
        bistabil_core::Records(bistabil_core::Run(generator, seed), 0, generator);
    return bistabil_stats::Measures(
        bistabil_stats::ComputeStats(bistabil_trajectory::ParseTrajectory(records), 0));
}

TEST(FastPathTest, MeasuresEveryRunAsTheReaderDoes) {
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        for (const std::uint32_t seed : EdgeSeeds()) {
            SCOPED_TRACE(std::string(bistabil_core::GeneratorName(generator)) + " " +
                         std::to_string(seed));
            const std::string plain = bistabil_core::FormatSummaryLine("", Plain(generator, seed));
            ASSERT_EQ(plain, bistabil_core::FormatSummaryLine(
                                 "", bistabil_core::MeasureSecond(generator, seed)));
            // And with the plain bit counts, where the processor's own are taken.
            const bistabil_core::Bits generation0 =
                bistabil_core::ToBits(bistabil_core::Generation0(generator, seed));
            ASSERT_EQ(plain, bistabil_core::FormatSummaryLine(
                                 "", bistabil_core::MeasureRunPlain(generation0)));
        }
    }
}

// Rows that the random ones rarely give: already fixed, blinking forever, and one wall pair
// that takes long to close.
TEST(FastPathTest, MeasuresTheRowsThatSettleOddly) {
    using bistabil_core::Row;
    std::vector<std::pair<const char*, Row>> rows;
    Row zeros{};
    rows.push_back({"zeros", zeros});
    Row alternating{};
    for (int i = 0; i < bistabil_core::kCells; i += 2) alternating[static_cast<std::size_t>(i)] = 1;
    rows.push_back({"alternating", alternating});
    Row mostly = alternating;
    mostly[0] = mostly[1] = 1;
    rows.push_back({"alternating but for a pair", mostly});
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        std::vector<Row> run{row};
        for (int g = 1; g <= bistabil_core::kGenerations; ++g)
            run.push_back(bistabil_core::Step(run.back()));
        const std::string records = bistabil_core::Records(run, 0, Generator::kGlibc);
        const auto plain = bistabil_stats::Measures(
            bistabil_stats::ComputeStats(bistabil_trajectory::ParseTrajectory(records), 0));
        EXPECT_EQ(bistabil_core::FormatSummaryLine("", plain),
                  bistabil_core::FormatSummaryLine(
                      "", bistabil_core::MeasureRun(bistabil_core::ToBits(row))));
    }
}

// The lines that do not start with '#', but for the first, which names the columns.
std::vector<std::string> DataLines(const std::string& text) {
    std::vector<std::string> data;
    bool names = true;
    for (const std::string& line : Lines(text)) {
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
            const RunResult census =
                Census({"--generator", name, "--from", std::to_string(window.from), "--to",
                        std::to_string(window.to), "--each"},
                       dir.path());
            ASSERT_EQ(0, census.exit_status) << census.err;
            const std::vector<std::string> lines = DataLines(census.out);
            ASSERT_EQ(static_cast<std::size_t>(window.to - window.from + 1), lines.size());
            for (std::int64_t second = window.from; second <= window.to; ++second) {
                const RunResult run =
                    Seed({"--run", std::to_string(second), "--generator", name, "--trajectory"},
                         dir.path());
                ASSERT_EQ(0, run.exit_status) << run.err;
                std::ofstream(dir / "run.txt", std::ios::binary) << run.out;
                RunOptions options;
                options.stdin_path = dir / "run.txt";
                const RunResult stats =
                    Stats({"--summary", "--first", "0", "-"}, dir.path(), options);
                ASSERT_EQ(0, stats.exit_status) << stats.err;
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
    std::vector<std::vector<std::string>> tables(1);
    int blank = 0;
    std::string scan;  // the first column of the last table's rows since the last blank line
    for (const std::string& line : Lines(out)) {
        if (line.empty()) {
            if (++blank == 2) tables.emplace_back();
            scan.clear();
            continue;
        }
        if (tables.size() < 6) {
            EXPECT_NE(1, blank) << "one blank line alone, before: " << line;
        }
        blank = 0;
        if (line[0] == '#') continue;
        tables.back().push_back(line);
        if (tables.size() == 6) {
            const std::string first = line.substr(0, line.find('\t'));
            EXPECT_TRUE(scan.empty() || scan == first) << "no blank line before: " << line;
            scan = first;
        }
    }
    return tables;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The tables again from --each's lines: the runs per value of each column.
TEST(CensusTablesTest, CountWhatTheLinesOfEachSecondSay) {
    TempDir dir;
    // Over two msvcrt periods and a few seconds: folded, its residues weigh 2 or 3.
    const std::int64_t from = 1000;
    const std::int64_t to = from + 2 * bistabil_core::kMsvcrtPeriod + 4;
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        const std::string name = bistabil_core::GeneratorName(generator);
        SCOPED_TRACE(name);
        const std::vector<std::string> window = {"--generator",        name,   "--from",
                                                 std::to_string(from), "--to", std::to_string(to)};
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
        int slowest = -1;
        std::string slowest_second;
        long long settled_sum = 0;
        for (const std::string& line : lines) {
            const auto f = Fields(line);
            ASSERT_EQ(11u, f.size()) << line;
            ASSERT_EQ("0", f[3]) << "first: " << line;
            ASSERT_NE("no", f[5]) << line;
            const int settling = std::stoi(f[6]);
            if (settling > slowest) {
                slowest = settling;
                slowest_second = f[0];
            }
            ++outcomes[f[5]];
            if (f[5] != "no") ++settled_from[settling];
            settled_sum += settling;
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
            EXPECT_EQ(outcomes[f[0]], std::stoll(f[1])) << row;
        }
        auto expect_histogram = [](const std::vector<std::string>& rows,
                                   std::map<int, long long> counts, const char* what) {
            SCOPED_TRACE(what);
            long long whole = 0;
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
            for (const auto& [value, runs] : counts) EXPECT_EQ(0, runs) << "no row for " << value;
        };
        expect_histogram(t[1], settled_from, "settled_from");
        expect_histogram(t[2], first_ones, "first_ones");
        expect_histogram(t[3], last_ones, "last_ones");
        expect_histogram(t[4], last_walls, "last_walls");
        EXPECT_EQ(51u * 51u, t[5].size());
        for (const std::string& row : t[5]) {
            const auto f = Fields(row);
            EXPECT_EQ((joint[{std::stoi(f[0]), std::stoi(f[1])}]), std::stoll(f[2])) << row;
        }
        const long long slowest_runs = settled_from[slowest];
        EXPECT_NE(std::string::npos,
                  tables.out.find("# slowest to settle: from generation " +
                                  std::to_string(slowest) + ", " + std::to_string(slowest_runs) +
                                  (slowest_runs == 1 ? " run" : " runs") +
                                  ", the first at second " + slowest_second + " (1970-01-0"))
            << tables.out;
        // The mean to 4 decimals, rounded half up, from the sum over the lines.
        const long long runs_counted = static_cast<long long>(lines.size());
        const long long scaled = (20000 * settled_sum + runs_counted) / (2 * runs_counted);
        char mean[32];
        std::snprintf(mean, sizeof mean, "%lld.%04lld", scaled / 10000, scaled % 10000);
        EXPECT_NE(std::string::npos,
                  tables.out.find("# settled from generation: mean " + std::string(mean) + "\n"))
            << tables.out;
        const std::string runs = ", " + std::to_string(to - from + 1) + " runs\n";
        EXPECT_NE(std::string::npos, tables.out.find(runs)) << tables.out;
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
    const RunResult period =
        Census({"--generator", "msvcrt", "--from", "0", "--to", "131071"}, dir.path());
    ASSERT_EQ(0, period.exit_status) << period.err;
    const auto whole = Tables(all.out);
    const auto first = Tables(period.out);
    ASSERT_EQ(first.size(), whole.size());
    for (std::size_t t = 0; t < first.size(); ++t) {
        ASSERT_EQ(first[t].size(), whole[t].size());
        for (std::size_t r = 0; r < first[t].size(); ++r) {
            auto a = Fields(first[t][r]);
            auto b = Fields(whole[t][r]);
            const std::size_t runs = t == 5 ? 2 : 1;
            EXPECT_EQ(std::stoll(a[runs]) * 32768, std::stoll(b[runs])) << whole[t][r];
            if (t != 5) {
                EXPECT_EQ(a[2], b[2]) << "fraction: " << whole[t][r];
            }
        }
    }
    EXPECT_NE(std::string::npos, all.out.find(": 32768 each\n")) << all.out;
    EXPECT_NE(std::string::npos, all.out.find(", 4294967296 runs\n")) << all.out;
}

TEST(CensusUsageTest, RefusesAnEachOfMoreThanTenMillionSecondsAndSaysHowToGoOn) {
    TempDir dir;
    for (const char* generator : {"glibc", "msvcrt"}) {
        SCOPED_TRACE(generator);
        const RunResult over = Census(
            {"--generator", generator, "--from", "0", "--to", "10000000", "--each"}, dir.path());
        EXPECT_EQ(2, over.exit_status);
        EXPECT_NE(std::string::npos, over.err.find("at most 10000000 seconds, not 10000001"))
            << over.err;
        EXPECT_NE(std::string::npos, over.err.find("--where")) << over.err;
        EXPECT_EQ(std::string(generator) == "msvcrt",
                  over.err.find("--from 0 --to 131071") != std::string::npos)
            << over.err;
        EXPECT_EQ("", over.out);
    }
    // --where lifts the limit.
    const RunResult where = Census(
        {"--from", "0", "--to", "10000000", "--each", "--where", "settled_from >= 10"}, dir.path());
    EXPECT_EQ(0, where.exit_status) << where.err;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--all", "--each", "--table", "joint"}, {"--all", "--table", "ones"}}) {
        SCOPED_TRACE(arguments.back());
        const RunResult refused = Census(arguments, dir.path());
        EXPECT_EQ(2, refused.exit_status);
        EXPECT_EQ("", refused.out);
    }
}

using bistabil_census::Condition;
using bistabil_core::RunMeasures;
using bistabil_core::Settled;

const char kColumns[] =
    "; the columns: second, width, generations, first, rule, settled, settled_from, "
    "first_density, last_density, first_walls, last_walls, first_ones, last_ones";

// Each malformed condition's message names the part that could not be read.
TEST(ConditionTest, SaysWhatItCannotRead) {
    const struct {
        const char* condition;
        const char* message;  // before the list of the columns
    } cases[] = {
        {"", "cannot read the end of the condition: a comparison starts with a column"},
        {"   ", "cannot read the end of the condition: a comparison starts with a column"},
        {"foo = 1", "cannot read 'foo' of the condition: no column is named so"},
        {"first_ones 30",
         "cannot read '30' of the condition: after first_ones comes one of =, "
         "!=, <, <=, >, >="},
        {"first_ones",
         "cannot read the end of the condition: after first_ones comes one of =, "
         "!=, <, <=, >, >="},
        {"first_ones == 30", "cannot read '=' of the condition: first_ones takes a number"},
        {"first_ones >=", "cannot read the end of the condition: first_ones takes a number"},
        {"first_ones >= 30and settled = fixed",
         "cannot read '30and' of the condition: first_ones takes a number"},
        {"first_density >= 1e-3",
         "cannot read '1e-3' of the condition: first_density takes a "
         "number"},
        {"first_density >= .", "cannot read '.' of the condition: first_density takes a number"},
        {"settled = 3", "cannot read '3' of the condition: settled takes fixed, period-2 or no"},
        {"settled > fixed",
         "cannot read 'fixed' of the condition: a word is compared by = or "
         "!= alone"},
        {"rule = broken", "cannot read 'broken' of the condition: rule takes holds or a number"},
        {"settled_from = never",
         "cannot read 'never' of the condition: settled_from takes a "
         "number or nan"},
        {"first_walls = nan", "cannot read 'nan' of the condition: first_walls takes a number"},
        {"first_ones >= 30 settled_from >= 5",
         "cannot read 'settled_from' of the condition: comparisons are joined by and"},
        {"first_ones >= 30 or settled_from >= 5",
         "cannot read 'or' of the condition: comparisons are joined by and"},
        {"first_ones >= 30 and", "cannot read the end of the condition: a comparison follows and"},
        {"second > 1234567890123456789",
         "cannot read '1234567890123456789' of the condition: "
         "second takes a number"},
        // Control characters shown as the shell writes them, not sent to the terminal.
        {"first_ones >= 3\r0", "cannot read $'3\\r0' of the condition: first_ones takes a number"},
        {"fi\x01rst = 1", "cannot read $'fi\\001rst' of the condition: no column is named so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        std::string error;
        EXPECT_FALSE(Condition::Parse(c.condition, error));
        EXPECT_EQ(std::string(c.message) + kColumns, error);
    }
    // On the command line: a usage error.
    TempDir dir;
    const RunResult bad = Census({"--all", "--where", "foo = 1"}, dir.path());
    EXPECT_EQ(2, bad.exit_status);
    EXPECT_EQ(0u, bad.err.find(std::string("bistabil-census: option '--where': cannot read 'foo' "
                                           "of the condition: no column is named so") +
                               kColumns + "\nusage: "))
        << bad.err;
    EXPECT_EQ("", bad.out);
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
    EXPECT_NE(std::string::npos, run.out.find("\n# where first_ones >= 30 and settled_from >= 3\n"))
        << run.out;
}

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

// Numbers compare exactly as the columns show them, words only by = and !=, and a word is no
// number: nan and holds are neither below nor above one.
TEST(ConditionTest, ComparesAsTheColumnsShow) {
    const RunMeasures fixed30 = Measures(Settled::kFixed, 3, 30, 25);
    const RunMeasures fixed29 = Measures(Settled::kFixed, 0, 29, 0);
    const RunMeasures blinking = Measures(Settled::kPeriodTwo, 7, 31, 50);
    const RunMeasures unsettled = Measures(Settled::kNo, 0, 25, 24);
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
    const RunMeasures* runs[] = {&fixed30, &fixed29, &blinking, &unsettled};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        std::string error;
        const auto condition = Condition::Parse(c.condition, error);
        ASSERT_TRUE(condition) << error;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.matches[i], condition->Matches(*runs[i], kSecond)) << "run " << i;
        }
    }
    // Seconds are whole: a bound between two keeps the one on its side, an equality with
    // neither keeps none, an inequality with neither every one.
    const struct {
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
        SCOPED_TRACE(c.condition);
        std::string error;
        const auto condition = Condition::Parse(c.condition, error);
        ASSERT_TRUE(condition) << error;
        std::string kept;
        for (std::int64_t second = 98; second <= 106; ++second) {
            if (condition->Matches(fixed30, second)) kept += std::to_string(second) + " ";
        }
        EXPECT_EQ(c.kept, kept);
    }
}

// What a line of --each says, for the conditions below to be checked by hand.
struct Line {
    std::int64_t second;
    std::string settled;
    int settled_from;
    int first_ones;
    int last_ones;
    int first_walls;
    int last_walls;
};

Line ReadLine(const std::string& text) {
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
    const std::int64_t middle = from + kPeriod + 7;
    const struct {
        std::string condition;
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
    const RunResult period = Census({"--generator", "msvcrt", "--from", "0", "--to", "131071",
                                     "--where", condition, "--table", "first_ones"},
                                    dir.path());
    ASSERT_EQ(0, period.exit_status) << period.err;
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
            EXPECT_EQ(a[2], b[2]) << "fraction: " << whole[r];
            runs += std::stoll(a[1]);
        }
        EXPECT_GT(runs, 0);
    }
}

// Comparisons of the second counted for each distinct msvcrt run rather than second by
// second: every table and the slowest run's first second as every second run gives them,
// also where the first second of the slowest run's residue is excluded, and the next too.
TEST(CensusWhereTest, CountsTheSecondsOfAFoldedWindowAsEverySecondRunWould) {
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const bistabil_core::Window window{1000, 1000 + 3 * kPeriod + 17};
    const bistabil_core::Plan folded = bistabil_core::PlanFor(Generator::kMsvcrt, window);
    ASSERT_TRUE(folded.folded);
    const bistabil_core::Plan every{window, window, false};
    const auto count = [](const bistabil_core::Plan& plan, const std::string& text) {
        std::string error;
        const auto where = Condition::Parse(text, error);
        EXPECT_TRUE(where) << error;
        return bistabil_census::Count(Generator::kMsvcrt, plan, 4, nullptr,
                                      where.value_or(Condition()));
    };
    const auto n = [](std::int64_t second) { return std::to_string(second); };
    const std::int64_t low = window.from + 5;  // every residue twice or more
    const std::string interval =
        "second > " + n(low) + " and second <= " + n(window.from + 2 * kPeriod + 9) + ".5";
    const bistabil_census::Tally truth = count(every, interval);
    ASSERT_GT(truth.runs(), 0);
    const std::int64_t slowest = truth.slowest_second;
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
        for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(expected[i], tables[i]);
    }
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
            EXPECT_NE('#', lines[i].empty() ? ' ' : lines[i][0]) << lines[i];
            if (lines[i].empty()) {
                ++blank;
                // After each value of ones at generation 0, of its 51 rows.
                EXPECT_EQ(51 * blank, rows.size());
                EXPECT_FALSE(lines[i - 1].empty());
            } else {
                rows.push_back(lines[i]);
            }
        }
        EXPECT_EQ(t == 5 ? 51u : 0u, blank);
        EXPECT_EQ(tables[t], rows);
    }
}

// A condition that no run meets: no fraction of no runs, and no settling row for no run.
TEST(CensusTableTest, ACountOfNoRunsHasNoFractionsAndNoSettlingRows) {
    TempDir dir;
    const RunResult none = Census({"--from", std::to_string(kSecond), "--to",
                                   std::to_string(kSecond + 999), "--where", "first_ones > 50"},
                                  dir.path());
    ASSERT_EQ(0, none.exit_status) << none.err;
    const auto tables = Tables(none.out);
    ASSERT_EQ(6u, tables.size());
    EXPECT_TRUE(tables[1].empty()) << "settled_from has rows for no run";
    for (const std::size_t t : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(t);
        ASSERT_FALSE(tables[t].empty());
        for (const std::string& row : tables[t]) {
            EXPECT_EQ("0\tnan", row.substr(row.find('\t') + 1)) << row;
        }
    }
}

// Comparisons of the second over --all give what the same window given by --from and --to
// gives, but for the heading, which names the narrowed window and the one given; msvcrt's
// folded too, and its tables and --each alike.
TEST(CensusWhereTest, TheComparisonsOfTheSecondNarrowTheWindowGiven) {
    TempDir dir;
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const std::int64_t from = kSecond;
    const std::int64_t to = kSecond + 3 * kPeriod + 16;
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

// Thousands of excluded seconds, repeated, outside the window and on the edges of its blocks,
// count as the seconds they leave counted one by one; msvcrt's folded window as its every
// second, where each residue has several excluded.
TEST(CensusWhereTest, ManyExcludedSecondsCountAsTheSecondsTheyLeave) {
    constexpr std::int64_t kPeriod = bistabil_core::kMsvcrtPeriod;
    const std::int64_t from = bistabil_core::kBlock - 777;  // across a block's end
    const bistabil_core::Window window{from, from + 3 * kPeriod + 5000};
    std::string condition = "first_ones >= 22 and second != " + std::to_string(from - 1);
    std::vector<std::int64_t> excluded = {
        window.from, window.to,          bistabil_core::kBlock - 1, bistabil_core::kBlock,
        from + 5,    from + 5 + kPeriod, from + 5 + 2 * kPeriod};
    std::uint64_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        excluded.push_back(window.from + static_cast<std::int64_t>((state >> 33) % window.size()));
    }
    excluded.push_back(excluded[100]);  // twice
    for (const std::int64_t second : excluded)
        condition += " and second != " + std::to_string(second);
    std::string error;
    const auto where = Condition::Parse(condition, error);
    ASSERT_TRUE(where) << error;
    for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
        SCOPED_TRACE(bistabil_core::GeneratorName(generator));
        bistabil_census::Tally expected;
        bistabil_core::ForEachRun(
            generator, window.from, window.to,
            [&](std::int64_t second, bistabil_core::Bits, const bistabil_core::RunMeasures& run) {
                if (where->Matches(run, second)) expected.Add(run, second, 1);
            });
        ASSERT_GT(expected.runs(), 0);
        const bistabil_core::Plan plan = bistabil_core::PlanFor(generator, window);
        EXPECT_EQ(generator == Generator::kMsvcrt, plan.folded);
        EXPECT_EQ(bistabil_census::FormatTables("", expected),
                  bistabil_census::FormatTables(
                      "", bistabil_census::Count(generator, plan, 4, nullptr, *where)));
    }
}

}  // namespace
