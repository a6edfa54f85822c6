// The kernels for many glibc runs at once: the plain one against glibc's own rand() and the
// scalar measures, every other one the processor runs against the plain one, and the tools
// alike whichever kernel they are forced to.
#include "kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fast.h"
#include "ring.h"
#include "slices.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace {

using bistabil_core::Kernel;
using bistabil_core::kGlibcBatch;
using bistabil_core::RunMeasures;

constexpr std::uint32_t kBatch = kGlibcBatch;
constexpr std::uint32_t kTurn = std::uint32_t{1} << 31;  // where glibc's signed seed turns over

// Batches at the edges: glibc's seed 0, which it seeds as 1; both sides of the turn to
// negative, 2^31 - 64 and 2^31 + 63 among them; the last seed, 2^32 - 1; and one drawn at
// random, from a fixed seed.
std::vector<std::uint32_t> EdgeBatches() {
    std::mt19937 random(20261222);
    const std::uint32_t drawn = static_cast<std::uint32_t>(random()) / kBatch * kBatch;
    return {0, kTurn - kBatch, kTurn, 0u - kBatch, drawn};
}

std::string Describe(const RunMeasures& run) {
    return std::to_string(static_cast<int>(run.settled)) + " from " +
           std::to_string(run.settled_from) + ", ones " + std::to_string(run.first_ones) + "/" +
           std::to_string(run.last_ones) + ", walls " + std::to_string(run.first_walls) + "/" +
           std::to_string(run.last_walls) + ", " + std::to_string(run.generations) + " rows of " +
           std::to_string(run.width) + ", broken at " + std::to_string(run.rule_broken_at);
}

std::vector<Kernel> KernelsHere() {
    std::vector<Kernel> here;
    for (const Kernel k : bistabil_core::kKernels) {
        if (bistabil_core::KernelRunsHere(k)) here.push_back(k);
    }
    return here;
}

TEST(KernelsTest, PlainIsGlibcsRandAndTheScalarMeasures) {
    for (const std::uint32_t first : EdgeBatches()) {
        bistabil_core::GlibcBatch batch;
        bistabil_core::GlibcRunsOf(first, batch, true, Kernel::kPlain);
        for (std::uint32_t k = 0; k < kBatch; ++k) {
            const std::uint32_t seed = first + k;
            SCOPED_TRACE(seed);
            const bistabil_core::Bits row = bistabil_core::ToBits(
                bistabil_core::Generation0(bistabil_core::Generator::kGlibc, seed));
            ASSERT_EQ(batch.rows[k], row);
            ASSERT_EQ(Describe(batch.Measures(k)), Describe(bistabil_core::MeasureRunPlain(row)));
        }
    }
}

// The plain kernel's own slips are the test above's; these are each wider kernel's.
TEST(KernelsTest, EveryKernelHereIsThePlainOne) {
    std::vector<std::uint32_t> batches = EdgeBatches();
    std::mt19937 random(31);
    for (int i = 0; i < 64; ++i) {
        batches.push_back(static_cast<std::uint32_t>(random()) / kBatch * kBatch);
    }
    bistabil_core::GlibcBatch plain;
    bistabil_core::GlibcBatch batch;
    for (const Kernel kernel : KernelsHere()) {
        SCOPED_TRACE(bistabil_core::KernelName(kernel));
        for (const std::uint32_t first : batches) {
            bistabil_core::GlibcRunsOf(first, plain, true, Kernel::kPlain);
            bistabil_core::GlibcRunsOf(first, batch, true, kernel);
            for (std::uint32_t k = 0; k < kBatch; ++k) {
                SCOPED_TRACE(first + k);
                ASSERT_EQ(batch.rows[k], plain.rows[k]);
                ASSERT_EQ(Describe(batch.Measures(k)), Describe(plain.Measures(k)));
            }
            // The rows alone, without the measures, are the same rows.
            bistabil_core::GlibcRunsOf(first, batch, false, kernel);
            ASSERT_EQ(batch.rows, plain.rows);
        }
    }
}

