// What a census costs: glibc's generation 0 and measures by each kernel the processor runs,
// and as the census walks them, beside one seed at a time and a run's measures alone; a window
// on 1 to 15 threads, and every second on every core; then every row of 50 cells counted
// exactly, with --where, and what --against adds. BISTABIL_KERNEL forces the kernel that the
// census itself takes, as in the tools. Every second, and every row under five columns of
// --where, take seconds: CI leaves them out with --benchmark_filter='-All|Where5'.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bistabil-census/census.h"
#include "core/bits.h"
#include "core/glibc_cells.h"
#include "core/kernels.h"
#include "core/measure_run.h"
#include "core/runs.h"
#include "core/summary.h"

namespace {

using bistabil_core::Generator;

constexpr std::uint32_t kSecond = 1797921280;  // 2026-12-22T06:34:40Z, a batch's first seed
static_assert(kSecond % bistabil_core::kGlibcBatch == 0, "the benchmarks start at a batch");

// Generation 0 and the measures of 512 seeds a call, by each kernel.
void BM_GlibcRuns(benchmark::State& state, bistabil_core::Kernel kernel, bool measure) {
    if (!bistabil_core::KernelRunsHere(kernel)) {
        state.SkipWithError("the processor lacks this kernel's instructions");
        return;
    }
    bistabil_core::GlibcBatch batch;
    std::uint32_t first = kSecond;
    for (auto _ : state) {
        bistabil_core::GlibcRunsOf(first, batch, measure, kernel);
        benchmark::DoNotOptimize(batch);
        first += bistabil_core::kGlibcBatch;
    }
    state.SetItemsProcessed(state.iterations() * bistabil_core::kGlibcBatch);
}
BENCHMARK_CAPTURE(BM_GlibcRuns, Plain, bistabil_core::Kernel::kPlain, true);
BENCHMARK_CAPTURE(BM_GlibcRuns, Sse2, bistabil_core::Kernel::kSse2, true);
BENCHMARK_CAPTURE(BM_GlibcRuns, Avx2, bistabil_core::Kernel::kAvx2, true);
BENCHMARK_CAPTURE(BM_GlibcRuns, Avx512, bistabil_core::Kernel::kAvx512, true);
BENCHMARK_CAPTURE(BM_GlibcRuns, RowsPlain, bistabil_core::Kernel::kPlain, false);
BENCHMARK_CAPTURE(BM_GlibcRuns, RowsSse2, bistabil_core::Kernel::kSse2, false);
BENCHMARK_CAPTURE(BM_GlibcRuns, RowsAvx2, bistabil_core::Kernel::kAvx2, false);
BENCHMARK_CAPTURE(BM_GlibcRuns, RowsAvx512, bistabil_core::Kernel::kAvx512, false);

// The census's way to the same runs: ForEachGlibcRun hands each seed's row and measures on,
// one batch of the kernel the census takes at a time.
void BM_ForEachGlibcRun(benchmark::State& state) {
    const std::uint32_t first = kSecond;
    const auto seeds = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        long long ones = 0;
        bistabil_core::ForEachGlibcRun(
            first, first + seeds - 1,
            [&ones](std::uint32_t, bistabil_core::Bits, const bistabil_core::RunMeasures& run) {
                ones += run.last_ones;
            });
        benchmark::DoNotOptimize(ones);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(bistabil_core::KernelName(bistabil_core::ChosenKernel()));
}
BENCHMARK(BM_ForEachGlibcRun)->Arg(1 << 14);

// One seed at a time by the mod-4 sums, as MeasureSecond makes a single second's run.
void BM_Generation0OneByOne(benchmark::State& state) {
    const auto& cells = bistabil_core::GlibcCells::Get();
    std::uint32_t seed = kSecond;
    auto words = cells.Seeded(seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cells.Generation0(bistabil_core::GlibcCells::Pack(seed++, words)));
        cells.Advance(words);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Generation0OneByOne);

// glibc's own rand(), written out: the plain simulation's seeding.
void BM_Generation0Rand(benchmark::State& state) {
    std::uint32_t seed = kSecond;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_core::Generation0(Generator::kGlibc, seed++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Generation0Rand);

// Generations 1 to 100 and their measures, from real generations 0.
void BM_MeasureRun(benchmark::State& state) {
    bistabil_core::GlibcBatch batch;
    bistabil_core::GlibcRunsOf(kSecond, batch, false);
    const auto& rows = batch.rows;
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_core::MeasureRun(rows[k]));
        k = (k + 1) % rows.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureRun);

// The plain way: every generation stepped and kept, as bistabil-seed --run makes them.
void BM_RunPlain(benchmark::State& state) {
    std::uint32_t seed = kSecond;
    for (auto _ : state) benchmark::DoNotOptimize(bistabil_core::Run(Generator::kGlibc, seed++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunPlain);

// A window of the census on one thread: nanoseconds a run a core.
void BM_CensusOneCore(benchmark::State& state, Generator generator) {
    const bistabil_core::Window window{kSecond, kSecond + state.range(0) - 1};
    const auto plan = bistabil_core::PlanFor(generator, window);
    for (auto _ : state) benchmark::DoNotOptimize(bistabil_census::Count(generator, plan, 1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_CensusOneCore, Glibc, Generator::kGlibc)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_CensusOneCore, Msvcrt, Generator::kMsvcrt)->Arg(1 << 17);

// 120 portions of 2^20 seconds on 1 to 15 threads, a whole number of portions for each: the time a
// run a core ("per_run_core") shows how the census scales, and the label names its kernel.
void BM_CensusThreads(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const std::int64_t from = kSecond / bistabil_core::kPortion * bistabil_core::kPortion;
    const bistabil_core::Window window{from, from + 120 * bistabil_core::kPortion - 1};
    const auto plan = bistabil_core::PlanFor(Generator::kGlibc, window);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_census::Count(Generator::kGlibc, plan, threads));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(window.size()));
    state.counters["per_run_core"] = benchmark::Counter(
        static_cast<double>(window.size()) / threads,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(bistabil_core::KernelName(bistabil_core::ChosenKernel()));
}
BENCHMARK(BM_CensusThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0) seconds on every core, as bistabil-census --from --to does it: 10^5, and 10^6 to set
// beside BM_CensusNarrowed.
void BM_CensusWindow(benchmark::State& state, Generator generator) {
    const bistabil_core::Window window{kSecond, kSecond + state.range(0) - 1};
    const auto plan = bistabil_core::PlanFor(generator, window);
    for (auto _ : state)
        benchmark::DoNotOptimize(bistabil_census::Count(generator, plan, bistabil_core::Cores()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_CensusWindow, Glibc, Generator::kGlibc)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CensusWindow, Msvcrt, Generator::kMsvcrt)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --all: every second, 0 to 2^32 - 1, on every core.
void BM_CensusAll(benchmark::State& state, Generator generator) {
    const auto plan = bistabil_core::PlanFor(generator, bistabil_core::kEverySecond);
    for (auto _ : state)
        benchmark::DoNotOptimize(bistabil_census::Count(generator, plan, bistabil_core::Cores()));
    state.SetItemsProcessed(state.iterations() * bistabil_core::kEverySeed);
    state.counters["cores"] = bistabil_core::Cores();
}
BENCHMARK_CAPTURE(BM_CensusAll, Glibc, Generator::kGlibc)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CensusAll, Msvcrt, Generator::kMsvcrt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// --all --where: the same with a condition checked for every run, which --all alone must stay
// within 15 % of: one that keeps a few runs in a thousand, so that the tables' counting is
// nearly all saved and the comparisons all made, and one that keeps every run, all the tables'
// counting and every comparison.
void BM_CensusAllWhere(benchmark::State& state, const char* condition) {
    const auto plan = bistabil_core::PlanFor(Generator::kGlibc, bistabil_core::kEverySecond);
    std::string error;
    const auto where = bistabil_census::Condition::Parse(condition, error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_census::Count(Generator::kGlibc, plan,
                                                        bistabil_core::Cores(), nullptr, *where));
    }
    state.SetItemsProcessed(state.iterations() * bistabil_core::kEverySeed);
    state.counters["cores"] = bistabil_core::Cores();
}
BENCHMARK_CAPTURE(BM_CensusAllWhere, Few,
                  "first_ones >= 30 and settled_from >= 5 and last_walls != 0")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CensusAllWhere, Every, "settled_from >= 0 and last_walls <= 50")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// --all --where with range(0) comparisons "second != N", N spread over every second: each
// portion finds its excluded seconds once, so that --all alone must stay within 15 % of it.
void BM_CensusAllSecondsExcluded(benchmark::State& state) {
    const auto plan = bistabil_core::PlanFor(Generator::kGlibc, bistabil_core::kEverySecond);
    const std::int64_t count = state.range(0);
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) {
        text += (i == 0 ? "second != " : " and second != ") +
                std::to_string(i * (bistabil_core::kEverySeed / count) + 12345);
    }
    std::string error;
    const auto where = bistabil_census::Condition::Parse(text, error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_census::Count(Generator::kGlibc, plan,
                                                        bistabil_core::Cores(), nullptr, *where));
    }
    state.SetItemsProcessed(state.iterations() * bistabil_core::kEverySeed);
}
BENCHMARK(BM_CensusAllSecondsExcluded)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// --all --where 'settled_from >= 14' --each: its lines in order on every core, written
// nowhere, against the tables of --all beside it.
void BM_CensusAllEach(benchmark::State& state) {
    const auto plan = bistabil_core::PlanFor(Generator::kGlibc, bistabil_core::kEverySecond);
    std::string error;
    const auto where = bistabil_census::Condition::Parse("settled_from >= 14", error);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bistabil_core::SummaryTotals total;
        bistabil_census::EachRuns(
            Generator::kGlibc, plan, *where, bistabil_core::Cores(),
            [&bytes](const std::string& lines) {
                bytes += lines.size();
                return true;
            },
            total);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * bistabil_core::kEverySeed);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CensusAllEach)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// 10^6 seconds named by comparisons of the second inside --all, narrowed before any run,
