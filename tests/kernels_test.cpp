// The kernels for many glibc runs at once: the plain one against glibc's own rand() and the
// scalar measures, every other one the processor runs against the plain one, and the tools
// alike whichever kernel they are forced to.
#include "kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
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
            GTEST_SKIP() << "this processor lacks the " << name << " kernel's instructions";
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
std::vector<std::string> ToolsPrint(const std::string& name) {
    const bistabil_test::Tool census(BISTABIL_CENSUS_EXE);
    const bistabil_test::Tool seed(BISTABIL_SEED_EXE);
    const bistabil_test::TempDir dir;
    bistabil_test::RunOptions forced;
    forced.environment = {std::string(bistabil_core::kKernelVariable) + "=" + name};
    std::vector<std::string> printed;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--from", "2147450880", "--to", "2147516415"},
          std::vector<std::string>{"--from", "0", "--to", "1000", "--each"}}) {
        const auto run = census(arguments, dir.path(), forced);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        printed.push_back(run.out);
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
        std::FILE* file = std::fopen((dir.path() / "FILE.txt").c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return printed;
        std::fwrite(trajectory.out.data(), 1, trajectory.out.size(), file);
        std::fclose(file);
        std::vector<std::string> arguments = search.window;
        arguments.push_back("FILE.txt");
        const auto found = seed(arguments, dir.path(), forced);
        EXPECT_EQ(found.exit_status, 0) << found.err;
        EXPECT_NE(found.out.find(search.second), std::string::npos) << found.out;
        printed.push_back(found.out);
    }
    return printed;
}

const std::vector<std::string>& PlainPrints() {
    static const std::vector<std::string> plain = ToolsPrint("plain");
    return plain;
}

// The tools print the same, byte for byte, whichever kernel they are forced to.
TEST_P(KernelTest, ToolsPrintWhatThePlainKernelMakesThemPrint) {
    EXPECT_EQ(ToolsPrint(bistabil_core::KernelName(GetParam())), PlainPrints());
}

// A name that no kernel has leaves the choice to the processor.
TEST(KernelsTest, ToolsPrintTheSameWithANameThatNoKernelHas) {
    EXPECT_EQ(ToolsPrint("none-such"), PlainPrints());
}

}  // namespace