// Rows that no glibc seed gives: already fixed, blinking forever (all of bistabil-census's
// runs are fixed), blinking but for a pair, a pair of walls that takes long to close, and
// random ones with every density; each measured by every kernel as MeasureRun measures it.
TEST(KernelsTest, EveryKernelMeasuresAnyRowAsTheScalarPathDoes) {
    using bistabil_core::Bits;
    const Bits ring = bistabil_core::kRingMask;
    const Bits alternating = 0x5555555555555555u & ring;
    std::vector<Bits> rows = {
        0,
        ring,
        alternating,
        ~alternating & ring,
        alternating | 3,
        alternating & ~Bits{0xf},
        Bits{1},
        (Bits{1} << 25) - 1,
        (alternating & ((Bits{1} << 40) - 1)) | (ring & ~((Bits{1} << 40) - 1))};
    std::mt19937_64 random(232);
    while (rows.size() < std::size_t{kBatch}) {
        // An AND or OR of draws, for rows sparse and dense as well as even.
        Bits row = random();
        const int mix = static_cast<int>(rows.size() % 5);
        for (int i = 0; i < mix; ++i) row = rows.size() % 2 == 0 ? row & random() : row | random();
        rows.push_back(row & ring);
    }
    bistabil_core::GlibcBatch batch;
    for (std::size_t k = 0; k < rows.size(); ++k) batch.rows[k] = rows[k];
    int periods = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (bistabil_core::MeasureRunPlain(rows[k]).settled == bistabil_core::Settled::kPeriodTwo) {
            ++periods;
        }
    }
    // The two alternating rows, the only ones with a period: elsewhere a pair of equal cells
    // grows by a cell each way each step.
    ASSERT_EQ(periods, 2);
    for (const Kernel kernel : KernelsHere()) {
        SCOPED_TRACE(bistabil_core::KernelName(kernel));
        bistabil_core::MeasureRows(batch, kernel);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(Describe(batch.Measures(k)),
                      Describe(bistabil_core::MeasureRunPlain(rows[k])));
        }
    }
}

// Each seed whose generation 1 is the target's, and no other: the target of seed 1, which
// seed 0 shares, and of a seed past the turn.
TEST(KernelsTest, MatchesAreTheSeedsWhoseGeneration1IsTheTarget) {
    for (const Kernel kernel : KernelsHere()) {
        SCOPED_TRACE(bistabil_core::KernelName(kernel));
        for (const std::uint32_t first : EdgeBatches()) {
            bistabil_core::GlibcBatch batch;
            bistabil_core::GlibcRunsOf(first, batch, false, Kernel::kPlain);
            const auto& rows = batch.rows;
            for (const std::uint32_t of : {1u, 300u, kBatch - 1}) {
                const bistabil_core::Bits target = bistabil_core::StepBits(rows[of]);
                const auto found = bistabil_core::GlibcMatchesOf(first, target, kernel);
                for (std::uint32_t k = 0; k < kBatch; ++k) {
                    SCOPED_TRACE(first + k);
                    ASSERT_EQ((found[k / 64] >> (k % 64)) & 1,
                              bistabil_core::StepBits(rows[k]) == target ? 1u : 0u);
                }
            }
        }
    }
}

TEST(KernelsTest, ForEachGlibcRunVisitsTheSeedsAskedForInOrder) {
    struct Case {
        std::uint32_t first;
        std::uint32_t last;
    };
    for (const Case c : {Case{5, 5}, Case{0, 1}, Case{kTurn - 700, kTurn + 3},
                         Case{0xffffffffu - 1000, 0xffffffffu}}) {
        std::vector<std::uint32_t> seen;
        bistabil_core::ForEachGlibcRun(
            c.first, c.last,
            [&](std::uint32_t seed, bistabil_core::Bits row, const RunMeasures& run) {
                EXPECT_EQ(row, bistabil_core::ToBits(bistabil_core::Generation0(
                                   bistabil_core::Generator::kGlibc, seed)));
                EXPECT_EQ(Describe(run), Describe(bistabil_core::MeasureRunPlain(row)));
                seen.push_back(seed);
            });
        ASSERT_EQ(seen.size(), std::size_t{c.last - c.first} + 1);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            ASSERT_EQ(seen[i], c.first + static_cast<std::uint32_t>(i));
        }
    }
}