// against the same window given as --from and --to (BM_CensusWindow/.../1000000).
void BM_CensusNarrowed(benchmark::State& state, Generator generator) {
    const auto plan = bistabil_core::PlanFor(generator, bistabil_core::kEverySecond);
    std::string error;
    const auto where =
        bistabil_census::Condition::Parse("second >= " + std::to_string(kSecond) +
                                              " and second < " + std::to_string(kSecond + 1000000),
                                          error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_census::Count(generator,
                                                        *bistabil_census::Within(plan, *where),
                                                        bistabil_core::Cores(), nullptr, *where));
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK_CAPTURE(BM_CensusNarrowed, Glibc, Generator::kGlibc)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CensusNarrowed, Msvcrt, Generator::kMsvcrt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A window on one thread with a condition: beside BM_CensusOneCore, what checking it costs a
// run, when it keeps a few runs in a thousand and when it keeps every one.
void BM_CensusOneCoreWhere(benchmark::State& state, const char* condition) {
    const bistabil_core::Window window{kSecond, kSecond + state.range(0) - 1};
    const auto plan = bistabil_core::PlanFor(Generator::kGlibc, window);
    std::string error;
    const auto where = bistabil_census::Condition::Parse(condition, error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bistabil_census::Count(Generator::kGlibc, plan, 1, nullptr, *where));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_CensusOneCoreWhere, Few,
                  "first_ones >= 30 and settled_from >= 5 and last_walls != 0")
    ->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_CensusOneCoreWhere, Every, "settled_from >= 0 and last_walls <= 50")
    ->Arg(1 << 20);

