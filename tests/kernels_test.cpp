// The fast path for many runs: glibc's generation 0 by sums against its rand(), the measures
// against the reader's; the kernels, the plain one against glibc's rand() and the scalar
// measures, every other against the plain one and each against sums of 64 seeds of their own;
// the choice of kernel against the processor, and the tools alike whichever they are forced to.
#include "core/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bistabil-stats/stats.h"
#include "core/bits.h"
#include "core/glibc_cells.h"
#include "core/measure_run.h"
#include "core/ring.h"
#include "core/runs.h"
#include "core/summary.h"
#include "support/glibc_slices_oracle.h"
#include "support/skip.h"
#include "support/temp_dir.h"
#include "support/tool.h"
#include "trajectory/trajectory.h"

namespace {

using bistabil_core::Generator;
using bistabil_core::Kernel;
using bistabil_core::kGlibcBatch;
using bistabil_core::RunMeasures;

constexpr std::uint32_t kBatch = kGlibcBatch;
constexpr std::uint32_t kTurn = std::uint32_t{1} << 31;  // where glibc's signed seed turns over
constexpr std::uint32_t kSecond = 1797921325;            // 2026-12-22T06:35:25Z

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

// Each kernel of kKernels, skipped, by its name, where this build or this processor lacks it.
class KernelTest : public testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        const char* name = bistabil_core::KernelName(GetParam());
        if (!bistabil_core::KernelBuilt(GetParam())) {
            GTEST_SKIP() << "this build leaves out the " << name << " kernel";
        }
        if (!bistabil_core::KernelRunsHere(GetParam())) {
            GTEST_SKIP() << bistabil_test::MissingProcessor(std::string("the ") + name +
                                                            " kernel's instructions");
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Each, KernelTest, testing::ValuesIn(bistabil_core::kKernels),
                         [](const testing::TestParamInfo<Kernel>& param) {
                             return std::string(bistabil_core::KernelName(param.param));
                         });

// The plain kernel's own slips are the test above's; these are each wider kernel's.
TEST_P(KernelTest, IsThePlainOne) {
    std::vector<std::uint32_t> batches = EdgeBatches();
    std::mt19937 random(31);
    for (int i = 0; i < 64; ++i) {
        batches.push_back(static_cast<std::uint32_t>(random()) / kBatch * kBatch);
    }
    bistabil_core::GlibcBatch plain;
    bistabil_core::GlibcBatch batch;
    for (const std::uint32_t first : batches) {
        bistabil_core::GlibcRunsOf(first, plain, true, Kernel::kPlain);
        bistabil_core::GlibcRunsOf(first, batch, true, GetParam());
        for (std::uint32_t k = 0; k < kBatch; ++k) {
            SCOPED_TRACE(first + k);
            ASSERT_EQ(batch.rows[k], plain.rows[k]);
            ASSERT_EQ(Describe(batch.Measures(k)), Describe(plain.Measures(k)));
        }
        // The rows alone, without the measures, are the same rows.
        bistabil_core::GlibcRunsOf(first, batch, false, GetParam());
        ASSERT_EQ(batch.rows, plain.rows);
    }
}

// Rows that no glibc seed gives: already fixed, blinking forever (all of bistabil-census's
// runs are fixed), blinking but for a pair, a pair of walls that takes long to close, and
// random ones with every density; each measured as MeasureRun measures it.
TEST_P(KernelTest, MeasuresAnyRowAsTheScalarPathDoes) {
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
    bistabil_core::MeasureRows(batch, GetParam());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(Describe(batch.Measures(k)), Describe(bistabil_core::MeasureRunPlain(rows[k])));
    }
}