// The 64-lane slices, whose cells now come from the kernels, advanced across the turn at 2^31
// and from the last seed back to 0: each seed's generation 0 as glibc's rand() makes it.
TEST(KernelsTest, SlicesAdvanceAcrossTheTurnAndBackToZero) {
    for (const std::uint32_t start : {kTurn - 64 * 3, 0u - 64 * 3}) {
        bistabil_core::GlibcSlices slices(start);
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(slices.first());
            const auto cells = slices.Cells();
            const auto plain = slices.PlainCells();
            ASSERT_EQ(slices.SummedCells(), cells);
            const auto rows = bistabil_core::LanesToRows(cells);
            for (std::uint32_t k = 0; k < 64; ++k) {
                const std::uint32_t seed = slices.first() + k;
                ASSERT_EQ(rows[k], bistabil_core::ToBits(bistabil_core::Generation0(
                                       bistabil_core::Generator::kGlibc, seed)))
                    << "seed " << seed;
            }
            ASSERT_EQ(plain, cells);
            slices.Advance();
        }
    }
}

TEST(KernelsTest, NamesReadBack) {
    for (const Kernel k : bistabil_core::kKernels) {
        EXPECT_EQ(bistabil_core::KernelNamed(bistabil_core::KernelName(k)), k);
    }
    EXPECT_FALSE(bistabil_core::KernelNamed("avx"));
    EXPECT_TRUE(bistabil_core::KernelRunsHere(Kernel::kPlain));
}

// The tools print the same, byte for byte, with every kernel forced that runs here, and with
// a name that none has, which leaves the choice to the processor.
TEST(KernelsTest, ToolsPrintTheSameWhicheverKernelTheyAreForcedTo) {
    const bistabil_test::Tool census(BISTABIL_CENSUS_EXE);
    const bistabil_test::Tool seed(BISTABIL_SEED_EXE);
    const bistabil_test::TempDir dir;
    const std::vector<std::string> census_args = {"--from", "2147450880", "--to", "2147516415"};
    const std::vector<std::string> each_args = {"--from", "0", "--to", "1000", "--each"};
    // A second's generation 1, searched for over a window around it: one of 2026, and one
    // just past the turn at 2^31, where glibc's signed seed jumps, in a window across it.
    const struct {
        const char* second;
        const char* file;
        std::vector<std::string> window;
    } searches[] = {
        {"1797921325", "FILE.txt", {"--from", "1797000000", "--to", "1798000000"}},
        {"2147483700", "turn.txt", {"--from", "2147400000", "--to", "2147600000"}},
    };
    std::vector<std::vector<std::string>> seed_runs;
    for (const auto& search : searches) {
        const auto trajectory = seed({"--run", search.second}, dir.path());
        ASSERT_EQ(trajectory.exit_status, 0) << trajectory.err;
        std::FILE* file = std::fopen((dir.path() / search.file).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(trajectory.out.data(), 1, trajectory.out.size(), file);
        std::fclose(file);
        std::vector<std::string> arguments = search.window;
        arguments.push_back(search.file);
        seed_runs.push_back(arguments);
    }
    auto forced = [](const std::string& name) {
        bistabil_test::RunOptions options;
        options.environment = {std::string(bistabil_core::kKernelVariable) + "=" + name};
        return options;
    };
    const auto plain_census = census(census_args, dir.path(), forced("plain"));
    const auto plain_each = census(each_args, dir.path(), forced("plain"));
    std::vector<std::string> plain_seeds;
    for (std::size_t i = 0; i < seed_runs.size(); ++i) {
        const auto found = seed(seed_runs[i], dir.path(), forced("plain"));
        ASSERT_EQ(found.exit_status, 0) << found.err;
        ASSERT_NE(found.out.find(searches[i].second), std::string::npos) << found.out;
        plain_seeds.push_back(found.out);
    }
    ASSERT_EQ(plain_census.exit_status, 0) << plain_census.err;
    ASSERT_EQ(plain_each.exit_status, 0) << plain_each.err;
    std::vector<std::string> names = {"none-such"};
    for (const Kernel k : KernelsHere()) names.push_back(bistabil_core::KernelName(k));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto forced_census = census(census_args, dir.path(), forced(name));
        EXPECT_EQ(forced_census.out, plain_census.out);
        // A kernel that runs here is taken without a word.
        EXPECT_EQ(name == "none-such", !forced_census.err.empty()) << forced_census.err;
        EXPECT_EQ(census(each_args, dir.path(), forced(name)).out, plain_each.out);
        for (std::size_t i = 0; i < seed_runs.size(); ++i) {
            EXPECT_EQ(seed(seed_runs[i], dir.path(), forced(name)).out, plain_seeds[i]);
        }
    }
}