// Every row of 50 cells counted exactly, as --generator uniform does, on one core: the tables
// alone, and with a --where naming one to five of the measure columns, each case one more.
void BM_EveryRow(benchmark::State& state, const char* condition) {
    std::string error;
    const auto where = *condition == '\0' ? bistabil_census::Condition()
                                          : *bistabil_census::Condition::Parse(condition, error);
    for (auto _ : state) benchmark::DoNotOptimize(bistabil_census::CountEveryRow(where));
}
BENCHMARK_CAPTURE(BM_EveryRow, Tables, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryRow, Where1, "settled_from >= 5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryRow, Where2, "settled_from >= 5 and first_ones >= 30")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryRow, Where3, "settled_from >= 5 and first_ones >= 30 and last_walls != 0")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryRow, Where4,
                  "settled_from >= 5 and first_ones >= 30 and last_walls != 0 and "
                  "last_ones >= 25")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryRow, Where5,
                  "settled_from >= 5 and first_ones >= 30 and last_walls != 0 and "
                  "last_ones >= 25 and first_walls <= 20")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Five kept within bounds on both sides or far from them; five lower bounds, which leave
// little out until late; five upper bounds near the most, which leave little out at all; and
// five values left out from the middle, which leave out least: the slowest kind.
BENCHMARK_CAPTURE(BM_EveryRow, Where5Bounded,
                  "settled_from >= 5 and first_ones >= 20 and last_ones <= 40 and "
                  "first_walls >= 10 and last_walls <= 6")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_EveryRow, Where5Wide,
                  "settled_from >= 5 and first_ones >= 30 and last_ones >= 30 and "
                  "first_walls >= 20 and last_walls >= 10")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_EveryRow, Where5High,
                  "settled_from <= 23 and first_ones <= 47 and last_ones <= 47 and "
                  "first_walls <= 46 and last_walls <= 22")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_EveryRow, Where5NotEqual,
                  "settled_from != 7 and first_ones != 25 and last_ones != 25 and "
                  "first_walls != 20 and last_walls != 5")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What --against adds to a census once it is counted: the uniform rows and the columns and
// tests beside each table, against the tables alone.
void BM_Against(benchmark::State& state, bool against) {
    const bistabil_core::Window window{kSecond, kSecond + (1 << 20) - 1};
    const auto tally = bistabil_census::Count(Generator::kGlibc,
                                              bistabil_core::PlanFor(Generator::kGlibc, window), 1);
    for (auto _ : state) {
        if (against) {
            const auto uniform = bistabil_census::CountEveryRow();
            benchmark::DoNotOptimize(bistabil_census::FormatTables("", tally, &uniform));
        } else {
            benchmark::DoNotOptimize(bistabil_census::FormatTables("", tally));
        }
    }
}
BENCHMARK_CAPTURE(BM_Against, TablesAlone, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Against, AgainstUniform, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