// 64 seeds at a time as the sliced sums and one seed at a time give them, in 21 groups in a
// row from each edge a batch can meet: seed 0, both sides of the turn at 2^31, the last seed.
TEST_P(KernelTest, RowsAreTheSlicedSumsAndEachSeedsOwn) {
    const auto& cells = bistabil_core::GlibcCells::Get();
    bistabil_core::GlibcBatch batch;
    std::uint32_t batch_first = 1;  // none yet: a batch's first is a multiple of 512
    for (const std::uint32_t start :
         {0u, kTurn - 64 * 21, kTurn, 0u - 64 * 21, kSecond / 64 * 64}) {
        for (std::uint32_t group = 0; group < 21; ++group) {
            const std::uint32_t first = start + 64 * group;
            SCOPED_TRACE(first);
            if (first / kBatch * kBatch != batch_first) {
                batch_first = first / kBatch * kBatch;
                bistabil_core::GlibcRunsOf(batch_first, batch, false, GetParam());
            }
            const auto sliced = bistabil_test::GlibcSlicesOracle(first);
            for (std::uint32_t k = 0; k < 64; ++k) {
                const std::uint32_t seed = first + k;
                const bistabil_core::Bits row = batch.rows[first - batch_first + k];
                ASSERT_EQ(row, sliced[k]) << "seed " << seed;
                ASSERT_EQ(row, cells.Generation0(
                                   bistabil_core::GlibcCells::Pack(seed, cells.Seeded(seed))))
                    << "seed " << seed;
            }
        }
    }
}

// Each seed whose generation 1 is the target's, and no other: the target of seed 1, which
// seed 0 shares, and of a seed past the turn.
TEST_P(KernelTest, MatchesAreTheSeedsWhoseGeneration1IsTheTarget) {
    for (const std::uint32_t first : EdgeBatches()) {
        bistabil_core::GlibcBatch batch;
        bistabil_core::GlibcRunsOf(first, batch, false, Kernel::kPlain);
        const auto& rows = batch.rows;
        for (const std::uint32_t of : {1u, 300u, kBatch - 1}) {
            const bistabil_core::Bits target = bistabil_core::StepBits(rows[of]);
            const auto found = bistabil_core::GlibcMatchesOf(first, target, GetParam());
            for (std::uint32_t k = 0; k < kBatch; ++k) {
                SCOPED_TRACE(first + k);
                ASSERT_EQ((found[k / 64] >> (k % 64)) & 1,
                          bistabil_core::StepBits(rows[k]) == target ? 1u : 0u);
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

TEST(KernelsTest, NamesReadBack) {
    for (const Kernel k : bistabil_core::kKernels) {
        EXPECT_EQ(bistabil_core::KernelNamed(bistabil_core::KernelName(k)), k);
    }
    EXPECT_FALSE(bistabil_core::KernelNamed("avx"));
}

// The instructions each kernel needs, as Linux names them in /proc/cpuinfo's flags.
std::vector<std::string> FlagsOf(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPlain:
            return {};
        case Kernel::kSse2:
            return {"sse2"};
        case Kernel::kAvx2:
            return {"avx2"};
        case Kernel::kAvx512:
            return {"avx512f", "avx512_vpopcntdq", "avx2"};
    }
    return {"none-such"};
}

// Unforced, the kernels that run are those whose instructions the processor lists, and the
// choice is the widest of them, as the kernel asks the processor itself.
TEST(KernelsTest, ChoosesTheWidestKernelThatTheProcessorListsTheInstructionsOf) {
    if (std::getenv(bistabil_core::kKernelVariable) != nullptr) {
        GTEST_SKIP() << bistabil_core::kKernelVariable << " is set, and forces the choice";
    }
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::set<std::string> flags;
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string flag; words >> flag;) flags.insert(flag);
        break;
    }
    if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo lists no flags of the processor";
    Kernel widest = Kernel::kPlain;
    for (const Kernel k : bistabil_core::kKernels) {
        SCOPED_TRACE(bistabil_core::KernelName(k));
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
        EXPECT_TRUE(bistabil_core::KernelBuilt(k));
#endif
        bool listed = bistabil_core::KernelBuilt(k);
        for (const std::string& flag : FlagsOf(k)) listed = listed && flags.count(flag) != 0;
        EXPECT_EQ(bistabil_core::KernelRunsHere(k), listed);
        if (listed) widest = k;
    }
    EXPECT_EQ(bistabil_core::KernelName(bistabil_core::ChosenKernel()),
              std::string(bistabil_core::KernelName(widest)));
}

// What the tools print with BISTABIL_KERNEL set to `name`: a census, a census of each second,
// and two searches for a second's generation 1 over a window around it, one of 2026 and one
// just past the turn at 2^31, where glibc's signed seed jumps, in a window across it.
struct Printed {
    std::vector<std::string> out;
    std::string err;  // all that the forced runs said there
};
bistabil_test::RunOptions Forced(const std::string& value) {
    bistabil_test::RunOptions forced;
    forced.environment = {std::string(bistabil_core::kKernelVariable) + "=" + value};
    return forced;
}

Printed ToolsPrint(const std::string& name) {
    const bistabil_test::Tool census(BISTABIL_CENSUS_EXE);
    const bistabil_test::Tool seed(BISTABIL_SEED_EXE);
    const bistabil_test::TempDir dir;
    const bistabil_test::RunOptions forced = Forced(name);
    Printed printed;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--from", "2147450880", "--to", "2147516415"},
          std::vector<std::string>{"--from", "0", "--to", "1000", "--each"}}) {
        const auto run = census(arguments, dir.path(), forced);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        printed.out.push_back(run.out);
        printed.err += run.err;
    }
    const struct {
        const char* second;
        std::vector<std::string> window;
    } searches[] = {
        {"1797921325", {"--from", "1797000000", "--to", "1798000000"}},
        {"2147483700", {"--from", "2147400000", "--to", "2147600000"}},
    };
    for (const auto& search : searches) {
        const auto trajectory = seed({"--run", search.second}, dir.path());
        EXPECT_EQ(trajectory.exit_status, 0) << trajectory.err;
        // A file not written fails the search below.
        std::ofstream(dir.path() / "FILE.txt", std::ios::binary) << trajectory.out;
        std::vector<std::string> arguments = search.window;
        arguments.push_back("FILE.txt");
        const auto found = seed(arguments, dir.path(), forced);
        EXPECT_EQ(found.exit_status, 0) << found.err;
        EXPECT_NE(found.out.find(search.second), std::string::npos) << found.out;
        printed.out.push_back(found.out);
        printed.err += found.err;
    }
    return printed;
}