// A value that takes no kernel it names, mistyped or one this processor lacks, is told in one
// line that names the variable, the value, the kernels that run here and the one taken; the
// run goes on with that one, as without the variable.
TEST(KernelsTest, AKernelNotTakenIsNamedOnStandardErrorAndTheRunGoesOn) {
    const bistabil_test::TempDir dir;
    const std::vector<Kernel> here = KernelsHere();
    std::string runs = bistabil_core::KernelName(here.front());
    for (std::size_t i = 1; i < here.size(); ++i) {
        runs += (i + 1 == here.size() ? " and " : ", ") +
                std::string(bistabil_core::KernelName(here[i]));
    }
    const std::string taken = bistabil_core::KernelName(here.back());
    struct Value {
        std::string value;
        std::string why;
    };
    std::vector<Value> values = {{"PLAIN", "'PLAIN' names no kernel"},
                                 {"plain ", "'plain ' names no kernel"},
                                 {"AVX512", "'AVX512' names no kernel"},
                                 {"avx-512", "'avx-512' names no kernel"},
                                 {"SSE2", "'SSE2' names no kernel"}};
    for (const Kernel k : bistabil_core::kKernels) {
        if (bistabil_core::KernelRunsHere(k)) continue;
        const std::string name = bistabil_core::KernelName(k);
        values.push_back({name, "'" + name + "' needs instructions this processor lacks"});
    }
    const struct {
        bistabil_test::Tool tool;
        std::vector<std::string> arguments;
    } tools[] = {{bistabil_test::Tool(BISTABIL_CENSUS_EXE), {"--from", "0", "--to", "5000"}},
                 {bistabil_test::Tool(BISTABIL_SEED_EXE), {"--run", "1797921325"}}};
    for (const auto& [tool, arguments] : tools) {
        const bistabil_test::RunResult unforced = tool(arguments, dir.path());
        ASSERT_EQ(0, unforced.exit_status) << unforced.err;
        EXPECT_EQ("", unforced.err);
        for (const Value& value : values) {
            SCOPED_TRACE(tool.name() + " " + value.value);
            bistabil_test::RunOptions options;
            options.environment = {std::string(bistabil_core::kKernelVariable) + "=" + value.value};
            const bistabil_test::RunResult run = tool(arguments, dir.path(), options);
            EXPECT_EQ(0, run.exit_status);
            EXPECT_TRUE(run.out == unforced.out) << "another output";
            EXPECT_EQ(tool.name() + ": BISTABIL_KERNEL=" + value.why + "; this processor runs " +
                          runs + ": taking " + taken + "\n",
                      run.err);
        }
        // Set but empty, it is as unset.
        bistabil_test::RunOptions empty;
        empty.environment = {std::string(bistabil_core::kKernelVariable) + "="};
        EXPECT_EQ("", tool(arguments, dir.path(), empty).err);
    }
}

}  // namespace
