// bistabil-census: the fast path against the plain generators and the reader's measures, its
// lines against bistabil-seed and bistabil-stats run one second at a time, and its tables
// against its own lines.
#include "census.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fast.h"
#include "ring.h"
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
                                 "", bistabil_census::MeasureSecond(generator, seed)));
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

// The lines that do not start with '#'.
std::vector<std::string> DataLines(const std::string& text) {
    std::vector<std::string> data;
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && line[0] != '#') data.push_back(line);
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

// The tables, by their '#' lines: each table's rows of numbers.
std::vector<std::vector<std::string>> Tables(const std::string& out) {
    std::vector<std::vector<std::string>> tables(1);
    int blank = 0;
    for (const std::string& line : Lines(out)) {
        if (line.empty()) {
            if (++blank == 2) tables.emplace_back();
            continue;
        }
        EXPECT_NE(1, blank) << "one blank line alone, before: " << line;
        blank = 0;
        if (line[0] != '#') tables.back().push_back(line);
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
        for (const std::string& line : lines) {
            const auto f = Fields(line);
            ASSERT_EQ(10u, f.size()) << line;
            ASSERT_NE("no", f[4]) << line;
            if (std::stoi(f[5]) > slowest) {
                slowest = std::stoi(f[5]);
                slowest_second = f[0];
            }
            ++outcomes[f[4]];
            if (f[4] != "no") ++settled_from[std::stoi(f[5])];
            const int ones0 = static_cast<int>(std::stod(f[6]) * 50 + 0.5);
            const int ones100 = static_cast<int>(std::stod(f[7]) * 50 + 0.5);
            ++first_ones[ones0];
            ++last_ones[ones100];
            ++last_walls[std::stoi(f[9])];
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
        EXPECT_NE(
            std::string::npos,
            tables.out.find("# slowest to settle: from generation " + std::to_string(slowest) +
                            ", the first at second " + slowest_second + "\n"))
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

TEST(CensusUsageTest, RefusesAnEachOfMoreThanTenMillionSeconds) {
    TempDir dir;
    const RunResult over = Census({"--from", "0", "--to", "10000000", "--each"}, dir.path());
    EXPECT_EQ(2, over.exit_status);
    EXPECT_NE(std::string::npos, over.err.find("at most 10000000 seconds, not 10000001"))
        << over.err;
    EXPECT_EQ("", over.out);
}

}  // namespace