const Printed& PlainPrints() {
    static const Printed plain = ToolsPrint("plain");
    return plain;
}

// The tools print the same, byte for byte, whichever kernel they are forced to, and take one
// that runs here without a word. The plain kernel's own run is the reference, made once.
TEST_P(KernelTest, ToolsPrintWhatThePlainKernelMakesThemPrint) {
    const Printed& plain = PlainPrints();
    EXPECT_EQ(plain.err, "");
    if (GetParam() == Kernel::kPlain) return;
    const Printed forced = ToolsPrint(bistabil_core::KernelName(GetParam()));
    EXPECT_EQ(forced.out, plain.out);
    EXPECT_EQ(forced.err, "");
}

// A name that no kernel has leaves the choice to the processor, and is told.
TEST(KernelsTest, ToolsPrintTheSameWithANameThatNoKernelHas) {
    const Printed forced = ToolsPrint("none-such");
    EXPECT_EQ(forced.out, PlainPrints().out);
    EXPECT_NE(forced.err, "");
}

std::vector<Kernel> KernelsHere() {
    std::vector<Kernel> here;
    for (const Kernel k : bistabil_core::kKernels) {
        if (bistabil_core::KernelRunsHere(k)) here.push_back(k);
    }
    return here;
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
            const bistabil_test::RunResult run = tool(arguments, dir.path(), Forced(value.value));
            EXPECT_EQ(0, run.exit_status);
            EXPECT_TRUE(run.out == unforced.out) << "another output";
            EXPECT_EQ(tool.name() + ": BISTABIL_KERNEL=" + value.why + "; this processor runs " +
                          runs + ": taking " + taken + "\n",
                      run.err);
        }
        // Set but empty, it is as unset.
        EXPECT_EQ("", tool(arguments, dir.path(), Forced("")).err);
    }
}

}  // namespace
