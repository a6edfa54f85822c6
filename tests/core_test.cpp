// The core's every run of a window: its generations 0 and measures against the plain oracle's
// where the seeds turn, the running of a window among threads in portions, msvcrt's folding, and
// when a run settles.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/bits.h"
#include "core/measure_run.h"
#include "core/ring.h"
#include "core/runs.h"
#include "core/summary.h"
#include "core/window.h"
#include "support/generation0_oracle.h"

namespace {

using bistabil_core::Bits;
using bistabil_core::Generator;
using bistabil_core::kMsvcrtPeriod;
using bistabil_core::Window;

constexpr std::int64_t kTurn = std::int64_t{1} << 31;  // where glibc's signed seed turns over
constexpr std::int64_t kWrap = std::int64_t{1} << 32;  // where a second's seed wraps to 0

struct Edge {
    const char* name;
    Window window;
};

// Windows where a run could slip: seed 0 (glibc seeds it as 1), both sides of 2^31 within a
// lane's reach, the last seed and past it, msvcrt's period, and starts off a lane's boundary.
const Edge kEdges[] = {
    {"FromZero", {0, 200}},
    {"AroundTheTurn", {kTurn - 64 - 37, kTurn + 64 + 5}},
    {"JustBelowTheTurn", {kTurn - 64, kTurn - 1}},
    {"JustFromTheTurn", {kTurn, kTurn + 63}},
    {"ToTheLastSeed", {kWrap - 130, kWrap - 1}},
    {"AcrossTheWrap", {kWrap - 70, kWrap + 70}},
    {"AroundMsvcrtsPeriod", {kMsvcrtPeriod - 75, kMsvcrtPeriod + 75}},
    {"AcrossMsvcrtsThirdPeriod", {3 * kMsvcrtPeriod - 1, 3 * kMsvcrtPeriod}},
    {"OneSecond", {1797921325, 1797921325}},
};

using bistabil_test::Generation0Oracle;

class ForEachRunTest : public testing::TestWithParam<std::tuple<Edge, Generator>> {};

// Each second in order with its generation 0, the kernels' for glibc, and its measures: what
// the oracle and the scalar measures give.
TEST_P(ForEachRunTest, GivesEachSecondsGeneration0AndMeasures) {
    const auto& [edge, generator] = GetParam();
    const auto plain = Generation0Oracle(generator, edge.window);
    ASSERT_EQ(edge.window.size(), plain.size());
    std::vector<std::pair<std::int64_t, Bits>> runs;
    std::vector<std::string> measures;
    bistabil_core::ForEachRun(
        generator, edge.window.from, edge.window.to,
        [&](std::int64_t second, Bits generation0, const bistabil_core::RunMeasures& run) {
            runs.emplace_back(second, generation0);
            measures.push_back(bistabil_core::FormatSummaryLine("", run));
        });
    ASSERT_EQ(plain, runs);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(
            bistabil_core::FormatSummaryLine("", bistabil_core::MeasureRunPlain(plain[i].second)),
            measures[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ForEachRunTest,
                         testing::Combine(testing::ValuesIn(kEdges),
                                          testing::Values(Generator::kGlibc, Generator::kMsvcrt)),
                         [](const testing::TestParamInfo<std::tuple<Edge, Generator>>& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    bistabil_core::GeneratorName(std::get<1>(test.param));
                         });

// The seconds whose generation 1 is that of a second of the window, by glibc's kernels: those
// of the oracle, in order, across the turn and the wrap alike.
TEST(GlibcMatchTest, FindsTheSecondsTheOracleFinds) {
    for (const Edge& edge : kEdges) {
        SCOPED_TRACE(edge.name);
        const auto plain = Generation0Oracle(Generator::kGlibc, edge.window);
        const Bits target = bistabil_core::StepBits(plain[plain.size() / 2].second);
        std::vector<std::int64_t> expected;
        for (const auto& [second, generation0] : plain) {
            if (bistabil_core::StepBits(generation0) == target) expected.push_back(second);
        }
        std::vector<std::int64_t> found;
        bistabil_core::ForEachGlibcMatch(
            edge.window.from, edge.window.to, target,
            [&found](std::int64_t second) { found.push_back(second); });
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, found);
    }
}

// Every second of the window in exactly one portion, each within one aligned stretch of the
// portion's size, on every count of threads that the window can keep busy or not.
TEST(WindowRunnerTest, CountsEverySecondOnceInAlignedPortions) {
    constexpr std::int64_t kSize = 64;
    const Window window{kTurn - 1000, kTurn + 777};
    for (const unsigned threads : {1u, 3u, 64u}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::vector<int> visits(window.size());
        std::uint64_t last_done = 0;
        const bistabil_core::WindowRunner runner(window, threads, kSize,
                                                 [&](std::uint64_t done, std::uint64_t total) {
                                                     EXPECT_EQ(window.size(), total);
                                                     last_done = done;
                                                 });
        const std::vector<std::int64_t> counted =
            runner.Count<std::int64_t>([&](std::int64_t& mine, std::int64_t from, std::int64_t to) {
                EXPECT_LE(from, to);
                EXPECT_EQ(from / kSize, to / kSize) << from << " to " << to;
                mine += to - from + 1;
                const std::lock_guard<std::mutex> lock(mutex);
                for (std::int64_t s = from; s <= to; ++s) {
                    ++visits[static_cast<std::size_t>(s - window.from)];
                }
            });
        EXPECT_EQ(std::vector<int>(window.size(), 1), visits);
        EXPECT_LE(counted.size(), threads);
        EXPECT_EQ(static_cast<std::int64_t>(window.size()),
                  std::accumulate(counted.begin(), counted.end(), std::int64_t{0}));
        EXPECT_EQ(window.size(), last_done);
    }
}

TEST(WindowRunnerTest, AFailedPortionIsThrownInTheCallersThread) {
    const bistabil_core::WindowRunner runner({0, (std::int64_t{1} << 20) - 1}, 4, 64);
    EXPECT_THROW(runner.Count<int>([](int&, std::int64_t from, std::int64_t) {
        if (from == 512 * 64) throw std::runtime_error("portion failed");
    }),
                 std::runtime_error);
}

// Portions come back in the order of the seconds whatever the threads' order, through a few
// slots, with progress that only grows and ends at the whole; a take that refuses stops the
// rest, and a failed portion is thrown in the caller's thread with the other threads stopped,
// not left waiting for a slot never taken.
TEST(WindowRunnerTest, HandsPortionsOverInOrderAndStopsWhenRefusedOrFailed) {
    const Window window{-1000, 64 * 300 + 17};
    for (const unsigned threads : {1u, 6u}) {
        for (const unsigned slots : {1u, 3u, 40u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(slots));
            std::uint64_t last_done = 0;
            const bistabil_core::WindowRunner runner(window, threads, 64,
                                                     [&](std::uint64_t done, std::uint64_t total) {
                                                         EXPECT_EQ(window.size(), total);
                                                         EXPECT_LE(last_done, done);
                                                         last_done = done;
                                                     });
            std::vector<std::vector<std::int64_t>> results(slots);
            std::vector<std::int64_t> taken;
            EXPECT_TRUE(runner.InOrder(
                results,
                [&](unsigned worker, std::vector<std::int64_t>& mine, std::int64_t from,
                    std::int64_t to) {
                    EXPECT_LT(worker, runner.most_workers());
                    for (std::int64_t s = from; s <= to; ++s) mine.push_back(s);
                },
                [&taken](const std::vector<std::int64_t>& mine) {
                    taken.insert(taken.end(), mine.begin(), mine.end());
                    return true;
                }));
            ASSERT_EQ(window.size(), taken.size());
            for (std::size_t i = 0; i < taken.size(); ++i) {
                ASSERT_EQ(window.from + static_cast<std::int64_t>(i), taken[i]);
            }
            EXPECT_EQ(window.size(), last_done);

            std::vector<int> counts(slots);
            int takes = 0;
            EXPECT_FALSE(runner.InOrder(
                counts, [](unsigned, int&, std::int64_t, std::int64_t) {},
                [&takes](int) { return ++takes < 3; }));
            EXPECT_EQ(3, takes);

            std::vector<int> none;
            EXPECT_THROW(runner.InOrder(
                             none, [](unsigned, int&, std::int64_t, std::int64_t) {},
                             [](int) { return true; }),
                         std::logic_error);

            // Again and again: a take that ended as the failure came must not undo it.
            for (int again = 0; again < 50; ++again) {
                EXPECT_THROW(runner.InOrder(
                                 counts,
                                 [](unsigned, int&, std::int64_t from, std::int64_t) {
                                     if (from == 64 * 100) {
                                         throw std::runtime_error("portion failed");
                                     }
                                 },
                                 [](int) { return true; }),
                             std::runtime_error);
            }
        }
    }
}

// The words for each fault are the tools' (ToolTest's usage errors).
TEST(CheckWindowTest, RefusesAReversedOrTooWideWindow) {
    using bistabil_core::CheckWindow;
    using bistabil_core::WindowFault;
    EXPECT_EQ(std::nullopt, CheckWindow({5, 5}));
    EXPECT_EQ(std::nullopt, CheckWindow(bistabil_core::kEverySecond));
    EXPECT_EQ(std::nullopt, CheckWindow({7, 7 + kWrap - 1}));
    EXPECT_EQ(WindowFault::kReversed, CheckWindow({6, 5}));
    EXPECT_EQ(WindowFault::kTooWide, CheckWindow({7, 7 + kWrap}));
    EXPECT_EQ(WindowFault::kReversed, CheckWindow({7 + kWrap, 7}));
}

// The folding: every second of the window weighs in once, whatever the window's length against
// msvcrt's period.
TEST(PlanTest, WeightsSumToTheWindow) {
    const std::int64_t from = 1797921325;
    for (const std::int64_t size : {std::int64_t{1}, kMsvcrtPeriod - 1, kMsvcrtPeriod,
                                    kMsvcrtPeriod + 1, 3 * kMsvcrtPeriod + 12345, kWrap}) {
        SCOPED_TRACE(size);
        const Window window{from, from + size - 1};
        const bistabil_core::Plan plan = bistabil_core::PlanFor(Generator::kMsvcrt, window);
        EXPECT_EQ(size > kMsvcrtPeriod, plan.folded);
        EXPECT_EQ(window.from, plan.simulated.from);
        EXPECT_EQ(std::min(size, kMsvcrtPeriod), static_cast<std::int64_t>(plan.simulated.size()));
        long long sum = 0;
        for (std::int64_t s = plan.simulated.from; s <= plan.simulated.to; ++s) {
            sum += plan.Weight(s);
        }
        EXPECT_EQ(size, sum);

        const bistabil_core::Plan glibc = bistabil_core::PlanFor(Generator::kGlibc, window);
        EXPECT_FALSE(glibc.folded);
        EXPECT_EQ(window.to, glibc.simulated.to);
        EXPECT_EQ(1, glibc.Weight(window.to));
    }
}

// Counts of runs by their measures, each run as many times as its weight.
using Census = std::map<std::string, long long>;

Census CountRuns(const bistabil_core::Plan& plan, unsigned threads) {
    const auto mine = bistabil_core::CountRuns<Census>(
        Generator::kMsvcrt, plan, threads,
        [](Census& census, std::int64_t, Bits, const bistabil_core::RunMeasures& run,
           long long weight) {
            census[std::to_string(static_cast<int>(run.settled)) + ' ' +
                   std::to_string(run.settled_from) + ' ' + std::to_string(run.first_ones) + ' ' +
                   std::to_string(run.last_ones) + ' ' + std::to_string(run.last_walls)] += weight;
        });
    Census total;
    for (const Census& census : mine) {
        for (const auto& [key, runs] : census) total[key] += runs;
    }
    return total;
}

TEST(PlanTest, AFoldedCensusCountsWhatEverySecondRunGives) {
    const Window window{kMsvcrtPeriod - 4321, 3 * kMsvcrtPeriod + 999};
    const bistabil_core::Plan folded = bistabil_core::PlanFor(Generator::kMsvcrt, window);
    ASSERT_TRUE(folded.folded);
    const bistabil_core::Plan every{window, window, false};
    const Census census = CountRuns(folded, 4);
    EXPECT_EQ(CountRuns(every, 4), census);
    long long runs = 0;
    for (const auto& [key, count] : census) runs += count;
    EXPECT_EQ(static_cast<long long>(window.size()), runs);
}

TEST(PlanTest, UnfoldsASecondIntoEverySecondOfItsResidue) {
    const Window window{10, 10 + 2 * kMsvcrtPeriod};  // residue 10 three times, the rest twice
    const bistabil_core::Plan plan = bistabil_core::PlanFor(Generator::kMsvcrt, window);
    EXPECT_EQ((std::vector<std::int64_t>{10, 11, 10 + kMsvcrtPeriod, 11 + kMsvcrtPeriod,
                                         10 + 2 * kMsvcrtPeriod}),
              plan.Unfold({10, 11}));
    const bistabil_core::Plan glibc = bistabil_core::PlanFor(Generator::kGlibc, window);
    EXPECT_EQ((std::vector<std::int64_t>{10, 11}), glibc.Unfold({10, 11}));
}

// When rows settled, from which rows equal the one before and the one two before. Rows are
// letters: "ABA" is three rows, the first and the last alike.
struct Settling {
    const char* name;
    const char* rows;
    bistabil_core::Settled settled;
    int from;
};

class SettlingOfTest : public testing::TestWithParam<Settling> {};

TEST_P(SettlingOfTest, FindsTheFirstRowOfTheEnd) {
    const std::string rows = GetParam().rows;
    const auto settling = bistabil_core::SettlingOf(
        static_cast<int>(rows.size()),
        [&rows](int g) {
            return rows[static_cast<std::size_t>(g)] == rows[static_cast<std::size_t>(g - 1)];
        },
        [&rows](int g) {
            return rows[static_cast<std::size_t>(g)] == rows[static_cast<std::size_t>(g - 2)];
        });
    EXPECT_EQ(GetParam().settled, settling.how);
    EXPECT_EQ(GetParam().from, settling.from);
}

using bistabil_core::Settled;
INSTANTIATE_TEST_SUITE_P(
    Rows, SettlingOfTest,
    testing::Values(Settling{"NoRow", "", Settled::kNo, 0},
                    Settling{"OneRow", "A", Settled::kNo, 0},
                    Settling{"TwoEqual", "AA", Settled::kFixed, 0},
                    Settling{"TwoDiffering", "AB", Settled::kNo, 0},
                    Settling{"ChangesAtTheLast", "AAB", Settled::kNo, 0},
                    Settling{"FixedAfterOneChange", "ABB", Settled::kFixed, 1},
                    Settling{"FixedAfterBlinking", "ABABAA", Settled::kFixed, 4},
                    Settling{"BlinksFromTheFirst", "ABA", Settled::kPeriodTwo, 0},
                    Settling{"BlinksFromTheSecond", "ABCBC", Settled::kPeriodTwo, 1},
                    Settling{"BlinksAfterAnEqualRow", "AABAB", Settled::kPeriodTwo, 1},
                    Settling{"BlinksAfterABrokenBlink", "ABACAC", Settled::kPeriodTwo, 2},
                    Settling{"TwoRowsThatBlinkOnce", "ABAB", Settled::kPeriodTwo, 0},
                    Settling{"PeriodThree", "ABCABC", Settled::kNo, 0},
                    Settling{"PeriodThreeCutShort", "ABCAB", Settled::kNo, 0}),
    [](const testing::TestParamInfo<Settling>& test) { return std::string(test.param.name); });

}  // namespace
